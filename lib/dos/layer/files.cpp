// The file-handle services: DOS handles over the host's files, writes
// gathered in the output buffer, names resolved through the directory
// tables, and the locks and identities that keep an in-place rewrite on the
// file it began with.
#include "files.h"

#include "layer.h"
#include "terminal.h"
#include "walk.h"

namespace dos::layer {

namespace {

// DOS handles: 0 to 2 are the standard handles of the process, 3 and 4 stay
// unused as on DOS (AUX and PRN), files get 5 and up, as many as DOS gives a
// program by default.
constexpr Handle first_file_handle = 5;
constexpr Handle handle_count = 20;

struct Slot {
    host::File file;
    bool open;
};
Slot slots[handle_count];
bool standard_taken;

void take_standard_handles() {
    if (standard_taken) return;
    standard_taken = true;
    for (Handle h = 0; h < 3; ++h) slots[h] = {host::standard_file(h), true};
}

bool file_of(Handle handle, host::File& file) {
    take_standard_handles();
    if (handle >= handle_count || !slots[handle].open) return false;
    file = slots[handle].file;
    return true;
}

Sent send(Handle handle, const uint8_t* bytes, size_t count, unsigned long& error) {
    host::File file;
    if (!file_of(handle, file)) {
        error = err_invalid_handle;
        return Sent::failed;
    }
    return send_shown(handle, file, bytes, count, error);
}

uint16_t write_code(unsigned long error) { return static_cast<uint16_t>(error); }

HostFile describe(Handle handle) {
    host::File file;
    if (!file_of(handle, file)) return {HostFile::device, 0, 0, 0};
    return host::output_target(file);
}

OutputBuffer<send, write_code, describe> output;

Result new_handle(host::File file) {
    take_standard_handles();
    Handle h = first_file_handle;
    while (h < handle_count && slots[h].open) ++h;
    if (h == handle_count) {
        (void)host::close_file(file);
        return Result::failure(err_too_many_open);
    }
    slots[h] = {file, true};
    return Result::success(h);
}

// Only files are opened for reading: a FIFO or a device put at the name
// since the search (it opened without waiting) is refused, as a directory is.
Result open_as_file(const Place& at, bool deny_writes) {
    host::File file = host::no_file;
    const Result r = host::open_existing(at.path.c_str(), deny_writes, file);
    if (!r.ok && r.value == err_file_not_found) at.note_removed();  // another program took it away
    if (!r.ok) return r;
    host::Status status;
    if (!host::status_of_file(file, status) || status.kind != host::Kind::file) {
        (void)host::close_file(file);
        return Result::failure(err_access_denied);
    }
    return new_handle(file);
}

bool same_identity(const host::Identity& a, const host::Identity& b) {
    if (a.file[0] != b.file[0] || a.file[1] != b.file[1]) return false;
    if (a.volume_known && b.volume_known) return a.volume == b.volume;
    return a.size == b.size && a.written == b.written;
}

// The identity of the file a path names (links followed), a file only.
bool identity_at(const char* path, host::Identity& identity) {
    Place at;
    uint16_t error = 0;
    host::Status status;
    if (!resolve(Bytes::of(path), Purpose::existing, at, error) || !host::status_of(at.path.c_str(), status) ||
        status.kind != host::Kind::file) {
        return false;
    }
    identity = status.identity;
    return true;
}

bool identity_of_handle(Handle handle, host::Identity& identity) {
    host::File file;
    host::Status status;
    if (!file_of(handle, file) || !host::status_of_file(file, status) || status.kind != host::Kind::file) return false;
    identity = status.identity;
    return true;
}

// How often the name may pass to another file between our open and our lock
// before we give up: each time, another run finished rewriting it meanwhile.
constexpr int lock_attempts = 8;

}  // namespace

Result open_file(const char* path, uint8_t) {
    Place at;
    uint16_t error = 0;
    if (!resolve(Bytes::of(path), Purpose::existing, at, error)) return Result::failure(error);
    return open_as_file(at, false);
}

Result create_file(const char* path, uint16_t) {
    Place at;
    uint16_t error = 0;
    if (!resolve(Bytes::of(path), Purpose::new_name, at, error)) return Result::failure(error);
    host::File file = host::no_file;
    const Result r = host::create_file(at.path.c_str(), file);
    if (!r.ok) return r;
    if (!at.exists) at.note_created();
    return new_handle(file);
}

// The host tells whether the name is taken: the table may not have seen
// another program remove it.
Result create_new_file(const char* path) {
    Place at;
    uint16_t error = 0;
    if (!resolve(Bytes::of(path), Purpose::new_name, at, error)) return Result::failure(error);
    host::File file = host::no_file;
    const Result r = host::create_new_file(at.path.c_str(), file);
    if (!r.ok) return r;
    at.note_created();
    return new_handle(file);
}

Result close_file(Handle handle) {
    host::File file;
    if (!file_of(handle, file)) return Result::failure(err_invalid_handle);
    Result failure{};
    bool flushed = output.release(handle, failure);
    unsigned long error = 0;
    if (send_held_back(handle, file, error) != Sent::all && flushed) {
        flushed = false;
        failure = Result::failure(error != 0 ? static_cast<uint16_t>(error) : uint16_t{err_write_fault});
    }
    slots[handle].open = false;
    const Result closed = host::close_file(file);
    if (!closed.ok) return closed;
    if (!flushed) return failure.ok ? Result::failure(err_write_fault) : failure;
    return Result::success(0);
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    output.before_read(handle);
    host::File file;
    if (!file_of(handle, file)) return Result::failure(err_invalid_handle);
    uint32_t got = 0;
    const Result r = host::read_file(file, buffer, capacity, got);
    return r.ok ? Result::success(static_cast<uint16_t>(got)) : r;
}

Result write_file(Handle handle, const void* bytes, uint16_t count) {
    host::File file;
    if (!file_of(handle, file)) return Result::failure(err_invalid_handle);
    return output.write(handle, bytes, count);
}

Result delete_file(const char* path) {
    Place at;
    uint16_t error = 0;
    if (!resolve(Bytes::of(path), Purpose::existing, at, error)) return Result::failure(error);
    const Result r = host::remove(at.path.c_str());
    // An entry another program removed since the listing is gone all the
    // same: the name is free for a new file.
    if (r.ok || r.value == err_file_not_found) at.note_removed();
    return r.ok ? Result::success(0) : r;
}

Result rename_file(const char* old_path, const char* new_path) {
    Place from, to;
    uint16_t error = 0;
    if (!resolve(Bytes::of(old_path), Purpose::existing, from, error)) return Result::failure(error);
    if (!resolve(Bytes::of(new_path), Purpose::new_name, to, error)) return Result::failure(error);
    // Never over an existing file, as on DOS: the host refuses one.
    const Result r = host::rename_new(from.path.c_str(), to.path.c_str());
    if (!r.ok) return r;
    from.note_removed();
    to.note_created();
    return Result::success(0);
}

Result open_locked(const char* path) {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        Place at;
        uint16_t error = 0;
        if (!resolve(Bytes::of(path), Purpose::existing, at, error)) return Result::failure(error);
        const Result opened = open_as_file(at, true);
        if (!opened.ok) return opened;
        host::File file = slots[opened.value].file;
        const Result locked = host::lock(file);
        if (!locked.ok) {
            (void)close_file(opened.value);
            return locked;
        }
        // The run that held the lock may have renamed this file away before
        // it let go: then the name is another file's now, and that one is
        // the one to lock.
        if (names_open_file(path, opened.value)) return opened;
        (void)close_file(opened.value);
    }
    return Result::failure(err_lock_violation);
}

// The output buffer may still hold the last bytes written: they go out first.
Result commit_file(Handle handle) {
    host::File file;
    if (!file_of(handle, file)) return Result::failure(err_invalid_handle);
    Result failure{};
    if (!output.commit(handle, failure)) return failure.ok ? Result::failure(err_write_fault) : failure;
    return host::sync_file(file);
}

Result commit_directory(const char* path) {
    HostPath host_dir;
    Table* table = nullptr;
    Bytes last;
    uint16_t error = 0;
    if (!resolve_parent(Bytes::of(path), host_dir, table, last, error)) return Result::failure(error);
    return host::sync_directory(host_dir.c_str());
}

bool same_file(const char* path, const char* other) {
    host::Identity a, b;
    const bool other_known = other == nullptr ? identity_of_handle(stdin_handle, b) : identity_at(other, b);
    return identity_at(path, a) && other_known && same_identity(a, b);
}

bool names_open_file(const char* path, Handle handle) {
    host::Identity named, held;
    return identity_at(path, named) && identity_of_handle(handle, held) && same_identity(named, held);
}

bool derived_name_is_own(const char* path, const char* derived) {
    Place input;
    HostPath host_dir;
    Table* table = nullptr;
    Bytes last;
    uint16_t error = 0;
    if (!resolve(Bytes::of(path), Purpose::existing, input, error) || input.table == nullptr) return false;
    if (!resolve_parent(Bytes::of(derived), host_dir, table, last, error)) return false;
    // Beside the input, in its directory's table, or it is no name of the input's.
    if (table != input.table) return true;
    return table->derived_is_own(input.entry, last);
}

Result copy_access_rights(const char* from, Handle handle) {
    host::File file;
    if (!file_of(handle, file)) return Result::failure(err_invalid_handle);
    Place at;
    uint16_t error = 0;
    if (!resolve(Bytes::of(from), Purpose::existing, at, error)) return Result::failure(error);
    return host::copy_access_rights(at.path.c_str(), file);
}

bool flush_output() {
    const bool all = output.flush_all();
    unsigned long error = 0;
    bool held = true;
    for (Handle h = stdout_handle; h <= stderr_handle; ++h) {
        host::File file;
        if (file_of(h, file) && send_held_back(h, file, error) != Sent::all) held = false;
    }
    return all && held;
}

void forget_handles() {
    for (Handle h = first_file_handle; h < handle_count; ++h) {
        if (slots[h].open) (void)host::close_file(slots[h].file);
        slots[h] = {};
    }
    standard_taken = false;
    output.~OutputBuffer();
    new (&output, in_pool) OutputBuffer<send, write_code, describe>();
}

}  // namespace dos::layer
