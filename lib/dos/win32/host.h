// Internals shared by the files of the Win32 host.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../dos.h"
#include "../view/resolve.h"

namespace dos::win32 {

// Which call met a Win32 error: the same code can mean different DOS codes.
enum class Doing : uint8_t { opening, creating_new, reading, writing, deleting, renaming, searching };

// The DOS code for a Win32 error code.
[[nodiscard]] uint16_t dos_code(unsigned long win32_error, Doing doing);

// The Win32 handle behind a DOS handle, or false when it is not open.
[[nodiscard]] bool host_handle(Handle handle, HANDLE& host);

// Writes out what the output buffer holds; false when any output has been lost.
[[nodiscard]] bool flush_output();

// Writes out what the output buffer holds for one handle; false, with the
// failure to report, when its bytes did not all go.
[[nodiscard]] bool flush_output_of(Handle handle, Result& failure);

// Opens an existing file for reading as open_file does, but while the handle
// is open no one may write to the file: others may still read, rename and
// delete it.
[[nodiscard]] Result open_denying_writes(const char* path);

// Where a DOS path leads (see view/resolve.h): an existing entry under its
// own long name, or the long name under which a file of this name is
// created or renamed to.
[[nodiscard]] bool resolve_existing(const char* dos_path, view::Resolved& out, uint16_t& error);
[[nodiscard]] bool resolve_new(const char* dos_path, view::Resolved& out, uint16_t& error);

// The host directory ("", or ending in "\" or ":") that holds the last
// component of a DOS path, its table, and that component as given.
[[nodiscard]] bool resolve_parent(const char* dos_path, std::string& host_dir, view::DirectoryTable*& table,
                                  std::string& last, uint16_t& error);

// Whether an existing entry is the file itself, not a link or other
// reparse point that leads elsewhere (see links.cpp).
[[nodiscard]] bool is_the_entry_itself(const view::Resolved& at);
// Removes a link itself, never what it leads to.
[[nodiscard]] bool delete_link_itself(const view::Resolved& at, DWORD& error);

// The DOS path of the existing file a command-line word names by its host
// path (see view::dos_path_of); false when it names no file.
[[nodiscard]] bool dos_word(const std::string& word, std::string& dos_path);

}  // namespace dos::win32
