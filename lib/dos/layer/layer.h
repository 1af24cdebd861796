// The DOS services as the layer makes them over a host's primitives
// (host.h). services.cpp gives them to the programs under their dos.h names;
// the in-memory test host puts its faults in front of them instead.
#pragma once

#include <cstdint>

#include "../dos.h"
#include "bytes.h"

namespace dos::layer {

Result open_file(const char* path, uint8_t access_mode);
Result create_file(const char* path, uint16_t attribute);
Result close_file(Handle handle);
Result read_file(Handle handle, void* buffer, uint16_t capacity);
Result write_file(Handle handle, const void* bytes, uint16_t count);
Result delete_file(const char* path);
Result create_new_file(const char* path);
Result rename_file(const char* old_path, const char* new_path);
Result open_locked(const char* path);
Result commit_file(Handle handle);
Result commit_directory(const char* path);
SearchRecord* get_dta();
void set_dta(SearchRecord* record);
Result find_first(const char* search_path, uint16_t attribute_mask);
Result find_next();
bool same_file(const char* path, const char* other);
bool names_open_file(const char* path, Handle handle);
bool derived_name_is_own(const char* path, const char* derived);
Result copy_access_rights(const char* from, Handle handle);
const uint8_t* command_tail();
[[noreturn]] void terminate(uint16_t return_code);

// ---- start-up

// The command tail from the words a host's shell gave (argv without the
// program name): one blank before each, as a DOS shell puts them; a
// file-name word (not an option word: not beginning with "-", or after a
// word "--") as the DOS path that reaches what it names (walk.h), every
// other word as the programs see host text. Cut to 127 bytes.
void tail_from_words(int count, const char* const* words);
// The command tail from a command line as the host gives it (Windows): what
// follows the program's name, every byte as it is but the file-name words,
// which the programs split as a DOS shell would (blanks between words, quotes
// holding blanks inside one) and which go in as DOS paths, their quotes left
// out.
void tail_from_line(Bytes line);
// The tail's bytes themselves (a DOS shell's own, in the tests and the
// page); `tell_cut`: more than 127 bytes are told of and fail the run, as
// above, else they are cut as a DOS shell cuts them.
void tail_as_is(Bytes tail, bool tell_cut);

// Tells of a tail that was cut, on standard error.
void tell_if_tail_cut();

// Runs the program: the notice of a cut tail first, then program_main.
[[noreturn]] inline void run_program() {
    tell_if_tail_cut();
    program_main();
}

// Everything the layer knows of a run, forgotten (tests).
void forget_run();

}  // namespace dos::layer
