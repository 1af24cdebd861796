// The DOS naming rules every host shares: upper-casing, the short-name test,
// aliases and the pattern fields of the DOS search.
#include <gtest/gtest.h>

#include <string>

#include "lib/dos/layer/names.h"
#include "lib/sjis.h"

namespace {

using namespace dos::layer;

Bytes bytes(const std::string& s) { return {s.data(), static_cast<uint32_t>(s.size())}; }
std::string text(Bytes b) { return std::string(b.data, b.size); }

std::string dos_upper(std::string name) {
    upper_case_name(name.data(), name.data(), name.size());
    return name;
}

TEST(DosNames, UpperCasingLeavesDoubleByteCharactersAlone) {
    struct Case {
        std::string name, upper;
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"Mixed_Case~1.c", "MIXED_CASE~1.C"},
        {"\x82\x61x.txt", "\x82\x61X.TXT"},  // the second byte of a double-byte character is no letter
        {"\x95\x5c" "a", "\x95\x5c" "A"},         // 表 then a: the second byte 0x5C is no separator either
        {"\xb1z", "\xb1Z"},                  // single-byte katakana stand alone
        {"a\x81", "A\x81"},                  // a lead byte at the end
        {"\xe0" "a\xfc" "a", "\xe0" "a\xfc" "a"},  // lead bytes up to 0xFC
        {"\xfd" "a", "\xfd" "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_upper(c.name), c.upper) << c.name;
}

TEST(DosNames, ShortNames) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"A", true},         {"EIGHTCHR.TXT", true},  {"NINECHARS", false}, {"A.FOUR", false},
        {"A.", false},       {".A", false},           {"A.B.C", false},     {"", false},
        {"a.txt", false},    {"!#$%&'()", true},      {"-@^_`{}~.A", true}, {"-@^_`{}~", true},
        {"A B", false},      {"A+B", false},          {"A[1]", false},      {"A;B", false},
        {"\x8a\xbf\x8e\x9a.C", true},                 // 漢字.C
        {"\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a", true},   // four double-byte characters, eight bytes
        {"A\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a", false},
        {"X.\x8a\xbf", true},                         // a double-byte character in the extension
        {"X.A\x8a\xbf", true},
        {"X.AB\x8a\xbf", false},
        {"\x81!", false},                             // a lead byte without its second byte
        {"\x81\x7f", false},
        {"\xa1\xdf", true},                           // katakana
        {"\x80", false},     {"\xa0", false},         {"\xfd", false},      {"\xfe", false},    {"\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_short_name(bytes(c.name)), c.valid) << c.name;
}

TEST(DosNames, Aliases) {
    struct Case {
        std::string name;
        uint32_t number;
        std::string alias;
    } cases[] = {
        {"ninechars.txt", 1, "NINECH~1.TXT"},
        {"name.text", 1, "NAME~1.TEX"},
        {"a.b.c", 1, "AB~1.C"},
        {"foo.", 1, "FOO~1"},
        {"my file.txt", 2, "MYFILE~2.TXT"},
        {"a+b[1].txt", 1, "A_B_1_~1.TXT"},
        {".profile", 1, "~1.PRO"},
        {"longname.txt", 10, "LONGN~10.TXT"},
        {"longname.txt", 100000, "L~100000.TXT"},
        {"a\x8a\xbf\x8e\x9a\x8a\xbf.txt", 1, "A\x8a\xbf\x8e\x9a~1.TXT"},  // no half character
        {"\x8a\xbf\x8e\x9a\x8a\xbf.txt", 10, "\x8a\xbf\x8e\x9a~10.TXT"},
        {"x.ab\x8a\xbf", 1, "X~1.AB"},
        {"\x81!.txt", 1, "_!~1.TXT"},
        {"\xff.t\xa0t", 1, "_~1.T_T"},
    };
    for (const Case& c : cases) {
        const ShortName alias = numbered_alias(alias_parts(bytes(c.name)), c.number);
        EXPECT_EQ(text(alias.bytes()), c.alias) << c.name;
        EXPECT_TRUE(is_valid_short_name(alias.bytes())) << c.alias;
    }
}

TEST(DosNames, SearchPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true},   {"*.*", "A.C", true},      {"*", "A.C", false},  // "*" spreads over the stem only
        {"*.C", "A.C", true},      {"*.C", "A.CC", false},    {"?.*", "AB.C", false},
        {"?.*", "A", true},        {"???.C", "A.C", true},    {"A*.C", "ABC.C", true},
        {"A.*", "A", true},        {"A", "A.C", false},       {"*.?", "A", true},
        {"LONGFI~1.TXT", "LONGFI~1.TXT", true}, {"LONGFI~?.TXT", "LONGFI~2.TXT", true},
        {"A*B.C", "AXB.C", true},  // what follows "*" in a field is never looked at
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches_search_pattern(Bytes::of(c.pattern), Bytes::of(c.name)), c.matches) << c.pattern << " " << c.name;
    }
}

}  // namespace
