// The primitives of the DOS layer in a WebAssembly program: the files and
// directories are the JavaScript host's (imports.h); what needs no host is
// here. One program runs at a time, to its end, each run in a fresh
// instance, on a disk in memory: no other run holds a lock, nothing is to be
// written through, no file has access rights, and memory taken is never
// given back.
#include "../layer/host.h"
#include "imports.h"

namespace dos::host {

namespace {

using namespace wasm;

constexpr size_t page_bytes = 65536;

Result from_host(int32_t r) {
    return r >= 0 ? Result::success(static_cast<uint16_t>(r)) : Result::failure(static_cast<uint16_t>(-r));
}

Result opened(int32_t r, File& file) {
    if (r < 0) return from_host(r);
    file = r;
    return Result::success(0);
}

void fill_status(const Stat& stat, Status& status) {
    memset(&status, 0, sizeof status);
    status.kind = static_cast<Kind>(stat.kind);
    status.size = stat.size;
    status.identity.file[0] = stat.id;
    status.identity.size = stat.size;
    status.identity.volume_known = true;
}

uint32_t copy_out(Bytes b, char* out, uint32_t capacity) {
    if (b.size > capacity) return 0;
    memcpy(out, b.data, b.size);
    return b.size;
}

}  // namespace

void* take_memory(size_t bytes) {
    const size_t pages = (bytes + page_bytes - 1) / page_bytes;
    const size_t first = __builtin_wasm_memory_grow(0, pages);
    if (first == static_cast<size_t>(-1)) return nullptr;
    return reinterpret_cast<void*>(first * page_bytes);  // new pages are zeroed
}

void give_back_memory(void*, size_t) {}

// As on POSIX, names in one case and dot-files hidden; the disk keeps its
// names in code page 932 bytes, as the programs spell them.
const Naming& naming() {
    static const Naming page{false, true, false, '/'};
    return page;
}

uint32_t naming_bytes(Bytes host_name, char* out, uint32_t capacity) { return copy_out(host_name, out, capacity); }
uint32_t host_spelling(Bytes dos_bytes, char* out, uint32_t capacity) { return copy_out(dos_bytes, out, capacity); }

bool status_of(const char* path, Status& status) {
    Stat stat;
    if (host_status_of(path, &stat) == 0) return false;
    fill_status(stat, status);
    return true;
}

bool status_of_file(File file, Status& status) {
    Stat stat;
    if (host_status_of_file(static_cast<int32_t>(file), &stat) == 0) return false;
    fill_status(stat, status);
    return true;
}

bool directory_identity(const char* host_dir, Identity& identity) {
    Status status;
    if (!status_of(host_dir, status) || status.kind != Kind::directory) return false;
    identity = status.identity;
    return true;
}

Result list_directory(uint32_t directory, const char* host_dir, Lister take, void* context) {
    const int32_t r = host_list_directory(directory, host_dir);
    if (r < 0) return from_host(r);
    layer::Name name;
    Stat stat;
    for (int32_t size; (size = host_next_listed(&stat, name.data, layer::name_limit)) >= 0;) {
        if (static_cast<uint32_t>(size) > layer::name_limit) continue;  // too long for the layer's tables
        Listed entry{};
        entry.name = {name.data, static_cast<uint32_t>(size)};
        entry.kind = static_cast<Kind>(stat.kind);
        take(context, entry);
    }
    return Result::success(0);
}

// Only the page or a test calling the disk between two primitives changes a
// directory behind the run's back; the host tells only whether it did.
bool report_changes(uint32_t directory, const char*, Bytes, const Changes&) {
    return host_unchanged_since_listed(directory) != 0;
}

void forget_directories() { host_forget_directories(); }

Result open_existing(const char* path, bool, File& file) { return opened(host_open_existing(path), file); }
Result create_file(const char* path, File& file) { return opened(host_create_file(path), file); }
Result create_new_file(const char* path, File& file) { return opened(host_create_new_file(path), file); }
Result close_file(File file) { return from_host(host_close_file(static_cast<int32_t>(file))); }

Result read_file(File file, void* buffer, uint32_t capacity, uint32_t& got) {
    const int32_t r = host_read_file(static_cast<int32_t>(file), buffer, capacity);
    if (r < 0) return from_host(r);
    got = static_cast<uint32_t>(r);
    return Result::success(0);
}

Sent write_file(File file, const uint8_t* bytes, size_t count, uint16_t& error) {
    const int32_t r = host_write_file(static_cast<int32_t>(file), bytes, static_cast<uint32_t>(count));
    if (r >= 0) return static_cast<size_t>(r) == count ? Sent::all : Sent::short_write;
    error = static_cast<uint16_t>(-r);
    return Sent::failed;
}

Result remove(const char* path) { return from_host(host_remove(path)); }
Result rename_new(const char* from, const char* to) { return from_host(host_rename_new(from, to)); }

Result lock(File) { return Result::success(0); }
Result sync_file(File) { return Result::success(0); }
Result sync_directory(const char*) { return Result::success(0); }
Result copy_access_rights(const char*, File) { return Result::success(0); }

File standard_file(Handle handle) { return handle; }

// Every file of the host, standard output and error too, is bytes in memory:
// the buffer gathers all it can for each.
HostFile output_target(File file) {
    Status status;
    if (!status_of_file(file, status)) return {HostFile::device, 0, 0, 0};
    return {HostFile::disk_file, SIZE_MAX, 0, status.identity.file[0]};
}

// The page decodes what the programs write itself.
bool shows_utf8(File) { return false; }

size_t utf8_from_cp932(const uint8_t*, size_t, char*, size_t, size_t& written) {
    written = 0;
    return 0;
}

void exit_process(uint8_t code) { host_exit(code); }

}  // namespace dos::host
