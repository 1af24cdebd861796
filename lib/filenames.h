// Expansion of file-name words into names of existing files.
#pragma once

#include <cstdint>

#include "dos/dos.h"

// A status of expand_argument and next_expanded_name; any other value is the
// DOS code of the directory search, passed on (3: the directory does not exist).
enum class ExpandStatus : int16_t {
    delivered = 0,
    exhausted = 1,
    nothing_found = 2,
    bad_argument = -1,
};

inline constexpr uint16_t spec_area_size = 132;

struct ExpansionState {
    bool search_active;
    bool has_wildcard;
    bool delivered_any;
    bool trailing_dot;
    dos::SearchRecord search_record;
    char spec_area[spec_area_size];  // search_spec, its NUL, then pattern
};

extern ExpansionState expansion_state;

// Clears the state, as at program start.
void expansion_reset();

// With an argument, starts expanding it; with nullptr, continues the current one.
ExpandStatus expand_argument(char* argument, char* destination, uint16_t attributes);

// The next name over all file-name words of arg_list.
ExpandStatus next_expanded_name(char* destination, uint16_t attributes);

struct FileList {
    char* storage;
    uint16_t capacity;
    uint16_t name_count;
    char* cursor;
    uint16_t names_left;
};

extern FileList file_list;

enum class FillStatus : uint16_t {
    done = 0,
    not_found = 1,
    list_full = 2,
};

struct FillResult {
    FillStatus status;
    uint16_t count;
};

void file_list_init(char* storage, uint16_t capacity);
FillResult fill_file_list(uint16_t attributes);
const char* file_list_rewind();
// The next name (the empty name after the last), or nullptr when none is left.
const char* file_list_next();
