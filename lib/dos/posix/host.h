// Internals shared by the files of the POSIX host.
#pragma once

#include <cstdint>
#include <string>

#include "../dos.h"

namespace dos::posix {

// The DOS code for an errno value; `writing` picks the code of an I/O error.
uint16_t code_from_errno(int error, bool writing);

// The host path of an existing entry named by a DOS path, or false and the
// DOS code (2: no such file, 3: a directory on the way is missing).
bool resolve_existing(const char* dos_path, std::string& host_path, uint16_t& error);

// The host path under which a file of this DOS name is created, or renamed
// to, spelled so that an existing file keeps its name.
bool resolve_new(const char* dos_path, std::string& host_path, uint16_t& error);

// The host directory ("" for the current one, else ending in "/") that holds
// the last component of a DOS path, and that component as given; false and
// code 3 when a directory on the way is missing or the path has a drive.
bool resolve_parent(const char* dos_path, std::string& host_dir, std::string& last, uint16_t& error);

// Forgets the host names this run has resolved, as a new run would.
void forget_resolved_names();

// Writes out what the output buffer holds; false when the bytes did not all go.
bool flush_output();

// Writes out what the output buffer holds for one handle; false, with the
// failure to report, when its bytes did not all go.
bool flush_output_of(Handle handle, Result& failure);

}  // namespace dos::posix
