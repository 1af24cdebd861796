// Internals shared by the files of the Win32 host.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../dos.h"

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

// The bytes of a name with its ASCII letters upper-cased, leaving both bytes
// of a double-byte character alone.
void upper_case(std::string& name);

}  // namespace dos::win32
