// Wildcard matching of names: "*", "?", sets with ranges and negation, and
// "^" for any character but one. A double-byte character counts as one.
#pragma once

#include <cstdint>

enum class MatchResult : int16_t {
    match = 0,
    pattern_error = -1,
    no_match = -2,
};

struct CharStep {
    uint16_t code;     // 0 at the end of the string
    const char* next;  // the position behind the character
};

CharStep next_char(const char* position);

MatchResult match_wildcard(const char* pattern, const char* name);
