// Internals shared by the files of the POSIX host.
#pragma once

#include <cstdint>
#include <string>

#include "../dos.h"
#include "../view/resolve.h"

namespace dos::posix {

// The DOS code for an errno value; `writing` picks the code of an I/O error.
uint16_t code_from_errno(int error, bool writing);

// Where a DOS path leads (see view/resolve.h): an existing entry, or the
// host spelling under which a file of this name is created or renamed to.
bool resolve_existing(const char* dos_path, view::Resolved& out, uint16_t& error);
bool resolve_new(const char* dos_path, view::Resolved& out, uint16_t& error);

// The host directory ("" for the current one, else ending in "/") that holds
// the last component of a DOS path, its table, and that component as given;
// false and code 3 when a directory on the way is missing or the path has a
// drive.
bool resolve_parent(const char* dos_path, std::string& host_dir, view::DirectoryTable*& table, std::string& last,
                    uint16_t& error);

// A command-line word in the programs' bytes: when it names an existing
// file by its host path, the DOS path by which the program finds that file
// (the components that DOS would not take as they stand replaced by their
// DOS names); any other word as the programs see host text (charset.h).
std::string dos_word(const std::string& word);

// The listings made of host directories since the tables were last forgotten.
unsigned listings_made();

// Forgets every directory table, as a new run would; `notices` says whether
// the tables may rely on the system's change notices.
void forget_directory_tables(bool notices = true);

// Writes out what the output buffer holds; false when the bytes did not all go.
bool flush_output();

// Writes out what the output buffer holds for one handle; false, with the
// failure to report, when its bytes did not all go.
bool flush_output_of(Handle handle, Result& failure);

}  // namespace dos::posix
