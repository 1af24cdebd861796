// What the files of the Win32 host share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../layer/host.h"

namespace dos::win32 {

// Which call met a Win32 error: the same code can mean different DOS codes.
enum class Doing : uint8_t { opening, creating_new, reading, writing, deleting, renaming, searching };

// The DOS code for a Win32 error code.
uint16_t dos_code(DWORD win32_error, Doing doing);
inline Result failed(DWORD win32_error, Doing doing) { return Result::failure(dos_code(win32_error, doing)); }

inline HANDLE handle_of(host::File file) { return reinterpret_cast<HANDLE>(file); }
inline host::File file_of(HANDLE handle) { return reinterpret_cast<host::File>(handle); }

// What the system calls the current directory in a path: "" is ".".
inline const char* system_path(const char* path) { return path[0] == 0 ? "." : path; }

// Shared by every open that may hold files while they are renamed or
// deleted, as DOS allows.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the name of a host path begins: after its last separator (never the
// second byte of a double-byte character) or its drive.
size_t name_start(const std::string& path);

// A file open_existing opened, by the path it was opened by, until it is
// closed (see status.cpp).
void opened_by_path(HANDLE handle, const char* path);
void closed(HANDLE handle);

// Whether an existing entry is the file itself, not a link or another
// reparse point that leads elsewhere (see links.cpp).
bool is_the_entry_itself(const char* path);
// Removes a link itself, never what it leads to; false with the Win32 error.
bool delete_link_itself(const char* path, DWORD& error);

}  // namespace dos::win32
