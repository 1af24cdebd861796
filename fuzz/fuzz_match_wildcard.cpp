// match_wildcard against the recursive definition of a match, written out
// literally below (a "*" tries the rest of the pattern at every later name
// position, nearest first). The literal version takes time exponential in
// the number of "*", so it is only asked about short names and patterns
// with few stars; every input also runs against long names, where only the
// fuzzer's timeout judges the matcher.
//
// Input: pattern NUL name [NUL repetitions]
#include <algorithm>
#include <cstring>

#include "fuzz_check.h"
#include "lib/sjis.h"
#include "lib/wildcard.h"

namespace {

enum Result { match = 0, pattern_error = -1, no_match = -2 };

struct Char {
    uint16_t code;  // 0: the end of the string
    size_t next;
};

// A byte, or a lead byte and the byte after it; a lead byte right before the
// end ends the string.
Char char_at(const std::string& s, size_t i) {
    const auto at = [&](size_t k) { return k < s.size() ? static_cast<uint8_t>(s[k]) : uint8_t{0}; };
    const uint8_t b = at(i);
    if (!is_sjis_lead(b)) return {b, b == 0 ? i : i + 1};
    if (at(i + 1) == 0) return {0, i + 1};
    return {static_cast<uint16_t>(b << 8 | at(i + 1)), i + 2};
}

Result matches(const std::string& p, size_t pi, const std::string& n, size_t ni);

// A set starting behind its "[", for the name character `c` (which exists).
// Gives the result and, when the walk goes on, the pattern behind the "]".
Result set_matches(const std::string& p, size_t pi, uint16_t candidate, size_t& behind) {
    Char c = char_at(p, pi);
    bool negated = false;
    if (c.code == '^') {
        negated = true;
        c = char_at(p, c.next);
    }
    if (c.code == 0) return pattern_error;
    bool found = c.code == candidate;  // the first member is always ordinary
    uint16_t previous = c.code;
    size_t q = c.next;
    bool closed = false;
    while (!found && !closed) {
        c = char_at(p, q);
        if (c.code == 0) return pattern_error;
        q = c.next;
        if (c.code == ']') {
            closed = true;
        } else if (c.code == '-') {
            const Char end = char_at(p, q);
            if (end.code == 0) return pattern_error;
            q = end.next;
            if (end.code == ']') {
                closed = true;  // a "-" before the "]" is no member
            } else {
                found = previous <= candidate && candidate <= end.code;
                previous = end.code;
            }
        } else {
            previous = c.code;
            found = c.code == candidate;
        }
    }
    if (found) {
        if (negated) return no_match;
        for (;;) {  // the rest of the set up to its "]"
            c = char_at(p, q);
            if (c.code == 0) return pattern_error;
            q = c.next;
            if (c.code == ']') break;
        }
        behind = q;
        return match;
    }
    if (!negated) return no_match;
    behind = q;
    return match;
}

Result matches(const std::string& p, size_t pi, const std::string& n, size_t ni) {
    const uint8_t b = pi < p.size() ? static_cast<uint8_t>(p[pi]) : 0;
    const Char name_char = char_at(n, ni);
    if (is_sjis_lead(b)) {
        if (pi + 1 >= p.size() || p[pi + 1] == 0) return pattern_error;
        const Char wanted = char_at(p, pi);
        if (name_char.code != wanted.code) return no_match;
        return matches(p, wanted.next, n, name_char.next);
    }
    switch (b) {
    case '*':
        for (size_t from = ni;;) {
            const Result r = matches(p, pi + 1, n, from);
            if (r != no_match) return r;
            const Char skipped = char_at(n, from);
            if (skipped.code == 0) return no_match;
            from = skipped.next;
        }
    case '?':
        if (name_char.code == 0) return no_match;
        return matches(p, pi + 1, n, name_char.next);
    case '^': {
        const Char excluded = char_at(p, pi + 1);
        if (excluded.code == 0) return pattern_error;
        if (name_char.code == 0 || name_char.code == excluded.code) return no_match;
        return matches(p, excluded.next, n, name_char.next);
    }
    case '[': {
        if (name_char.code == 0) return no_match;
        size_t behind = 0;
        const Result r = set_matches(p, pi + 1, name_char.code, behind);
        if (r != match) return r;
        return matches(p, behind, n, name_char.next);
    }
    case 0:
        return name_char.code == 0 ? match : no_match;
    default:
        if (name_char.code != b) return no_match;
        return matches(p, pi + 1, n, name_char.next);
    }
}

const char* name_of(int r) {
    return r == match ? "match" : r == pattern_error ? "pattern_error" : r == no_match ? "no_match" : "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string pattern = in.until_nul(4096);
    const std::string name = in.until_nul(4096);
    const unsigned repetitions = in.byte();

    const int got = static_cast<int>(match_wildcard(pattern.c_str(), name.c_str()));
    fuzz::check(got == match || got == pattern_error || got == no_match, "one of the three results");
    const size_t stars = std::count(pattern.begin(), pattern.end(), '*');
    if (name.size() <= 16 && pattern.size() <= 32 && stars <= 4) {
        const int expected = matches(pattern, 0, name, 0);
        fuzz::check(got == expected, "the result of the recursive definition",
                    "pattern " + fuzz::shown(pattern) + " name " + fuzz::shown(name) + ": got " + name_of(got) +
                        ", expected " + name_of(expected));
    }

    // Long names: time at most the pattern length times the name length.
    if (repetitions > 0 && pattern.size() <= 256) {
        std::string long_name;
        while (long_name.size() < 64u * repetitions) long_name += name.empty() ? std::string("A") : name;
        (void)match_wildcard(pattern.c_str(), long_name.c_str());
    }
    return 0;
}
