// The line filters on single lines, with double-byte characters on and off.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "converter/filters.h"
#include "lib/sjis.h"

namespace {

using namespace std::string_literals;  // "a\0b"s keeps its NUL bytes

// Named values for the `dbcs` flag, so that a table row shows its mode beside the line it feeds
// in.
constexpr bool on = true;
constexpr bool off = false;

// A line as the reader leaves it, given to the filters as they take it:
// its text, and its LF, if any, as the line end that follows. The text is
// followed by a guard byte that no filter may touch. A result is the text
// kept with the line end behind it again, but where the text ended at a NUL
// (these filters take the text to end there, and the line end with it).
struct Line {
    explicit Line(const std::string& line)
        : ended(!line.empty() && line.back() == '\n'), bytes(line.begin(), line.end() - (ended ? 1 : 0)) {
        nul_inside = std::find(bytes.begin(), bytes.end(), 0) != bytes.end();
        bytes.push_back(0xEE);
    }
    uint8_t* data() { return bytes.data(); }
    uint16_t length() const { return static_cast<uint16_t>(bytes.size() - 1); }
    // The `n` bytes at `from`, a place in the text, and the line end.
    std::string result(const uint8_t* from, uint16_t n, bool ended_at_nul = false) const {
        EXPECT_EQ(bytes.back(), 0xEE) << "written beyond the text";
        const bool keeps_end = ended && !(ended_at_nul && nul_inside);
        return std::string(from, from + n) + (keeps_end ? "\n" : "");
    }
    std::string text(uint16_t n) const { return result(bytes.data(), n); }
    bool ended;
    bool nul_inside;
    std::vector<uint8_t> bytes;
};

// The fault is the first one met from the left, so a row with two faults also fixes their order.
struct ValidateCase {
    std::string line;
    bool dbcs;
    LineFault fault;
};

TEST(ValidateLine, Table) {
    const ValidateCase cases[] = {
        {"abc\n", on, LineFault::none},
        {"a\0b\n"s, on, LineFault::nul_byte},
        {"a\0b\n"s, off, LineFault::nul_byte},
        {"a\x81\0b\n"s, on, LineFault::bad_second_byte},
        {"a\x81\n", on, LineFault::bad_second_byte},
        {"a\x81", on, LineFault::bad_second_byte},
        {"a\x81\x40\n", on, LineFault::none},
        {"a\x81\x7F\n", on, LineFault::bad_second_byte},
        {"a\x81\x7F\n", off, LineFault::none},
        {"\0\x81\x20"s, on, LineFault::nul_byte},
        {"\x81\x20\0"s, on, LineFault::bad_second_byte},
        {"\x81\x81\x40\n", on, LineFault::none},  // a lead byte as the second byte
        {"\xFC\xFC\xE0\x40\x9F\xFC\n", on, LineFault::none},
        {"\xA0\xDF\x80\xFD\xFF\n", on, LineFault::none},
        {"\x82\xA0\x82\n", on, LineFault::bad_second_byte},
        {"\x82\xA0\x82\n", off, LineFault::none},
        {"ab\n\0"s, on, LineFault::nul_byte},  // every counted byte is looked at
    };
    for (const ValidateCase& c : cases) {
        Line line(c.line);
        EXPECT_EQ(validate_line(line.data(), line.length(), c.dbcs), c.fault)
            << testing::PrintToString(c.line) << (c.dbcs ? " on" : " off");
        EXPECT_EQ(line.text(line.length()), c.line) << "the text was changed";
    }
}

TEST(ValidateLine, LooksOnlyAtTheCountedBytes) {
    // The pair 0x81 0x40 lies at offsets 2 and 3. A count of 3 cuts it in half, which is a fault
    // although the missing byte follows in memory; a count of 4 takes it whole.
    Line line("ab\x81"s + "\x40");
    EXPECT_EQ(validate_line(line.data(), 0, on), LineFault::none);
    EXPECT_EQ(validate_line(line.data(), 3, on), LineFault::bad_second_byte);
    EXPECT_EQ(validate_line(line.data(), 4, on), LineFault::none);
}

// Shared by the strip and the trim tables, whose filters take no argument besides the line and
// `dbcs`.
struct EditCase {
    std::string line;
    bool dbcs;
    std::string result;
};

void expect_strip(const EditCase& c) {
    Line line(c.line);
    uint16_t n = strip_control_codes(line.data(), line.length(), line.ended, c.dbcs);
    EXPECT_EQ(line.text(n), c.result) << testing::PrintToString(c.line) << (c.dbcs ? " on" : " off");
}

TEST(StripControlCodes, Table) {
    // Literals are split after some escapes because a hex escape takes every hex digit that
    // follows: "\x01b" would be one character. The rows fix what a broken pair loses: 0x81 0x20
    // goes whole, 0x81 before LF loses only the 0x81, and a lead byte at the very end stays.
    const EditCase cases[] = {
        {"a\x01" "b\tc\x1B" "d\x07" "e\x0C" "f\x7Fg\n", on, "ab\tc\x1B" "d\x07" "e\x0C" "fg\n"},
        {"a\0b\n"s, on, "ab\n"},
        {"a\0b\n"s, off, "ab\n"},
        {"a\x81\x20" "b\n", on, "ab\n"},
        {"a\x81\x20" "b\n", off, "a\x81\x20" "b\n"},
        {"\x82\xA0\xE0\x7Fz\n", on, "\x82\xA0z\n"},
        {"\xFD\x80\xA0x\n", on, "\xFD\x80\xA0x\n"},
        {"a\x81\tb\n", on, "ab\n"},
        {"a\x81\n", on, "a\n"},
        {"a\x81", on, "a\x81"},
        {"\x81\x0D\n", on, "\n"},  // a kept control code still breaks a character
        {"x\x81\0y\n"s, on, "xy\n"},
        {"\r\x1A\x1F\x0B\x08\x7F\n", on, "\r\n"},
        {"\x82\x7F\n", off, "\x82\n"},
        {"\x81\x81\x40\n", on, "\x81\x81\x40\n"},  // 0x81 pairs with 0x81; 0x40 stands alone
        {"", on, ""},
    };
    for (const EditCase& c : cases) expect_strip(c);
}

TEST(StripControlCodes, WorksOnTheCountedBytesOnly) {
    // The converter strips a line that holds NUL bytes; a NUL is data here.
    Line line("\0\0a\0"s);
    uint16_t n = strip_control_codes(line.data(), 3, false, on);
    EXPECT_EQ(line.text(n), "a");
}

// `count` is in bytes, but with `dbcs` on a character that is cut by it goes whole.
struct DeleteCase {
    std::string line;
    uint16_t count;
    bool dbcs;
    std::string result;
};

TEST(DeleteLeadingBytes, Table) {
    const std::string two_characters = "\x82\xA0\x82\xA2xyz\n";
    const DeleteCase cases[] = {
        {"abcdef\n", 2, on, "cdef\n"},
        {"abcdef\n", 2, off, "cdef\n"},
        {two_characters, 1, on, "\x82\xA2xyz\n"},
        {two_characters, 2, on, "\x82\xA2xyz\n"},
        {two_characters, 3, on, "xyz\n"},
        {two_characters, 3, off, "\xA2xyz\n"},
        {"ab\n", 5, on, "\n"},
        {"a\x81\n", 2, on, "\n"},
        {"a\x81\n", 1, on, "\x81\n"},
        {"a\x81", 5, on, ""},
        {"\x81\x20" "ab\n", 1, on, "ab\n"},  // a broken character is one unit too
        {"\x81\x20" "ab\n", 1, off, "\x20" "ab\n"},
        {"abc", 1, on, "bc"},
        {"ab\0cd\n"s, 1, on, "b"},  // the text ends at its first NUL
        {"abc\n", 0, on, "abc\n"},
        {"abc\n", 65535, on, "\n"},
        {"abc", 65535, off, ""},
    };
    for (const DeleteCase& c : cases) {
        Line line(c.line);
        const Deleted d = delete_leading_bytes(line.data(), line.length(), c.count, c.dbcs);
        EXPECT_EQ(line.result(d.text, d.length, true), c.result)
            << testing::PrintToString(c.line) << " count " << c.count << (c.dbcs ? " on" : " off");
    }
}

struct CaseCase {
    std::string line;
    bool to_upper;
    bool dbcs;
    std::string result;
};

TEST(ChangeCase, Table) {
    const std::string every_ascii = [] {
        std::string s;
        for (int b = 1; b < 0x80; ++b) s += static_cast<char>(b);
        return s;
    }();
    std::string every_ascii_upper = every_ascii;
    std::string every_ascii_lower = every_ascii;
    for (char& c : every_ascii_upper) if (c >= 'a' && c <= 'z') c -= 0x20;
    for (char& c : every_ascii_lower) if (c >= 'A' && c <= 'Z') c += 0x20;

    const CaseCase cases[] = {
        {"\x82\x61" "Ab\n", true, on, "\x82\x61" "AB\n"},
        {"\x82\x61" "Ab\n", true, off, "\x82\x41" "AB\n"},
        {"Hello World\n", false, on, "hello world\n"},
        {"\x82\x41" "aB\n", false, on, "\x82\x41" "ab\n"},
        {"\x82\x41" "aB\n", false, off, "\x82\x61" "ab\n"},
        {every_ascii, true, on, every_ascii_upper},
        {every_ascii, false, on, every_ascii_lower},
        {"\xB1\xDF\x80\xFDz\n", true, on, "\xB1\xDF\x80\xFDZ\n"},  // lone high bytes are no letters
        {"\x81\n" "a", true, on, "\x81\n" "A"},    // a lead byte takes whatever follows
        {"z\x81", true, on, "Z\x81"},
        {"ab\0cd\n"s, true, on, "AB"},  // the text ends at its first NUL
        {"abcdefghijklmnopq\0rs\n"s, true, on, "ABCDEFGHIJKLMNOPQ"},
    };
    for (const CaseCase& c : cases) {
        Line line(c.line);
        uint16_t n = change_case(line.data(), line.length(), c.to_upper, c.dbcs);
        EXPECT_EQ(line.result(line.data(), n, true), c.result) << testing::PrintToString(c.line)
                                          << (c.to_upper ? " upper" : " lower") << (c.dbcs ? " on" : " off");
    }
}

TEST(TrimLineEnd, Table) {
    const EditCase cases[] = {
        {"abc   \n", on, "abc\n"},
        {"abc   \n", off, "abc\n"},
        {"abc \x0C \n", on, "abc\x0C\n"},
        {"abc \x0C \n", off, "abc\n"},
        {"abc\x81\x40\n", on, "abc\n"},
        {"abc\x81\x40\n", off, "abc\x81\x40\n"},
        {"abc\x7F\x80\xFD\n", on, "abc\n"},
        {"abc\x7F\x80\xFD\n", off, "abc\x7F\x80\xFD\n"},
        {"abc\x0C\x0C\x0C\n", on, "abc\x0C\n"},
        {"abc\x0C\x0C", on, "abc\x0C\x0C"},
        {"abc\x0C\x0C", off, "abc"},
        {"   \n", on, "\n"},
        {"   \n", off, "\n"},
        {"abc\x81\x20\n", on, "abc\n"},
        {"abc\x81\n", on, "abc\n"},
        {"abc\x81", on, "abc"},
        {"a\x0C" "b \n", on, "a\x0C" "b\n"},
        {"ab\x80" "c \n", on, "ab\x80" "c\n"},
        {"x\xA0 \n", on, "x\xA0\n"},
        {"abc \t", off, "abc"},
        {"abc \t", on, "abc"},
        {"\xFE\xFF\x81\x40\xFC\n", on, "\n"},
        {"a\x81\x0C\n", on, "a\n"},           // the FF belongs to a broken character
        {"a \x81\x40 \x82\xA0\n", on, "a \x81\x40 \x82\xA0\n"},  // only the tail goes
        // The walk from the start decides which 0x81 0x40 is an ideographic space.
        {"\x81\x81\x40\n", on, "\x81\x81\x40\n"},
        {"a\x81\x81\x81\x40\n", on, "a\x81\x81\n"},
        {"\x0C\n\x0C\n", on, "\x0C\n"},
        {"x\n", on, "x\n"},
        {"ab \0cd\n"s, on, "ab"},  // the text ends at its first NUL
        {"ab \0cd\n"s, off, "ab"},
        {"", on, ""},
        {"", off, ""},
    };
    for (const EditCase& c : cases) {
        Line line(c.line);
        uint16_t n = trim_line_end(line.data(), line.length(), line.ended, c.dbcs);
        EXPECT_EQ(line.result(line.data(), n, true), c.result)
            << testing::PrintToString(c.line) << (c.dbcs ? " on" : " off");
    }
}

// The routines look at several bytes at once and trim from the end; on random
// lines rich in lead bytes, trail bytes, control codes and blanks they must
// agree with a plain walk from the start, byte by byte.
namespace walk {

// The parameter type turns a char of the string, which can be negative, into 0 to 255 before the
// byte is classified.
bool lead(uint8_t b) { return is_sjis_lead(b); }
bool trail(uint8_t b) { return is_sjis_trail(b); }

// The reference for `dbcs` on. It stops at the first fault, and a valid pair is stepped over
// whole, so its second byte is never taken for a lead byte.
LineFault validate(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        uint8_t b = s[i];
        if (b == 0) return LineFault::nul_byte;
        if (lead(b)) {
            if (i + 1 == s.size() || !trail(s[i + 1])) return LineFault::bad_second_byte;
            ++i;
        }
    }
    return LineFault::none;
}

std::string strip(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint8_t b = s[i];
        if (b < 0x20 || b == 0x7F) {
            // The control codes that stay are BEL, TAB, LF, FF, CR and ESC; the others and 0x7F
            // are dropped.
            if (b == 0x07 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x1B) out += s[i];
        } else if (lead(b) && i + 1 < s.size()) {
            uint8_t next = s[i + 1];
            if (trail(next)) {
                out += s.substr(i, 2);
                ++i;
            } else if (next != 0x0A) {
                ++i;
            }
        } else {
            // A lead byte with nothing after it also ends up here and is kept.
            out += s[i];
        }
    }
    return out;
}

// `text_end` is the offset behind the last unit that counts as text, and `kept_ends` holds the
// line ends and form feeds met since then. Everything else behind `text_end` is dropped.
std::string trim(const std::string& s) {
    size_t text_end = 0;
    std::string kept_ends;
    for (size_t i = 0; i < s.size();) {
        uint8_t b = s[i];
        bool text;
        size_t unit = 1;
        // A lead byte before LF stays a unit of its own, so that the LF is still seen as a line
        // end.
        if (lead(b) && i + 1 < s.size() && s[i + 1] != '\n') {
            unit = 2;
            // A broken pair and the ideographic space 0x81 0x40 are both no text, so either can be
            // trimmed from the tail.
            text = trail(s[i + 1]) && !(b == 0x81 && uint8_t(s[i + 1]) == 0x40);
        } else {
            text = !lead(b) && ((b > 0x20 && b < 0x7F) || (b >= 0xA0 && b <= 0xDF));
        }
        i += unit;
        if (text) {
            text_end = i;
            // Ends met before this unit now lie inside the text and come back with the prefix;
            // keeping them here would write them twice.
            kept_ends.clear();
        } else if (unit == 1 && (b == '\n' || b == '\f')) {
            // The first end stays and the second place is overwritten by each later one. FF FF FF
            // LF runs through "\f", "\f\f", "\f\f" to "\f\n".
            if (kept_ends.size() < 2) kept_ends += s[i - 1];
            else kept_ends[1] = s[i - 1];
        }
    }
    return s.substr(0, text_end) + kept_ends;
}

}  // namespace walk

// Gives 0 to 23 random bytes, and in half the cases an LF behind them. LF is in the alphabet too,
// so it can also turn up inside the line.
std::string random_line(std::mt19937& rng, bool with_nul) {
    // The blank and 0x81 are listed twice to be drawn twice as often, which makes trimmed tails
    // and chains of lead bytes more frequent.
    static const uint8_t alphabet[] = {0x00, 0x01, 0x07, 0x09, 0x0A, 0x0C, 0x0D, 0x1B, 0x1F, 0x20,
                                       0x20, 'a', 'Z', '@', 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x81,
                                       0x82, 0x9F, 0xA0, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
    std::string s(rng() % 24, ' ');
    for (char& c : s) {
        // Draws again until the byte is not NUL when NULs are unwanted.
        do c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
        while (!with_nul && c == 0);
    }
    if (rng() % 2) s += '\n';
    return s;
}

TEST(Filters, AgreeWithAPlainWalkFromTheStart) {
    std::mt19937 rng(1537);
    for (int round = 0; round < 20000; ++round) {
        const std::string with_nul = random_line(rng, true);
        Line checked(with_nul);
        ASSERT_EQ(validate_line(checked.data(), checked.length(), on), walk::validate(with_nul))
            << testing::PrintToString(with_nul);

        Line stripped(with_nul);
        uint16_t n = strip_control_codes(stripped.data(), stripped.length(), stripped.ended, on);
        ASSERT_EQ(stripped.text(n), walk::strip(with_nul)) << testing::PrintToString(with_nul);

        const std::string text = random_line(rng, false);
        Line trimmed(text);
        n = trim_line_end(trimmed.data(), trimmed.length(), trimmed.ended, on);
        ASSERT_EQ(trimmed.text(n), walk::trim(text)) << testing::PrintToString(text);
    }
}

}  // namespace
