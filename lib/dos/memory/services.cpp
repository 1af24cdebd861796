// The DOS services of the in-memory host: each call counted, logged and
// failed where a test asks, in front of the layer's own services.
#include <string>

#include "../../sjis.h"
#include "../dos.h"
#include "../layer/layer.h"
#include "machine.h"

namespace dos {

using namespace memory;

namespace {

// A path as the log shows it: upper case, backslashes, no leading ".\".
std::string shown(const char* path) {
    // The copy is changed in place, so the caller's path stays as it was.
    std::string out(path);
    upper_case_name(out.data(), out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // The second byte of a double-byte character is stepped over together with its lead byte.
        if (is_sjis_lead(static_cast<uint8_t>(out[i]))) ++i; else if (out[i] == '/') out[i] = '\\';
    }
    while (out.rfind(".\\", 0) == 0) out.erase(0, 2);
    return out;
}

// Counts the call and gives the fault planned for it, if any.
bool fault_for(Call call, const std::string& what, Fault& fault) {
    // Both counters advance and the line is logged before any fault is looked up, so failed calls
    // count too. Both start at 0: a fault planned for the write with nth 1 hits the second write,
    // whatever calls of other kinds lie between.
    const unsigned index = machine.calls++;
    const unsigned nth = machine.calls_by_kind[call]++;
    machine.log.push_back(what);
    const auto by_index = machine.faults_by_index.find(index);
    // A fault planned by index wins over one planned by kind. The kind's counter has moved on all
    // the same, so the masked fault is passed over, not postponed.
    if (by_index != machine.faults_by_index.end()) {
        fault = by_index->second;
        return true;
    }
    const auto by_kind = machine.faults_by_kind.find({call, nth});
    if (by_kind != machine.faults_by_kind.end()) {
        fault = {false, by_kind->second};
        return true;
    }
    return false;
}

// True means the call must stop with `result`; on false `result` is untouched and the caller goes
// on to the layer. A short write planned for a call that comes through here has no half to take,
// so it becomes a write fault.
bool failing(Call call, const std::string& what, Result& result) {
    Fault f{};
    if (!fault_for(call, what, f)) return false;
    result = Result::failure(f.short_write ? uint16_t{err_write_fault} : f.code);
    return true;
}

}  // namespace

Result open_file(const char* path, uint8_t access_mode) {
    Result r{};
    // The line is logged with the path as given, whether or not the open succeeds. On a planned
    // fault the layer is not called at all, so the disk and its handles stay as they were. The
    // other services built on failing work alike.
    return failing(Call::open, "open " + shown(path), r) ? r : layer::open_file(path, access_mode);
}

Result create_file(const char* path, uint16_t attribute) {
    Result r{};
    return failing(Call::create, "create " + shown(path), r) ? r : layer::create_file(path, attribute);
}

Result create_new_file(const char* path) {
    Result r{};
    // This counts as the same kind as create_file, so the nth create of fail_nth runs over both
    // services together.
    return failing(Call::create, "create " + shown(path), r) ? r : layer::create_new_file(path);
}

Result close_file(Handle handle) {
    Result r{};
    return failing(Call::close, "close " + std::to_string(handle), r) ? r : layer::close_file(handle);
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    Result r{};
    return failing(Call::read, "read " + std::to_string(handle), r) ? r : layer::read_file(handle, buffer, capacity);
}

// A planned short write takes half the bytes.
Result write_file(Handle handle, const void* bytes, uint16_t count) {
    Fault f{};
    uint16_t n = count;
    // Writes call fault_for directly because a short write must still reach the layer. The log
    // shows the count asked for, not the reduced one.
    if (fault_for(Call::write, "write " + std::to_string(handle) + " " + std::to_string(count), f)) {
        if (!f.short_write) return Result::failure(f.code);
        // Halves round down: 5 bytes become 2, and 1 byte becomes 0. The layer's own result is
        // returned, so the program sees a successful call with a smaller count.
        n = count / 2;
    }
    return layer::write_file(handle, bytes, n);
}

Result delete_file(const char* path) {
    Result r{};
    return failing(Call::remove, "delete " + shown(path), r) ? r : layer::delete_file(path);
}

Result rename_file(const char* old_path, const char* new_path) {
    Result r{};
    return failing(Call::rename, "rename " + shown(old_path) + " " + shown(new_path), r)
               ? r
               : layer::rename_file(old_path, new_path);
}

Result open_locked(const char* path) {
    Result r{};
    return failing(Call::lock, "lock " + shown(path), r) ? r : layer::open_locked(path);
}

Result commit_file(Handle handle) {
    Result r{};
    return failing(Call::commit, "commit " + std::to_string(handle), r) ? r : layer::commit_file(handle);
}

Result commit_directory(const char* path) {
    Result r{};
    return failing(Call::commit_directory, "commit_directory " + shown(path), r) ? r : layer::commit_directory(path);
}

SearchRecord* get_dta() { return layer::get_dta(); }
void set_dta(SearchRecord* record) { layer::set_dta(record); }

Result find_first(const char* search_path, uint16_t attribute_mask) {
    Result r{};
    // Each search step is a call of its own: find_first and every find_next take an index, and the
    // two kinds have separate nth counters.
    return failing(Call::find_first, "find_first " + shown(search_path), r) ? r
                                                                            : layer::find_first(search_path, attribute_mask);
}

Result find_next() {
    Result r{};
    return failing(Call::find_next, "find_next", r) ? r : layer::find_next();
}

// From here on the services pass straight to the layer. They take no index, leave no log line and
// cannot be made to fail, so adding one to a program does not shift the faults planned by index.
bool same_file(const char* path, const char* other) { return layer::same_file(path, other); }
bool names_open_file(const char* path, Handle handle) { return layer::names_open_file(path, handle); }
bool derived_name_is_own(const char* path, const char* derived) { return layer::derived_name_is_own(path, derived); }
Result copy_access_rights(const char* from, Handle handle) { return layer::copy_access_rights(from, handle); }
const uint8_t* command_tail() { return layer::command_tail(); }
void terminate(uint16_t return_code) { layer::terminate(return_code); }

}  // namespace dos
