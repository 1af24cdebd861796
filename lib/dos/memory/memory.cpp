// The in-memory DOS. It keeps DOS's rules where the programs depend on them:
// codes 2, 3, 5 and 0x12, rename never replacing a file, the search mask.
#include "memory.h"

#include <csetjmp>
#include <cstring>
#include <map>
#include <memory>

#include "../../sjis.h"
#include "../dos.h"
#include "../view/names.h"

namespace dos::memory {

namespace {

// Simulates DOS on one global Machine that holds the disk, the open handles, the streams and the
// planned faults. A file call brings its path to one spelling, goes through fault_for, which
// counts and logs it and may fail it, and then checks the path and looks up the entry. Entries and
// open handles share a file's bytes through a shared_ptr, so a handle goes on working after its
// entry is renamed or deleted. A search keeps its list of names in the machine and its place in
// the current search record. A program is started through run, so that terminate has a point to
// jump back to.
struct Entry {
    std::string path;  // upper case, backslashes
    uint8_t attributes;
    std::shared_ptr<std::string> bytes;
    bool is_directory() const { return attributes & attr_directory; }
};

struct OpenFile {
    std::shared_ptr<std::string> bytes;
    size_t position;
    // Fixed at opening: read_file refuses a handle where this is true and write_file one where it
    // is false, so no handle both reads and writes.
    bool writable;
    bool locked = false;  // opened by open_locked
};

// With short_write set, write_file ignores the code and takes half the bytes; other calls turn the
// fault into err_write_fault.
struct Fault {
    bool short_write;
    uint16_t code;
};

struct Machine {
    std::vector<Entry> disk;
    std::map<uint16_t, OpenFile> handles;
    // DOS programs start with handles 0 to 4 already open, so the first file gets 5.
    uint16_t next_handle = 5;
    std::string input, output, error;
    size_t input_position = 0;
    size_t read_chunk = 0;
    uint8_t tail[127] = {};
    std::map<unsigned, Fault> faults_by_index;
    std::map<std::pair<Call, unsigned>, uint16_t> faults_by_kind;
    std::map<Call, unsigned> calls_by_kind;
    unsigned calls = 0;
    std::vector<std::string> log;
    std::vector<std::shared_ptr<std::string>> held_elsewhere;  // files another program has locked
    std::vector<std::vector<std::string>> searches;
    SearchRecord default_dta{};
    // Points into the machine itself, so a Machine copied or assigned from another would keep the
    // address of the other's record.
    SearchRecord* dta = &default_dta;
    std::jmp_buf* exit_point = nullptr;
    int exit_code = 0;
};

Machine machine;

// Entries are found by comparing whole strings, so each path must pass through here first:
// "./sub/a.c" becomes "SUB\A.C". A second byte of a double-byte character is skipped, as it is
// part of a character and no separator.
std::string normalize(const std::string& path) {
    std::string out = view::dos_upper(path);
    for (size_t i = 0; i < out.size(); ++i) {
        if (is_sjis_lead(static_cast<uint8_t>(out[i]))) {
            ++i;
        } else if (out[i] == '/') {
            out[i] = '\\';
        }
    }
    while (out.rfind(".\\", 0) == 0) out.erase(0, 2);
    return out;
}

// The directory part: everything before the last backslash that is not a
// second byte.
std::string parent_of(const std::string& path) {
    // Stays npos for a bare name. Both "A.C" and "\A.C" give an empty parent, which
    // directory_exists takes as the root.
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (is_sjis_lead(static_cast<uint8_t>(path[i]))) { ++i; continue; }
        if (path[i] == '\\') cut = i;
    }
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// An empty parent has two causes: "A.C" has no backslash and is returned whole, while "\A.C" has
// one at 0 and is cut from 1. "SUB\A.C" has a parent of 3 characters and is cut from 4.
std::string leaf_of(const std::string& path) {
    std::string parent = parent_of(path);
    return parent.empty() && (path.empty() || path[0] != '\\') ? path : path.substr(parent.size() + 1);
}

// The pointer leads into the disk vector, so it must not be used after an entry is added or
// erased.
Entry* find(const std::string& normalized) {
    for (Entry& e : machine.disk) {
        if (e.path == normalized) return &e;
    }
    return nullptr;
}

bool directory_exists(const std::string& dir) {
    if (dir.empty()) return true;
    Entry* e = find(dir);
    return e != nullptr && e->is_directory();
}

// Counts the call and gives the fault planned for it, if any.
bool fault_for(Call call, const std::string& what, Fault& fault) {
    // Both counters move on for failed calls too, and before either table is asked, so a fault
    // planned by index does not shift the count by kind. With fail_nth(Call::read, 1, 5) the first
    // read passes and the second fails with code 5.
    unsigned index = machine.calls++;
    unsigned nth = machine.calls_by_kind[call]++;
    machine.log.push_back(what);
    auto by_index = machine.faults_by_index.find(index);
    if (by_index != machine.faults_by_index.end()) {
        fault = by_index->second;
        return true;
    }
    // Reached only when no fault is planned for this index: the index wins over the kind.
    auto by_kind = machine.faults_by_kind.find({call, nth});
    if (by_kind != machine.faults_by_kind.end()) {
        fault = {false, by_kind->second};
        return true;
    }
    return false;
}

// Callers must ask this before they change anything, so that a planned failure leaves disk and
// handles as they were. write_file asks fault_for itself, because a short write still has to store
// something.
bool failing(Call call, const std::string& what, Result& result) {
    Fault f{};
    if (!fault_for(call, what, f)) return false;
    result = Result::failure(f.short_write ? uint16_t{err_write_fault} : f.code);
    return true;
}

// The reason a path cannot be used for a file, or 0.
uint16_t path_problem(const std::string& path) {
    // The disk has no drives, so a path with a colon is refused. Callers run this check before the
    // lookup, which is why a missing directory gives code 3 and only a missing file code 2.
    if (path.empty() || path.find(':') != std::string::npos) return err_path_not_found;
    if (!directory_exists(parent_of(path))) return err_path_not_found;
    return 0;
}

Result new_handle(std::shared_ptr<std::string> bytes, bool writable) {
    // Numbers count upward and are not taken back on close, so a program that uses a closed handle
    // gets an error instead of another file.
    uint16_t h = machine.next_handle++;
    machine.handles[h] = OpenFile{std::move(bytes), 0, writable};
    return Result::success(h);
}

}  // namespace

void reset() {
    // Rebuilt in place so that dta points to this object's own default_dta; assigning a temporary
    // Machine would leave it pointing into the temporary.
    machine.~Machine();
    new (&machine) Machine();
    // A lone CR is an empty command line.
    machine.tail[0] = 0x0D;
}

void set_command_tail(const std::string& tail) {
    memset(machine.tail, 0, sizeof machine.tail);
    // A longer tail is cut to the array. For " A B", 4 bytes are copied and the CR goes to index
    // 4.
    size_t n = tail.size() < 127 ? tail.size() : 127;
    memcpy(machine.tail, tail.data(), n);
    if (n < 127) machine.tail[n] = 0x0D;
}

void set_stdin(const std::string& bytes) {
    machine.input = bytes;
    machine.input_position = 0;
}

void set_read_chunk(size_t bytes) { machine.read_chunk = bytes; }

// The parent directory is not checked here, but the DOS calls do check it: "SUB\A.C" opens only
// once add_directory has made SUB. An existing file keeps its bytes object, so handles and locks
// on it stay attached.
void add_file(const std::string& path, const std::string& bytes, uint8_t attributes) {
    std::string p = normalize(path);
    if (Entry* e = find(p)) {
        *e->bytes = bytes;
        e->attributes = attributes;
        return;
    }
    machine.disk.push_back({p, attributes, std::make_shared<std::string>(bytes)});
}

void add_directory(const std::string& path, uint8_t attributes) {
    machine.disk.push_back({normalize(path), static_cast<uint8_t>(attributes | attr_directory),
                            std::make_shared<std::string>()});
}

bool exists(const std::string& path) { return find(normalize(path)) != nullptr; }

void hold_lock(const std::string& path) {
    // Holds the bytes object, not the path, which is what is_locked compares. The lock lasts until
    // reset.
    if (Entry* e = find(normalize(path))) machine.held_elsewhere.push_back(e->bytes);
}

std::string contents(const std::string& path) {
    Entry* e = find(normalize(path));
    return e ? *e->bytes : std::string();
}

std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (const Entry& e : machine.disk) {
        if (!e.is_directory()) names.push_back(e.path);
    }
    return names;
}

const std::string& standard_output() { return machine.output; }
const std::string& standard_error() { return machine.error; }

void fail_call(unsigned index, uint16_t code) { machine.faults_by_index[index] = {false, code}; }
void short_write_at(unsigned index) { machine.faults_by_index[index] = {true, 0}; }
void fail_nth(Call call, unsigned nth, uint16_t code) { machine.faults_by_kind[{call, nth}] = code; }
unsigned calls_made() { return machine.calls; }
const std::vector<std::string>& call_log() { return machine.log; }
unsigned open_handles() { return static_cast<unsigned>(machine.handles.size()); }

int run(void (*entry)()) {
    std::jmp_buf exit_point;
    machine.exit_point = &exit_point;
    // setjmp gives 0 on the first pass and 1 when terminate jumps back. The jump skips the
    // assignment of -1, so the program's own exit code survives.
    if (setjmp(exit_point) == 0) {
        entry();
        machine.exit_code = -1;
    }
    // The jump buffer lives in this call's frame and must not be reachable once it returns.
    machine.exit_point = nullptr;
    return machine.exit_code;
}

}  // namespace dos::memory

namespace dos {

using namespace memory;

Result open_file(const char* path, uint8_t) {
    std::string p = normalize(path);
    Result r{};
    if (failing(Call::open, "open " + p, r)) return r;
    if (uint16_t problem = path_problem(p)) return Result::failure(problem);
    Entry* e = find(p);
    if (e == nullptr) return Result::failure(err_file_not_found);
    if (e->is_directory()) return Result::failure(err_access_denied);
    return new_handle(e->bytes, false);
}

Result create_file(const char* path, uint16_t) {
    std::string p = normalize(path);
    Result r{};
    if (failing(Call::create, "create " + p, r)) return r;
    if (uint16_t problem = path_problem(p)) return Result::failure(problem);
    Entry* e = find(p);
    if (e != nullptr) {
        if (e->is_directory() || (e->attributes & memory::attr_read_only)) return Result::failure(err_access_denied);
        // Emptied in place rather than replaced, so a lock held on the file still matches it.
        e->bytes->clear();
        return new_handle(e->bytes, true);
    }
    machine.disk.push_back({p, 0, std::make_shared<std::string>()});
    return new_handle(machine.disk.back().bytes, true);
}

Result close_file(Handle handle) {
    Result r{};
    if (failing(Call::close, "close " + std::to_string(handle), r)) return r;
    // Handles 0 to 2 are not in the map, so erasing them finds nothing, yet closing them succeeds.
    // A planned fault returns earlier and leaves the handle open, where open_handles still counts
    // it.
    if (machine.handles.erase(handle) == 0 && handle > 2) return Result::failure(err_invalid_handle);
    return Result::success(0);
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    Result r{};
    if (failing(Call::read, "read " + std::to_string(handle), r)) return r;
    const std::string* source = nullptr;
    size_t* position = nullptr;
    if (handle == stdin_handle) {
        source = &machine.input;
        position = &machine.input_position;
    } else {
        auto it = machine.handles.find(handle);
        if (it == machine.handles.end() || it->second.writable) return Result::failure(err_access_denied);
        source = it->second.bytes.get();
        position = &it->second.position;
    }
    // At the end of the data this is 0, and the read succeeds with 0 bytes, DOS's sign for end of
    // file.
    size_t n = source->size() - *position;
    if (n > capacity) n = capacity;
    // With 10 bytes left, a capacity of 8 and a chunk of 3, the read gives 3; callers must loop
    // until they get 0.
    if (machine.read_chunk != 0 && n > machine.read_chunk) n = machine.read_chunk;
    memcpy(buffer, source->data() + *position, n);
    *position += n;
    return Result::success(static_cast<uint16_t>(n));
}

Result write_file(Handle handle, const void* bytes, uint16_t count) {
    Fault f{};
    uint16_t n = count;
    if (fault_for(Call::write, "write " + std::to_string(handle) + " " + std::to_string(count), f)) {
        if (!f.short_write) return Result::failure(f.code);
        // A short write succeeds with the smaller count, as on a full disk: of 12 bytes 6 are
        // stored, and the caller must compare the counts to notice.
        n = count / 2;
    }
    const char* b = static_cast<const char*>(bytes);
    if (handle == stdout_handle) {
        machine.output.append(b, n);
    } else if (handle == stderr_handle) {
        machine.error.append(b, n);
    } else {
        auto it = machine.handles.find(handle);
        if (it == machine.handles.end() || !it->second.writable) return Result::failure(err_access_denied);
        OpenFile& file = it->second;
        // At the end of the file there is nothing to replace, so this appends.
        file.bytes->replace(file.position, n, b, n);
        file.position += n;
    }
    return Result::success(n);
}

Result delete_file(const char* path) {
    std::string p = normalize(path);
    Result r{};
    if (failing(Call::remove, "delete " + p, r)) return r;
    if (uint16_t problem = path_problem(p)) return Result::failure(problem);
    for (auto it = machine.disk.begin(); it != machine.disk.end(); ++it) {
        if (it->path != p) continue;
        if (it->is_directory() || (it->attributes & memory::attr_read_only)) return Result::failure(err_access_denied);
        // Only the entry goes; an open handle still owns the bytes.
        machine.disk.erase(it);
        return Result::success(0);
    }
    return Result::failure(err_file_not_found);
}

Result rename_file(const char* old_path, const char* new_path) {
    std::string from = normalize(old_path), to = normalize(new_path);
    Result r{};
    if (failing(Call::rename, "rename " + from + " " + to, r)) return r;
    if (uint16_t problem = path_problem(from)) return Result::failure(problem);
    if (uint16_t problem = path_problem(to)) return Result::failure(problem);
    Entry* e = find(from);
    if (e == nullptr) return Result::failure(err_file_not_found);
    // The source itself counts as an existing target, so renaming a file to its own name is
    // refused too.
    if (find(to) != nullptr) return Result::failure(err_access_denied);
    // Only the path changes, so the entry keeps its place in the search order and its bytes
    // object, and with that its locks.
    e->path = to;
    return Result::success(0);
}

namespace {

// Compares the identity of the bytes object, not its content or path. Only open_locked asks, so a
// lock does not hinder open_file, create_file or delete_file.
bool is_locked(const std::shared_ptr<std::string>& file) {
    for (const auto& held : machine.held_elsewhere) {
        if (held == file) return true;
    }
    for (const auto& [handle, open] : machine.handles) {
        if (open.locked && open.bytes == file) return true;
    }
    return false;
}

}  // namespace

Result open_locked(const char* path) {
    std::string p = normalize(path);
    Result r{};
    if (failing(Call::lock, "lock " + p, r)) return r;
    if (uint16_t problem = path_problem(p)) return Result::failure(problem);
    Entry* e = find(p);
    if (e == nullptr) return Result::failure(err_file_not_found);
    if (e->is_directory()) return Result::failure(err_access_denied);
    if (is_locked(e->bytes)) return Result::failure(err_lock_violation);
    Result opened = new_handle(e->bytes, false);
    // The lock lives in the handle's record, so close_file releases it by erasing the record.
    machine.handles[opened.value].locked = true;
    return opened;
}

Result commit_file(Handle handle) {
    Result r{};
    if (failing(Call::commit, "commit " + std::to_string(handle), r)) return r;
    // Writes reach the shared bytes at once, so there is nothing to flush; only the handle is
    // checked. Handles 0 to 2 are not in the map and fail here.
    if (machine.handles.count(handle) == 0) return Result::failure(err_invalid_handle);
    return Result::success(0);
}

Result commit_directory(const char* path) {
    std::string p = normalize(path);
    Result r{};
    if (failing(Call::commit_directory, "commit_directory " + p, r)) return r;
    if (uint16_t problem = path_problem(p)) return Result::failure(problem);
    return Result::success(0);
}

SearchRecord* get_dta() { return machine.dta; }
void set_dta(SearchRecord* record) { machine.dta = record; }

namespace {

// The record's reserved bytes hold the search number at 0 and the next position at 2. With the
// state in the record, a program can nest searches by switching records with set_dta. At the end
// the position stays put, so further calls keep giving err_no_more_files.
Result deliver(uint16_t id) {
    SearchRecord* rec = machine.dta;
    uint16_t position;
    memcpy(&position, rec->reserved + 2, 2);
    std::vector<std::string>& names = machine.searches[id];
    if (position >= names.size()) return Result::failure(err_no_more_files);
    const std::string& name = names[position++];
    memcpy(rec->reserved + 2, &position, 2);
    // Cleared first so that a shorter name leaves no tail of the previous one.
    memset(rec->name, 0, sizeof rec->name);
    memcpy(rec->name, name.data(), name.size() < 12 ? name.size() : 12);
    return Result::success(0);
}

}  // namespace

Result find_first(const char* search_path, uint16_t attribute_mask) {
    std::string spec = normalize(search_path);
    Result r{};
    if (failing(Call::find_first, "find_first " + spec, r)) return r;
    if (spec.find(':') != std::string::npos) return Result::failure(err_path_not_found);
    std::string dir = parent_of(spec);
    std::string pattern = leaf_of(spec);
    if (!directory_exists(dir)) return Result::failure(err_path_not_found);
    std::vector<std::string> names;
    // Hidden, system and directory entries appear only if the mask asks for them: mask 0 excludes
    // 0x16, mask 0x10 only 0x06. Read-only is not among these bits, so such files are listed under
    // any mask.
    const uint8_t excluded = static_cast<uint8_t>((attr_hidden | attr_system | attr_directory) & ~attribute_mask);
    for (const Entry& e : machine.disk) {
        if (parent_of(e.path) != dir || (e.attributes & excluded)) continue;
        std::string leaf = leaf_of(e.path);
        // The only wildcard understood is "*.*"; any other pattern must equal the name.
        if (pattern == "*.*" || pattern == leaf) names.push_back(leaf);
    }
    uint16_t id = static_cast<uint16_t>(machine.searches.size());
    // The names are a snapshot: files added, renamed or deleted during the search do not change
    // what find_next gives.
    machine.searches.push_back(names);
    memset(machine.dta->reserved, 0, sizeof machine.dta->reserved);
    memcpy(machine.dta->reserved, &id, 2);
    return deliver(id);
}

Result find_next() {
    Result r{};
    if (failing(Call::find_next, "find_next", r)) return r;
    uint16_t id;
    memcpy(&id, machine.dta->reserved, 2);
    // A zeroed record before any search has number 0 with no list behind it, and ends here.
    if (id >= machine.searches.size()) return Result::failure(err_no_more_files);
    return deliver(id);
}

const uint8_t* command_tail() { return machine.tail; }

void terminate(uint16_t return_code) {
    // DOS keeps one byte of the exit code, so 0x101 ends as 1.
    machine.exit_code = return_code & 0xFF;
    if (machine.exit_point != nullptr) std::longjmp(*machine.exit_point, 1);
    std::abort();
}

}  // namespace dos
