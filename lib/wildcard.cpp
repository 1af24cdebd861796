// Placeholder until the matcher lands.
#include "wildcard.h"

CharStep next_char(const char* position) { return {static_cast<uint8_t>(*position), position + 1}; }
MatchResult match_wildcard(const char*, const char*) { return MatchResult::no_match; }
