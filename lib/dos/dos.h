// The DOS file-handle and process services: the only way the programs reach the
// operating system. On DOS they are INT 21h (dos16/); on every other host the
// DOS layer (layer/) makes them out of that host's primitives: posix/,
// win32/, wasm/ with its JavaScript side, and memory/, in memory, for the
// tests.
#pragma once

#include <cstdint>

namespace dos {

using Handle = uint16_t;

inline constexpr Handle stdin_handle = 0;
inline constexpr Handle stdout_handle = 1;
inline constexpr Handle stderr_handle = 2;

// DOS error codes the programs and the hosts speak.
enum ErrorCode : uint16_t {
    err_file_not_found = 2,
    err_path_not_found = 3,
    err_too_many_open = 4,
    err_access_denied = 5,
    err_invalid_handle = 6,
    err_no_more_files = 0x12,
    err_write_fault = 0x1D,
    err_read_fault = 0x1E,
    err_general_failure = 0x1F,
    err_lock_violation = 0x21,
    err_file_exists = 0x50,
};

// The outcome of one call: on success `value` is the handle or the byte count,
// on failure it is the DOS error code.
struct [[nodiscard]] Result {
    bool ok;
    uint16_t value;

    static constexpr Result success(uint16_t v) { return {true, v}; }
    static constexpr Result failure(uint16_t code) { return {false, code}; }
};

// The DOS search record, 43 bytes: the host keeps its search position in
// `reserved`; the name is NUL-terminated, upper case, 8.3 form.
struct SearchRecord {
    uint8_t reserved[21];
    uint8_t attribute;
    uint8_t time[2];
    uint8_t date[2];
    uint8_t size[4];
    char name[13];
};
static_assert(sizeof(SearchRecord) == 43);

inline constexpr uint16_t attr_normal = 0;
inline constexpr uint16_t attr_read_only = 1;  // the search mask both programs use

Result open_file(const char* path, uint8_t access_mode);
Result create_file(const char* path, uint16_t attribute);
Result close_file(Handle handle);
Result read_file(Handle handle, void* buffer, uint16_t capacity);
Result write_file(Handle handle, const void* bytes, uint16_t count);
Result delete_file(const char* path);
// Creates a file that must not exist yet (DOS function 5Bh): never opens or
// follows an existing entry of that name. Fails with 0x50 when one exists.
Result create_new_file(const char* path);
Result rename_file(const char* old_path, const char* new_path);

// Opens an existing file for reading, as open_file does, and takes an
// exclusive lock on it that every other caller of open_locked respects. The
// lock holds until the handle is closed or the process ends, however it ends.
// It never waits: while another program holds it, the call fails at once with
// 0x21 (lock violation). The file locked is the one the path names once the
// lock is held, never one renamed away meanwhile. Where no two programs run
// side by side (DOS) it only opens.
Result open_locked(const char* path);

// Makes every byte written through the handle reach the disk before it
// returns (DOS function 68h), so that a power cut cannot leave the file
// shorter than it was written. A host without such a call does nothing.
Result commit_file(Handle handle);

// Makes the entries of the directory that holds the path reach the disk, so
// that the renames done in it survive a power cut. Hosts whose file systems
// need no such call do nothing.
Result commit_directory(const char* path);

SearchRecord* get_dta();
void set_dta(SearchRecord* record);
// Both fill the record at the current DTA; on failure the result carries
// 0x12 (no more files), 2 or 3.
Result find_first(const char* search_path, uint16_t attribute_mask);
Result find_next();

// Whether the path names the same file as `other` (nullptr: the file open as
// standard input). False when either is not an existing file.
bool same_file(const char* path, const char* other);

// Whether the path still names the file open on `handle` (an in-place
// rewrite asks before it moves the file it locked: another program may have
// put a new file at the name meanwhile). Where no other program runs (DOS)
// always true.
bool names_open_file(const char* path, Handle handle);

// Whether `derived`, a name the program made of `path`'s DOS name for a
// file of its own beside it (its backup, its temporary file), reaches only
// that file's own: the file whose host name is made of `path`'s host name,
// and no other file whose name is alike but for case or character set.
// Where the system takes names alike but for case for one another (Windows
// over a directory that holds both), never while `path` or that file has
// such a twin. Where DOS names are the host's own names (DOS) always true.
bool derived_name_is_own(const char* path, const char* derived);

// Gives the file open on `handle` the access rights of the file at `from`
// where the host has such rights (a private file stays private); elsewhere it
// does nothing.
Result copy_access_rights(const char* from, Handle handle);

// The command tail: the 127 bytes from offset 0x81 of the program segment
// prefix, normally ended by a CR.
const uint8_t* command_tail();

[[noreturn]] void terminate(uint16_t return_code);

}  // namespace dos

// Each program provides its entry; the host's start-up code calls it.
[[noreturn]] void program_main();
