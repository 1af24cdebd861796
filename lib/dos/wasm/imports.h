// What the JavaScript host (web/dos.mjs) gives the WebAssembly programs: the
// primitives of lib/dos/layer/host.h over its disk in memory, as imports of
// the module "dos". Addresses are offsets into the program's memory, which
// the host reads and writes; paths are NUL-terminated host paths ("/"
// between components, "" the root, which is also the current directory).
//
// A result is one number: zero or more is success with its value (a file, a
// count), below zero a failure whose DOS error code is its negation.
#pragma once

#include <cstddef>
#include <cstdint>

#define DOS_IMPORT(name) __attribute__((import_module("dos"), import_name(#name)))

namespace dos::wasm {

// What the host tells of an entry or an open file: its kind (host::Kind), its
// size, and a number that is the same for every name of one file in a run.
struct Stat {
    uint32_t kind;
    uint32_t size;
    uint32_t id;
};
static_assert(offsetof(Stat, kind) == 0 && offsetof(Stat, size) == 4 && offsetof(Stat, id) == 8);

// What the instance was started with: the bytes of a command line as typed
// behind the program's name (`words` none), or `words` words, each ending in
// a NUL, as a POSIX shell gives them; for a listing (listing.cpp), the host
// path of the directory.
struct Command {
    uint32_t size;
    uint32_t words;
};
inline constexpr uint32_t typed_line = 0xFFFFFFFF;

extern "C" {
DOS_IMPORT(command) void host_command(Command* command);
// Writes the `size` bytes of the command.
DOS_IMPORT(command_text) void host_command_text(char* out);

// 1 when something is at the path (the Stat filled), else 0.
DOS_IMPORT(status_of) int32_t host_status_of(const char* path, Stat* stat);
DOS_IMPORT(status_of_file) int32_t host_status_of_file(int32_t file, Stat* stat);

// A directory's entries, read one by one after `list_directory` took them
// all at once: each call writes the next one's name (at most `capacity`
// bytes) and kind and gives the length of its name, the whole length where
// it did not fit; -1 after the last.
DOS_IMPORT(list_directory) int32_t host_list_directory(uint32_t directory, const char* path);
DOS_IMPORT(next_listed) int32_t host_next_listed(Stat* stat, char* name, uint32_t capacity);
// 1 when nothing but the run itself changed the directory since the run
// listed it; 0 when only a listing can tell.
DOS_IMPORT(unchanged_since_listed) int32_t host_unchanged_since_listed(uint32_t directory);
DOS_IMPORT(forget_directories) void host_forget_directories();

DOS_IMPORT(open_existing) int32_t host_open_existing(const char* path);
DOS_IMPORT(create_file) int32_t host_create_file(const char* path);
DOS_IMPORT(create_new_file) int32_t host_create_new_file(const char* path);
DOS_IMPORT(close_file) int32_t host_close_file(int32_t file);
DOS_IMPORT(read_file) int32_t host_read_file(int32_t file, void* buffer, uint32_t capacity);
// Gives the count written, all of it, or a failure.
DOS_IMPORT(write_file) int32_t host_write_file(int32_t file, const void* bytes, uint32_t count);
DOS_IMPORT(remove) int32_t host_remove(const char* path);
// Never over an existing entry.
DOS_IMPORT(rename_new) int32_t host_rename_new(const char* from, const char* to);

// A name the listing of a directory shows, with its DOS name.
DOS_IMPORT(dos_name) void host_dos_name(const char* host_name, uint32_t host_size, const char* dos_name,
                                        uint32_t dos_size);

// Ends the run; never returns.
[[noreturn]] DOS_IMPORT(exit) void host_exit(uint32_t code);
}

}  // namespace dos::wasm
