// Reading option numbers and writing 32-bit numbers with widths and flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/number.h"

namespace {

// A text for parse_decimal and what it must give. The value is unsigned, so a minus sign yields
// the two's complement: -123 is expected as 4294967296 - 123 = 4294967173.
struct ParseCase {
    const char* text;
    uint32_t value;
    size_t stop;  // bytes read
};

// At most one sign is taken, then digits up to the first other character. A lone sign counts as
// read, so "--5" gives 0 after one byte, while a leading blank stops the reading at once. Numbers
// that are too large wrap at 2^32 without an error: 99999999999 - 23 * 4294967296 = 1215752191.
TEST(Number, ParseDecimal) {
    const ParseCase cases[] = {
        {"123", 123, 3},
        {"007", 7, 3},
        {"-123", 4294967173u, 4},
        {"+7x", 7, 2},
        {"-", 0, 1},
        {"+", 0, 1},
        {"", 0, 0},
        {"abc", 0, 0},
        {" 5", 0, 0},
        {"--5", 0, 1},
        {"+-5", 0, 1},
        {"4294967295", 4294967295u, 10},
        {"4294967296", 0, 10},
        {"99999999999", 1215752191u, 11},
        {"-2147483648", 2147483648u, 11},
        {"12,3", 12, 2},
    };
    for (const ParseCase& c : cases) {
        ParsedNumber n = parse_decimal(c.text);
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(n.end, c.text + c.stop) << '"' << c.text << '"';
    }
}

struct TenCase {
    uint32_t value;
    const char* digits;
};

TEST(Number, TenDigits) {
    const TenCase cases[] = {
        {0, "0000000000"},          {65535, "0000065535"},      {65536, "0000065536"},
        {65537, "0000065537"},      {99999, "0000099999"},      {100000, "0000100000"},
        {100001, "0000100001"},     {199999, "0000199999"},     {2147483648u, "2147483648"},
        {4294899999u, "4294899999"}, {4294967295u, "4294967295"},
    };
    for (const TenCase& c : cases) {
        char out[12];
        // The fill makes a digit that was not written show as an X. The returned end must point at
        // the terminating NUL, not behind it.
        memset(out, 'X', sizeof out);
        char* end = ten_digits(c.value, out);
        EXPECT_STREQ(out, c.digits) << c.value;
        EXPECT_EQ(end, out + 10) << c.value;
    }
}

// The halves meet at 100000 and the halving sets the lowest bit aside:
// compare with plain decimal across the whole range, on odd and even values
// and on both sides of multiples of 100000.
TEST(Number, TenDigitsAcrossTheSplit) {
    // The counter has 64 bits so that the loop can end: a 32-bit one would wrap and never exceed
    // 0xFFFFFFFF. The step of 699937 is odd, so base alternates between even and odd.
    for (uint64_t wide = 0; wide <= 0xFFFFFFFFu; wide += 99991u * 7u) {
        const uint32_t base = static_cast<uint32_t>(wide);
        // For base 699937 these are 699937, 699938, 600000 and 599999. For base 0 the last one
        // wraps to 4294967295, which brings in the top of the range.
        for (uint32_t v : {base, base + 1, base - base % 100000u, base - base % 100000u - 1}) {
            char out[11];
            ten_digits(v, out);
            char expected[11];
            uint32_t rest = v;
            for (int i = 9; i >= 0; --i) {
                expected[i] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            expected[10] = 0;
            ASSERT_STREQ(out, expected) << v;
        }
    }
}

struct FormatCase {
    uint32_t value;
    uint8_t flags;
    uint8_t min_width;
    uint8_t max_width;
    const char* text;
};

// A max_width of 0 sets no limit; otherwise leading digits are dropped, so 1000 in 3 places gives
// "000", and a larger min_width is cut down to it. A sign takes one of the places, as in -12345 in
// 3 giving "-45", but one digit always stays: -5 in 1 place is still "-5". Zero gets no plus, and
// fmt_left overrides fmt_zero_fill.
TEST(Number, FormatNumber) {
    const FormatCase cases[] = {
        {7, fmt_none, 5, 0, "    7"},
        {123456, fmt_none, 5, 0, "123456"},
        {1, fmt_none, 5, 5, "    1"},
        {1000, fmt_none, 3, 3, "000"},
        {100000, fmt_none, 5, 5, "00000"},
        {12345, fmt_none, 8, 3, "345"},
        {12345, fmt_none, 16, 16, "           12345"},
        {0, fmt_none, 0, 0, "0"},
        {42, fmt_none, 0, 0, "42"},
        {4294967295u, fmt_none, 0, 0, "4294967295"},
        {4294967295u, fmt_signed, 0, 0, "-1"},
        {42, fmt_zero_fill, 5, 0, "00042"},
        {42, fmt_left, 5, 0, "42   "},
        {42, fmt_left | fmt_zero_fill, 5, 0, "42   "},
        {static_cast<uint32_t>(-42), fmt_signed, 5, 0, "  -42"},
        {static_cast<uint32_t>(-42), fmt_signed | fmt_zero_fill, 5, 0, "-0042"},
        {static_cast<uint32_t>(-42), fmt_signed | fmt_left, 5, 0, "-42  "},
        {static_cast<uint32_t>(-42), fmt_none, 0, 0, "4294967254"},
        {42, fmt_plus, 5, 0, "  +42"},
        {0, fmt_plus, 5, 0, "    0"},
        {99, fmt_plus | fmt_zero_fill, 6, 0, "+00099"},
        {42, fmt_signed | fmt_plus, 6, 4, " +42"},
        {static_cast<uint32_t>(-12345), fmt_signed, 3, 3, "-45"},
        {12345, fmt_plus, 3, 3, "+45"},
        {static_cast<uint32_t>(-5), fmt_signed, 1, 1, "-5"},
        {42, 0xF0, 5, 0, "   42"},
        // The most negative value is its own two's complement.
        {2147483648u, fmt_signed, 0, 0, "-2147483648"},
    };
    for (const FormatCase& c : cases) {
        char out[300];
        memset(out, 'X', sizeof out);
        char* end = format_number(c.value, c.flags, c.min_width, c.max_width, out);
        // The casts to int matter for the message: a uint8_t would be streamed as a character.
        EXPECT_EQ(std::string(out), c.text)
            << c.value << " flags " << int(c.flags) << " widths " << int(c.min_width) << ","
            << int(c.max_width);
        EXPECT_EQ(end, out + strlen(c.text));
    }
}

TEST(Number, FormatNumberWidestField) {
    char out[300];
    // 255 is the largest width a uint8_t can ask for: 245 blanks and ten digits, plus the NUL
    // behind them.
    char* end = format_number(4294967295u, fmt_none, 255, 0, out);
    EXPECT_EQ(std::string(out), std::string(245, ' ') + "4294967295");
    EXPECT_EQ(end, out + 255);
}

}  // namespace
