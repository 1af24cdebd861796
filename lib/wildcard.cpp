// The wildcard matcher.
//
// The meaning of a pattern is recursive: a "*" tries the rest of the pattern
// at every later name position in turn, the nearest first, and the first
// attempt that matches, or that runs into a malformed part of the pattern,
// decides. Followed literally, that costs time exponential in the number of
// "*". The matcher below gives exactly the same results while remembering
// only one position: the last "*" met and the name position its current
// attempt started from.
//
// Why one position is enough. Every element but "*" consumes exactly one name
// character or fails, so the elements between two stars consume a fixed
// number of characters. Say the attempts of the last star S, started at name
// position k, have all failed: the rest behind S failed from every position
// at and after k. Any attempt still pending at an earlier star either fails
// before it reaches S, or reaches S at a position behind k, where S can only
// try positions that have already failed. A failure before S is a plain
// mismatch and never a malformed part, because everything before a "*" is
// well-formed: a malformed part (an unclosed set, a "^" or a lead byte at the
// end) always runs to the end of the pattern. So once S is used up, the answer
// is no_match, as the full search would find; and up to that point the
// attempts are made in the same order as the full search makes them, so the
// first match or malformed part met is the same one.
//
// The time is at most the pattern length times the name length; no storage
// beyond a few positions, and no recursion.
#include "wildcard.h"

#include "sjis.h"

CharStep next_char(const char* position) {
    const auto byte = static_cast<uint8_t>(position[0]);
    if (!is_sjis_lead(byte)) return {byte, byte == 0 ? position : position + 1};
    const auto second = static_cast<uint8_t>(position[1]);
    if (second == 0) return {0, position + 1};
    return {static_cast<uint16_t>(byte << 8 | second), position + 2};
}

namespace {

enum class Outcome : uint8_t {
    consumed,     // the element matched one name character
    whole_match,  // pattern and name ended together
    mismatch,
    malformed,
};

struct Element {
    Outcome outcome;
    const char* pattern;  // behind the element, when consumed
    const char* name;     // behind the name character, when consumed
};

constexpr Element failed(Outcome outcome) { return {outcome, nullptr, nullptr}; }

struct SetResult {
    Outcome outcome;  // consumed (the set lets the candidate pass), mismatch or malformed
    const char* behind;
};

// Skips the rest of a set after a member that held the candidate. Only the
// first member can be a "]", and that one has been read already.
SetResult skip_to_set_end(const char* position) {
    for (;;) {
        CharStep c = next_char(position);
        if (c.code == 0) return {Outcome::malformed, nullptr};
        position = c.next;
        if (c.code == ']') return {Outcome::consumed, position};
    }
}

// The set whose text starts at `members` (behind the "["), for a name
// character that exists.
SetResult match_set(const char* members, uint16_t candidate) {
    CharStep c = next_char(members);
    const bool negated = c.code == '^';
    if (negated) c = next_char(c.next);
    if (c.code == 0) return {Outcome::malformed, nullptr};

    // The first member is ordinary even when it is "]" or "-".
    uint16_t previous = c.code;
    bool found = previous == candidate;
    const char* position = c.next;
    while (!found) {
        c = next_char(position);
        if (c.code == 0) return {Outcome::malformed, nullptr};
        position = c.next;
        if (c.code == ']') return {negated ? Outcome::consumed : Outcome::mismatch, position};
        if (c.code != '-') {
            previous = c.code;
            found = c.code == candidate;
            continue;
        }
        const CharStep range_end = next_char(position);
        if (range_end.code == 0) return {Outcome::malformed, nullptr};
        // A "-" right before the closing "]" is no member.
        if (range_end.code == ']') return {negated ? Outcome::consumed : Outcome::mismatch, range_end.next};
        position = range_end.next;
        found = previous <= candidate && candidate <= range_end.code;
        previous = range_end.code;  // «A-C-E» goes on from C
    }
    if (negated) return {Outcome::mismatch, nullptr};
    return skip_to_set_end(position);
}

// One element of the pattern other than "*", against the name position.
Element match_element(const char* pattern, const char* name) {
    const auto byte = static_cast<uint8_t>(pattern[0]);
    const CharStep name_char = next_char(name);

    if (is_sjis_lead(byte)) {
        if (pattern[1] == 0) return failed(Outcome::malformed);
        const CharStep wanted = next_char(pattern);
        if (name_char.code != wanted.code) return failed(Outcome::mismatch);
        return {Outcome::consumed, wanted.next, name_char.next};
    }

    switch (byte) {
    case 0:
        return failed(name_char.code == 0 ? Outcome::whole_match : Outcome::mismatch);
    case '?':
        if (name_char.code == 0) return failed(Outcome::mismatch);
        return {Outcome::consumed, pattern + 1, name_char.next};
    case '^': {
        // The pattern is checked before the name: «A^» is malformed even for «A».
        const CharStep excluded = next_char(pattern + 1);
        if (excluded.code == 0) return failed(Outcome::malformed);
        if (name_char.code == 0 || name_char.code == excluded.code) return failed(Outcome::mismatch);
        return {Outcome::consumed, excluded.next, name_char.next};
    }
    case '[': {
        // Here the name is checked first: «[» against the empty name is no error.
        if (name_char.code == 0) return failed(Outcome::mismatch);
        const SetResult set = match_set(pattern + 1, name_char.code);
        if (set.outcome != Outcome::consumed) return failed(set.outcome);
        return {Outcome::consumed, set.behind, name_char.next};
    }
    default:
        if (name_char.code != byte) return failed(Outcome::mismatch);
        return {Outcome::consumed, pattern + 1, name_char.next};
    }
}

}  // namespace

MatchResult match_wildcard(const char* pattern, const char* name) {
    const char* star_rest = nullptr;  // the pattern behind the last "*" met
    const char* star_name = nullptr;  // where that star's current attempt started
    for (;;) {
        if (*pattern == '*') {
            star_rest = ++pattern;
            star_name = name;
            continue;
        }
        const Element element = match_element(pattern, name);
        switch (element.outcome) {
        case Outcome::consumed:
            pattern = element.pattern;
            name = element.name;
            continue;
        case Outcome::whole_match:
            return MatchResult::match;
        case Outcome::malformed:
            return MatchResult::pattern_error;
        case Outcome::mismatch:
            break;
        }
        // Let the last star take one more character; when it has already
        // tried the empty rest of the name, nothing can match.
        if (star_rest == nullptr) return MatchResult::no_match;
        const CharStep taken = next_char(star_name);
        if (taken.code == 0) return MatchResult::no_match;
        star_name = taken.next;
        pattern = star_rest;
        name = star_name;
    }
}
