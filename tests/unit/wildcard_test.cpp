// The wildcard matcher: the documented cases, a cross-check against a plain
// recursive matcher on random inputs, and patterns that would make a plain
// backtracking matcher run for hours.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/wildcard.h"
#include "shown.h"

namespace {

// Code page 932 characters, written as bytes. A literal that follows one of
// these and starts with a hex digit must be a separate literal ("\x82\xa9" "C").
#define ZO "\x83\x5d"    // its second byte is "]"
#define KA "\x82\xa9"
#define KATA_A "\x83\x41"
#define HIRA_A "\x82\xa0"
#define N "\x82\xf1"
#define KAN "\x8a\xbf"
#define JI "\x8e\x9a"

constexpr MatchResult match = MatchResult::match;
constexpr MatchResult no_match = MatchResult::no_match;
constexpr MatchResult pattern_error = MatchResult::pattern_error;

const char* result_name(MatchResult r) {
    switch (r) {
    case MatchResult::match: return "match";
    case MatchResult::no_match: return "no_match";
    case MatchResult::pattern_error: return "pattern_error";
    }
    return "?";
}

// A pattern or name in quotes.
std::string quoted(const std::string& s) {
    // Appended piece by piece: gcc 12 takes "..." + std::string&& for an
    // overlapping copy (-Wrestrict).
    std::string out = "\"";
    out += shown(s);
    out += '"';
    return out;
}

struct MatchCase {
    const char* pattern;
    const char* name;
    MatchResult expected;
};

const MatchCase documented_cases[] = {
    {"ABC", "ABC", match},
    {"ABC", "ABD", no_match},
    {"AB", "ABC", no_match},
    {"ABC", "AB", no_match},
    {"abc", "ABC", no_match},
    {"*", "", match},
    {"*", "README", match},
    {"*.*", "README", no_match},
    {"*.*", "ABC.TXT", match},
    {"*.C", "A.B.C", match},
    {"A*B*C", "AXXBYYC", match},
    {"A*B*C", "AXXBYYCD", no_match},
    {"*A", "BA", match},
    {"*A", "AB", no_match},
    {"**", "ABC", match},
    {"?", "", no_match},
    {"??", "A", no_match},
    {"?", KAN, match},
    {"??", KAN, no_match},
    {"A?C", "A" KAN "C", match},
    {KAN "?", KAN JI, match},
    {"[ABC]", "B", match},
    {"[A-C]", "D", no_match},
    {"[^A-C]", "D", match},
    {"[^A-C]", "B", no_match},
    {"[]A]", "]", match},
    {"[-A]", "-", match},
    {"[A-]", "-", no_match},
    {"[A-]", "A", match},
    {"[A-C-E]", "D", match},
    {"[C-A]", "B", no_match},
    {"[^]]", "A", match},
    {"[^]]", "]", no_match},
    {"[A^]", "^", match},
    {"[*?[]", "?", match},
    {"[" HIRA_A "-" N "]", KA, match},
    {"[" HIRA_A "-" N "]", KATA_A, no_match},
    {"[" ZO "]", ZO, match},
    {"[" ZO "]", "]", no_match},
    {"A[BC]D", "ABD", match},
    {"*.[CH]", "X.H", match},
    {"*.[CH]", "X.HH", no_match},
    {"^A", "B", match},
    {"^A", "A", no_match},
    {"^A", KAN, match},
    {"AB^C", "AB", no_match},
    {"A^", "AB", pattern_error},
    {"[AB", "A", pattern_error},
    {"[AB", "X", pattern_error},
    {"[", "A", pattern_error},
    {"X[AB", "Y", no_match},
    {"*[A", "AB", pattern_error},
    // A lead byte at the end of the pattern is malformed; at the end of the
    // name it ends the name.
    {"A\x88", "A", pattern_error},
    {"A", "A\x88", match},
};

TEST(MatchWildcard, DocumentedCases) {
    for (const MatchCase& c : documented_cases) {
        EXPECT_EQ(result_name(match_wildcard(c.pattern, c.name)), result_name(c.expected))
            << "pattern " << quoted(c.pattern) << ", name " << quoted(c.name);
    }
}

// Cases where the order of the attempts decides between an error and a
// plain mismatch, and where second bytes look like special characters.
const MatchCase boundary_cases[] = {
    {"[", "", no_match},             // the name is looked at before the set
    {"A^", "A", pattern_error},      // the pattern is looked at before the name
    {"[^AB", "A", no_match},         // a negated set fails before its end is sought
    {"[^AB", "X", pattern_error},
    {"*[^AB", "AX", pattern_error},  // the first attempt, at "A", is a mismatch
    {"*B[^A", "BABX", pattern_error},
    {"[A-", "B", pattern_error},
    {"[A]-", "A-", match},
    {"[A-]]", "A]", match},          // "-]" closes the set; the second "]" is literal
    {"[" ZO "-" ZO "]", ZO, match},
    {"^" ZO, "]", match},
    {"^" ZO, ZO, no_match},
    {"^", "", pattern_error},
    {"^\x88", "A", pattern_error},
    {"[\x88", "A", pattern_error},
    {"*" KAN, "A" KAN, match},       // a star skips a double-byte character as one
    {"?" JI, KAN JI, match},
    {"\x8a?", KAN, no_match},        // the lead byte and "?" form one character
    {"\x8a?", "\x8a?", match},
    {"\x8a", "", pattern_error},
    {"*\x88", "ABC", pattern_error},
    {"A", "A\x88" "B", no_match},    // a lead byte inside a name is not its end
    {"??", "A\x88" "B", match},
};

TEST(MatchWildcard, AttemptOrderAndDoubleByteBoundaries) {
    for (const MatchCase& c : boundary_cases) {
        EXPECT_EQ(result_name(match_wildcard(c.pattern, c.name)), result_name(c.expected))
            << "pattern " << quoted(c.pattern) << ", name " << quoted(c.name);
    }
}

TEST(NextChar, SingleDoubleAndBrokenCharacters) {
    const char* text = "A" KAN "\xa0";
    CharStep c = next_char(text);
    EXPECT_EQ(c.code, 'A');
    EXPECT_EQ(c.next, text + 1);
    c = next_char(c.next);
    EXPECT_EQ(c.code, 0x8ABF);
    EXPECT_EQ(c.next, text + 3);
    c = next_char(c.next);
    EXPECT_EQ(c.code, 0xA0);  // a half-width katakana is a single byte
    c = next_char(c.next);
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.next, text + 4);

    const char* broken = "\x88";
    EXPECT_EQ(next_char(broken).code, 0);
}

// The recursive definition, followed word for word: each "*" tries the rest
// of the pattern at every later name position. Exponential, but plainly right
// and fast enough for short inputs.
struct Char {
    unsigned code;
    const char* next;
};

Char decode(const char* s) {
    unsigned char b = static_cast<unsigned char>(s[0]);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead) return {b, b ? s + 1 : s};
    if (s[1] == 0) return {0, s + 1};
    return {b * 256u + static_cast<unsigned char>(s[1]), s + 2};
}

MatchResult reference(const char* p, const char* n) {
    for (;;) {
        unsigned char b = static_cast<unsigned char>(*p);
        Char name_char = decode(n);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (p[1] == 0) return pattern_error;
            Char want = decode(p);
            if (name_char.code != want.code) return no_match;
            p = want.next;
            n = name_char.next;
        } else if (b == '*') {
            const char* rest = p + 1;
            for (const char* at = n;; at = decode(at).next) {
                MatchResult r = reference(rest, at);
                if (r != no_match) return r;
                if (decode(at).code == 0) return no_match;
            }
        } else if (b == '?') {
            if (name_char.code == 0) return no_match;
            p++;
            n = name_char.next;
        } else if (b == '^') {
            Char excluded = decode(p + 1);
            if (excluded.code == 0) return pattern_error;
            if (name_char.code == 0 || name_char.code == excluded.code) return no_match;
            p = excluded.next;
            n = name_char.next;
        } else if (b == '[') {
            if (name_char.code == 0) return no_match;
            unsigned candidate = name_char.code;
            Char c = decode(p + 1);
            bool negated = c.code == '^';
            if (negated) c = decode(c.next);
            if (c.code == 0) return pattern_error;
            bool found = c.code == candidate;
            unsigned before = c.code;
            const char* at = c.next;
            bool closed = false;
            while (!found && !closed) {
                c = decode(at);
                if (c.code == 0) return pattern_error;
                at = c.next;
                if (c.code == ']') {
                    closed = true;
                } else if (c.code == '-') {
                    Char b2 = decode(at);
                    if (b2.code == 0) return pattern_error;
                    if (b2.code == ']') {
                        at = b2.next;
                        closed = true;
                    } else {
                        at = b2.next;
                        found = before <= candidate && candidate <= b2.code;
                        before = b2.code;
                    }
                } else {
                    found = c.code == candidate;
                    before = c.code;
                }
            }
            if (found && negated) return no_match;
            if (!found && !negated) return no_match;
            while (found) {
                c = decode(at);
                if (c.code == 0) return pattern_error;
                at = c.next;
                if (c.code == ']') break;
            }
            p = at;
            n = name_char.next;
        } else {
            if (b == 0) return name_char.code == 0 ? match : no_match;
            if (name_char.code != b) return no_match;
            p++;
            n = name_char.next;
        }
    }
}

TEST(MatchWildcard, ReferenceAgreesWithDocumentedCases) {
    for (const MatchCase& c : documented_cases) {
        EXPECT_EQ(result_name(reference(c.pattern, c.name)), result_name(c.expected))
            << "pattern " << quoted(c.pattern) << ", name " << quoted(c.name);
    }
    for (const MatchCase& c : boundary_cases) {
        EXPECT_EQ(result_name(reference(c.pattern, c.name)), result_name(c.expected))
            << "pattern " << quoted(c.pattern) << ", name " << quoted(c.name);
    }
}

std::string random_text(std::mt19937& random, const std::vector<std::string>& alphabet, unsigned max_length) {
    std::string s;
    unsigned length = random() % (max_length + 1);
    for (unsigned i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
    return s;
}

TEST(MatchWildcard, AgreesWithTheRecursiveDefinitionOnRandomInputs) {
    // A lone lead byte joins whatever follows it, or breaks the end.
    const std::vector<std::string> pattern_alphabet = {"*", "*", "?", "[", "]", "-", "^",
                                                       "A", "B", "A", KAN, ZO, "\x88"};
    const std::vector<std::string> name_alphabet = {"A", "B", "]", "-", "^", KAN, ZO, "\x88"};
    std::mt19937 random(20240611);
    unsigned seen[3] = {};
    for (int i = 0; i < 300000; ++i) {
        std::string pattern = random_text(random, pattern_alphabet, 9);
        std::string name = random_text(random, name_alphabet, 6);
        MatchResult expected = reference(pattern.c_str(), name.c_str());
        MatchResult actual = match_wildcard(pattern.c_str(), name.c_str());
        ASSERT_EQ(result_name(actual), result_name(expected))
            << "pattern " << quoted(pattern) << ", name " << quoted(name);
        seen[-static_cast<int>(expected)]++;
    }
    // The inputs reach all three results often enough to mean something.
    EXPECT_GT(seen[0], 5000u);
    EXPECT_GT(seen[1], 5000u);
    EXPECT_GT(seen[2], 5000u);
}

// Inputs on which trying every split would take far longer than a test run:
// they only have to finish.
TEST(MatchWildcard, ManyStarsFinish) {
    const std::string stars(120, '*');
    EXPECT_EQ(match_wildcard((stars + "X").c_str(), "ABCDEFGH.TXT"), no_match);
    EXPECT_EQ(match_wildcard((stars + "T").c_str(), "ABCDEFGH.TXT"), match);
    EXPECT_EQ(match_wildcard((stars + "[A").c_str(), "ABCDEFGH.TXT"), pattern_error);

    std::string star_a_pattern;
    for (int i = 0; i < 30; ++i) star_a_pattern += "*A";
    const std::string a_name(60, 'A');
    EXPECT_EQ(match_wildcard((star_a_pattern + "*B").c_str(), a_name.c_str()), no_match);
    EXPECT_EQ(match_wildcard((star_a_pattern + "*B").c_str(), (a_name + "B").c_str()), match);

    std::string star_kan_pattern;
    for (int i = 0; i < 30; ++i) star_kan_pattern += "*" KAN;
    std::string kan_name;
    for (int i = 0; i < 40; ++i) kan_name += KAN;
    EXPECT_EQ(match_wildcard((star_kan_pattern + "?" JI).c_str(), kan_name.c_str()), no_match);
}

}  // namespace
