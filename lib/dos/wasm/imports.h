// The services that the JavaScript host (web/dos.mjs) gives the WebAssembly
// programs: one import of the module "dos" per DOS service. Addresses are
// offsets into the program's memory, which the host reads and writes.
//
// A result is one number: zero or more is success with its value (a handle,
// a count), below zero a failure whose DOS error code is its negation.
#pragma once

#include <cstdint>

#include "../dos.h"

#define DOS_IMPORT(name) __attribute__((import_module("dos"), import_name(#name)))

namespace dos::wasm {

extern "C" {
DOS_IMPORT(open_file) int32_t host_open_file(const char* path, uint32_t access_mode);
DOS_IMPORT(create_file) int32_t host_create_file(const char* path, uint32_t attribute);
DOS_IMPORT(create_new_file) int32_t host_create_new_file(const char* path);
DOS_IMPORT(close_file) int32_t host_close_file(uint32_t handle);
DOS_IMPORT(read_file) int32_t host_read_file(uint32_t handle, void* buffer, uint32_t capacity);
DOS_IMPORT(write_file) int32_t host_write_file(uint32_t handle, const void* bytes, uint32_t count);
DOS_IMPORT(delete_file) int32_t host_delete_file(const char* path);
DOS_IMPORT(rename_file) int32_t host_rename_file(const char* old_path, const char* new_path);
// The search fills the record it is given, the current DTA.
DOS_IMPORT(find_first) int32_t host_find_first(SearchRecord* record, const char* search_path, uint32_t mask);
DOS_IMPORT(find_next) int32_t host_find_next(SearchRecord* record);
// 1 when both name one file; `other` null: the file on standard input.
DOS_IMPORT(same_file) int32_t host_same_file(const char* path, const char* other);
// Fills the 127 bytes of the tail; 1 when the command line was longer and cut.
DOS_IMPORT(command_tail) int32_t host_command_tail(uint8_t* tail);
// Ends the run; never returns.
DOS_IMPORT(terminate) void host_terminate(uint32_t return_code);
}

inline Result from_host(int32_t r) {
    return r >= 0 ? Result::success(static_cast<uint16_t>(r)) : Result::failure(static_cast<uint16_t>(-r));
}

}  // namespace dos::wasm
