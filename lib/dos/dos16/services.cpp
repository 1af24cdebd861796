// The DOS services as direct INT 21h calls, for the real-mode programs.
// DOS does its own buffering, so every call goes straight through.
#include <cstdint>

#include "../dos.h"
#include "int21.h"

extern "C" {
// Filled by start.S from offset 0x81 of the program segment prefix, which
// lies in the code segment, out of reach of data pointers.
uint8_t dos16_command_tail[127];

// The constructors of static objects, gathered by the linker script.
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();

[[noreturn]] void dos16_main();
}

namespace dos16 {

bool int21(Registers& r) {
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory");
    return !failed;
}

}  // namespace dos16

namespace {

using dos16::address;
using dos16::call_dos;
using dos16::function;

// Where searches write until a program installs its own record. DOS's own
// default lies in the prefix, in the code segment, and a pointer to it would
// mean nothing on the data side; with this one, every address that get_dta
// gives can be handed back to set_dta.
dos::SearchRecord default_record;

}  // namespace

namespace dos {

Result open_file(const char* path, uint8_t access_mode) {
    return call_dos({.ax = function(0x3D, access_mode), .dx = address(path)});
}

Result create_file(const char* path, uint16_t attribute) {
    return call_dos({.ax = function(0x3C), .cx = attribute, .dx = address(path)});
}

Result create_new_file(const char* path) {
    return call_dos({.ax = function(0x5B), .cx = attr_normal, .dx = address(path)});
}

Result close_file(Handle handle) {
    return call_dos({.ax = function(0x3E), .bx = handle});
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    return call_dos({.ax = function(0x3F), .bx = handle, .cx = capacity, .dx = address(buffer)});
}

Result write_file(Handle handle, const void* bytes, uint16_t count) {
    // A write of 0 bytes would cut the file at its current position.
    if (count == 0) return Result::success(0);
    return call_dos({.ax = function(0x40), .bx = handle, .cx = count, .dx = address(bytes)});
}

Result delete_file(const char* path) {
    return call_dos({.ax = function(0x41), .dx = address(path)});
}

Result rename_file(const char* old_path, const char* new_path) {
    return call_dos({.ax = function(0x56), .dx = address(old_path), .di = address(new_path)});
}

// DOS runs one program at a time: no other run can hold the file.
Result open_locked(const char* path) { return open_file(path, 0); }

// Function 68h writes the file's buffers and its directory entry through;
// DOS before 3.3 lacks it (code 1) and writes them when the file is closed.
Result commit_file(Handle handle) {
    Result r = call_dos({.ax = function(0x68), .bx = handle});
    return r.ok || r.value == 1 ? Result::success(0) : r;
}

// DOS keeps no directory apart: function 0Dh (disk reset) writes every
// changed disk buffer out, the directory sectors of the renames among them.
Result commit_directory(const char*) {
    (void)call_dos({.ax = function(0x0D)});
    return Result::success(0);
}

SearchRecord* get_dta() {
    uint16_t ax = function(0x2F);
    uint16_t offset;
    // The address comes back in ES:BX; ES must stay the data segment, and
    // is the data segment's, as every DTA of ours lies there.
    asm volatile("pushw %%es\n\tint $0x21\n\tpopw %%es" : "+a"(ax), "=b"(offset) : : "memory");
    return reinterpret_cast<SearchRecord*>(static_cast<uintptr_t>(offset));
}

void set_dta(SearchRecord* record) {
    (void)call_dos({.ax = function(0x1A), .dx = address(record)});
}

Result find_first(const char* search_path, uint16_t attribute_mask) {
    return call_dos({.ax = function(0x4E), .cx = attribute_mask, .dx = address(search_path)});
}

Result find_next() {
    return call_dos({.ax = function(0x4F)});
}

// DOS has no access rights beyond the read-only attribute, which a rewritten
// file does not take over.
Result copy_access_rights(const char*, Handle) { return Result::success(0); }

const uint8_t* command_tail() { return dos16_command_tail; }

void terminate(uint16_t return_code) {
    uint16_t ax = function(0x4C, static_cast<uint8_t>(return_code));
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}

}  // namespace dos

extern "C" void dos16_main() {
    dos::set_dta(&default_record);
    for (auto constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
        (*constructor)();
    }
    program_main();
}
