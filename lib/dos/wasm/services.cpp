// The DOS services of the WebAssembly programs: each one a call of the
// JavaScript host's import of the same name (imports.h). Only the DTA lives
// here, as on DOS it is an address in the program's own memory.
#include "../dos.h"
#include "imports.h"

namespace dos {

using namespace wasm;

namespace {

SearchRecord default_record;
SearchRecord* current_dta = &default_record;

}  // namespace

Result open_file(const char* path, uint8_t access_mode) { return from_host(host_open_file(path, access_mode)); }

Result create_file(const char* path, uint16_t attribute) { return from_host(host_create_file(path, attribute)); }

Result create_new_file(const char* path) { return from_host(host_create_new_file(path)); }

Result close_file(Handle handle) { return from_host(host_close_file(handle)); }

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    return from_host(host_read_file(handle, buffer, capacity));
}

Result write_file(Handle handle, const void* bytes, uint16_t count) {
    return from_host(host_write_file(handle, bytes, count));
}

Result delete_file(const char* path) { return from_host(host_delete_file(path)); }

Result rename_file(const char* old_path, const char* new_path) {
    return from_host(host_rename_file(old_path, new_path));
}

// The host runs one program at a time, each to its end, on a disk in
// memory: no other run can hold a file, and nothing is to be written through.
Result open_locked(const char* path) { return open_file(path, 0); }
Result commit_file(Handle) { return Result::success(0); }
Result commit_directory(const char*) { return Result::success(0); }

SearchRecord* get_dta() { return current_dta; }
void set_dta(SearchRecord* record) { current_dta = record; }

Result find_first(const char* search_path, uint16_t attribute_mask) {
    return from_host(host_find_first(current_dta, search_path, attribute_mask));
}

Result find_next() { return from_host(host_find_next(current_dta)); }

bool same_file(const char* path, const char* other) { return host_same_file(path, other) != 0; }

// The host's files have no access rights.
Result copy_access_rights(const char*, Handle) { return Result::success(0); }

}  // namespace dos
