// Expansion of file-name words into names of existing files. A word's last
// component may hold wildcards (see wildcard.h); its directory is listed whole
// with the DOS search for "*.*" and every entry is matched against it, so a
// plain name, too, is delivered only when it exists, in the directory's form.
#pragma once

#include <cstdint>

#include "dos/dos.h"

// What expand_argument and next_expanded_name tell. No DOS code is ever
// taken for one of these: a search that fails leaves its code in
// expansion_state.search_error.
enum class ExpandStatus : uint8_t {
    delivered,
    exhausted,      // nothing more for this word (next_expanded_name: no word left)
    nothing_found,  // the search ended before any entry matched
    no_directory,   // the word's directory does not exist
    bad_argument,   // no destination, a word ending inside a double-byte
                    // character, or a word longer than 127 bytes
    search_failed,  // the directory search failed in any other way
};

// The longest word and 5: the search path «DIR\*.*», its NUL, then the pattern.
inline constexpr uint16_t spec_area_size = 132;
inline constexpr uint16_t longest_word = spec_area_size - 5;
// What a destination must hold: a directory part as long as the longest word,
// a 12-byte 8.3 name, its NUL and the NUL that closes a list.
inline constexpr uint16_t delivery_size = longest_word + 12 + 2;

struct ExpansionState {
    bool search_active;  // a name was just delivered; the next request continues the word
    bool has_wildcard;   // the word's last component holds "*", "?", "[" or "^"
    bool delivered_any;
    bool trailing_dot;   // the word ends with "."
    dos::SearchRecord search_record;
    char spec_area[spec_area_size];  // the search path, its NUL, then the pattern
    uint16_t search_error;           // the DOS code behind search_failed
};

extern ExpansionState expansion_state;

// Clears the state, as at program start.
void expansion_reset();

// With an argument, starts expanding it; with nullptr, continues the current
// one. A name found is written at the destination: the word's directory part,
// upper case with backslashes, the entry's name, and two NULs (at most
// delivery_size bytes). Slashes in the word itself become backslashes.
// The caller's DTA is in place again when this returns.
[[nodiscard]] ExpandStatus expand_argument(char* argument, char* destination, uint16_t attributes);

// The next name over all file-name words of arg_list, moving from word to
// word; a failing word's status is returned once, with current_arg naming it.
[[nodiscard]] ExpandStatus next_expanded_name(char* destination, uint16_t attributes);

struct FileList {
    char* storage;  // names back to back, each with its NUL, closed by one more NUL
    uint16_t capacity;
    uint16_t name_count;
    char* cursor;
    uint16_t names_left;  // names at and after cursor
};

extern FileList file_list;

enum class FillStatus : uint16_t {
    done = 0,
    not_found = 1,  // a word found nothing, or its search failed; current_arg names it
    list_full = 2,  // a name did not fit; the names before it are in the list
};

struct FillResult {
    FillStatus status;
    uint16_t count;
};

void file_list_init(char* storage, uint16_t capacity);
// Expands every file-name word, from the first, into the list; never writes
// beyond its storage. Without storage, the first name found makes it full.
[[nodiscard]] FillResult fill_file_list(uint16_t attributes);
// The first name (nullptr without storage).
const char* file_list_rewind();
// The next name (the empty name after the last), or nullptr when none is left.
const char* file_list_next();
