// Wildcard matching of names: "*", "?", sets with ranges and negation, and
// "^" for any character but one. A double-byte character counts as one.
#pragma once

#include <cstdint>

enum class MatchResult : int16_t {
    match = 0,
    pattern_error = -1,  // the matching reached a malformed part of the pattern
    no_match = -2,
};

struct CharStep {
    uint16_t code;     // 0 at the end of the string
    const char* next;  // the position behind the character; at the end, the NUL's
};

// The character at the position: a single byte, or a lead byte and the byte
// after it as lead * 256 + second byte. A lead byte directly before the NUL
// ends the string like the NUL itself.
[[nodiscard]] CharStep next_char(const char* position);

// Whether the whole name matches the whole pattern. Codes are compared
// exactly: no case folding, and "." is a character like any other.
[[nodiscard]] MatchResult match_wildcard(const char* pattern, const char* name);
