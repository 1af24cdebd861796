// Tab expansion and space compression on single lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "converter/tabs.h"

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }
std::string tabs(size_t n) { return std::string(n, '\t'); }

// The pointer goes into the string's own buffer, so it must not outlive the string. Given a
// literal, as in the bad-argument test, the temporary string lasts until the end of the full
// expression, which covers the call.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

// The converter's work buffer.
constexpr uint16_t work_size = 6152;

// The text is filled in even when ok is false, so a case can check which part of a cut expansion
// was stored.
struct Expansion {
    bool ok;
    std::string text;  // up to the NUL
};

// Serves only arguments that expand_tabs accepts: a refused call stores no NUL, and the check for
// one would fail. The tests of bad arguments therefore call expand_tabs directly. The source must
// be shorter than 65536 bytes, since its size is cast to 16 bits.
Expansion expand(const std::string& source, uint16_t width, uint16_t capacity = work_size) {
    // One byte more than the capacity is allocated as a sentinel, so a write just past the end
    // shows up without leaving the vector. The fill is not zero, so the NUL found below must have
    // been stored by the call.
    std::vector<uint8_t> destination(capacity + 1, 0xEE);
    // A starting value that no case reaches makes a length that was never set fail the comparison
    // below.
    uint16_t length = 0xFFFF;
    bool ok = expand_tabs(bytes(source), static_cast<uint16_t>(source.size()), width, destination.data(), capacity, length);
    auto nul = std::find(destination.begin(), destination.end(), 0);
    EXPECT_NE(nul, destination.end()) << "no NUL in the destination";
    EXPECT_EQ(length, nul - destination.begin()) << "the length given is not that of the text stored";
    EXPECT_EQ(destination[capacity], 0xEE) << "written beyond the capacity";
    return {ok, std::string(destination.begin(), nul)};
}

// Behind the text's NUL stand spaces that a compression going on past the
// NUL would change, inside quotes or outside.
std::string compress(const std::string& text, uint16_t width, uint16_t threshold, uint16_t quoted) {
    // Eight spaces in a row reach a stop at any width up to 8, so a run that was wrongly processed
    // would change. The quote in the middle flips the quoting state: if the text leaves a
    // double-quoted range open, the second run lies outside it.
    const std::string guard = spaces(8) + "\"" + spaces(8);
    // The NULs are appended as characters, so the string's size covers the guard too and
    // buffer.data() reaches all of it.
    std::string buffer = text + '\0' + guard + '\0';
    uint16_t length = static_cast<uint16_t>(text.size());
    EXPECT_TRUE(compress_spaces(reinterpret_cast<uint8_t*>(buffer.data()), length, width, threshold, quoted));
    // The text shrinks in place, but the guard must stay at its original offset, hence the
    // position is taken from the size before compression.
    EXPECT_EQ(buffer.substr(text.size() + 1), guard + '\0') << "went on behind the NUL";
    EXPECT_EQ(length, strlen(buffer.c_str())) << "the length given is not that of the text";
    // Building from the C string stops at the first NUL and so drops the guard and any leftover
    // bytes.
    return std::string(buffer.c_str());
}

struct ExpandCase {
    const char* what;
    uint16_t width;
    uint16_t capacity;
    std::string input;
    bool ok;
    std::string output;
};

TEST(ExpandTabs, Table) {
    // The capacity counts the NUL: 4 leaves room for 3 bytes, so "ab", TAB is cut after one space.
    // In the prefix cases the blank after the colon adds to the TAB's spaces: "  1 : " ends at
    // column 6, the TAB adds 2, and 3 spaces are expected. The 8-byte prefix ends on a stop, so
    // the TAB adds a full 8 and 9 are expected.
    const ExpandCase cases[] = {
        {"TAB to the next stop", 8, work_size, "a\tb\n", true, "a" + spaces(7) + "b\n"},
        {"width 4, twice", 4, work_size, "ab\tcd\te\n", true, "ab  cd  e\n"},
        {"TAB at a stop gives a full width", 8, work_size, "abcdefgh\tx\n", true,
         "abcdefgh" + spaces(8) + "x\n"},
        {"width 16", 16, work_size, "\t\n", true, spaces(16) + "\n"},
        {"a double-byte character is two columns", 8, work_size, "\x82\xA0\tx\n", true,
         "\x82\xA0" + spaces(6) + "x\n"},
        {"a 6-byte prefix shifts the stops", 8, work_size, "  1 : \tx\n", true, "  1 :" + spaces(3) + "x\n"},
        {"the default 8-byte prefix", 8, work_size, spaces(4) + "1 : \tx\n", true,
         spaces(4) + "1 :" + spaces(9) + "x\n"},
        {"cut in the spaces of a TAB", 8, 4, "ab\tc\n", false, "ab "},
        {"exactly capacity - 1 fits", 8, 4, "abc", true, "abc"},
        {"a TAB's spaces up to capacity - 1 fit", 8, 9, "ab\t", true, "ab" + spaces(6)},
        {"a byte behind them does not", 8, 9, "a\tb", false, "a" + spaces(7)},
        {"one byte more does not", 8, 4, "abcd", false, "abc"},
        {"a control code, backspace too, is one column", 8, work_size, "\x01\x08\x7F\tx\n", true,
         "\x01\x08\x7F" + spaces(5) + "x\n"},
        {"width 1 puts one space per TAB", 1, work_size, "a\t\tb\n", true, "a  b\n"},
        {"an empty line", 8, work_size, "\n", true, "\n"},
        {"no line end", 8, work_size, "x\t", true, "x" + spaces(7)},
        {"an empty text", 8, 2, "", true, ""},
    };
    for (const ExpandCase& c : cases) {
        Expansion got = expand(c.input, c.width, c.capacity);
        EXPECT_EQ(got.ok, c.ok) << c.what;
        EXPECT_EQ(got.text, c.output) << c.what;
    }
}

// At width 16, 384 TABs and their LF grow to 6145 bytes and fit; 385 would
// need 6161. The last fitting length is 6151.
TEST(ExpandTabs, LimitOfTheWorkBuffer) {
    Expansion fits = expand(tabs(384) + "\n", 16);
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(fits.text, spaces(6144) + "\n");

    Expansion too_long = expand(tabs(385) + "\n", 16);
    EXPECT_FALSE(too_long.ok);
    EXPECT_EQ(too_long.text, spaces(6151));

    // 6144 spaces, six letters and the LF make 6151 bytes, which is work_size less the NUL.
    Expansion just_fits = expand(tabs(384) + "abcdef\n", 16);
    EXPECT_TRUE(just_fits.ok);
    EXPECT_EQ(just_fits.text.size(), 6151u);

    // One letter more makes 6152 bytes, so the LF is the byte that is dropped.
    Expansion one_more = expand(tabs(384) + "abcdefg\n", 16);
    EXPECT_FALSE(one_more.ok);
    EXPECT_EQ(one_more.text, spaces(6144) + "abcdefg");
}

// Whatever the capacity, the destination gets the first capacity - 1 bytes
// of the expansion and a NUL, and nothing behind the capacity is written.
TEST(ExpandTabs, CutAtEveryCapacity) {
    const std::string source = "a\t\t\tbc\t";
    // At width 16 the first TAB goes from column 1 to 16 and the next two to 48, which gives 15 +
    // 16 + 16 = 47 spaces. "bc" ends at column 50, and the last TAB adds 14 to reach 64.
    const std::string whole = "a" + spaces(47) + "bc" + spaces(14);
    // Starts at 2 because smaller capacities are refused outright. The whole 64 bytes first fit at
    // 65, and 66 shows that spare room changes nothing.
    for (uint16_t capacity = 2; capacity <= whole.size() + 2; ++capacity) {
        Expansion got = expand(source, 16, capacity);
        EXPECT_EQ(got.ok, whole.size() < capacity) << "capacity " << capacity;
        EXPECT_EQ(got.text, whole.substr(0, capacity - 1)) << "capacity " << capacity;
    }
}

TEST(ExpandTabs, BadArgumentsLeaveTheDestinationAlone) {
    struct Bad {
        uint16_t width;
        uint16_t capacity;
    };
    // Widths 0 and 17 lie just outside the accepted 1 to 16, and a capacity must be at least 2.
    // The first two entries pass a capacity larger than the array below, so the refusal has to
    // come before the first write.
    for (Bad bad : {Bad{0, work_size}, Bad{17, work_size}, Bad{8, 1}, Bad{8, 0}}) {
        uint8_t destination[8];
        memset(destination, 0xEE, sizeof destination);
        uint16_t length = 77;
        EXPECT_FALSE(expand_tabs(bytes("a\tb\n"), 4, bad.width, destination, bad.capacity, length))
            << "width " << bad.width << " capacity " << bad.capacity;
        for (uint8_t b : destination) EXPECT_EQ(b, 0xEE);
        EXPECT_EQ(length, 77);
    }
}

struct CompressCase {
    const char* what;
    uint16_t width;
    uint16_t threshold;
    uint16_t quoted;
    std::string input;
    std::string output;
};

TEST(CompressSpaces, Table) {
    const std::string unchanged;  // output empty: the input comes back as it was
    // A stretch of spaces up to a stop becomes a TAB only if it is longer than the threshold, and
    // each stretch is measured by itself. After "a", 20 spaces split into 7 up to column 8, 8 up
    // to column 16 and 5 left over, hence two TABs and 5 spaces. After "abcdef", only 2 of the 3
    // spaces lie before the stop, so threshold 2 keeps them.
    const CompressCase cases[] = {
        {"a run to the stop", 8, 0, 0, "abc" + spaces(5) + "x\n", "abc\tx\n"},
        {"a run above the threshold", 8, 4, 0, "abc" + spaces(5) + "x\n", "abc\tx\n"},
        {"a run at the threshold stays", 8, 5, 0, "abc" + spaces(5) + "x\n", unchanged},
        {"a space short of the stop", 8, 0, 0, "a b\n", unchanged},
        {"one space ending at a stop", 8, 0, 0, "abcdefg h\n", "abcdefg\th\n"},
        {"one space kept by -z1", 8, 1, 0, "abcdefg h\n", unchanged},
        {"a long run goes on from each stop", 8, 0, 0, "a" + spaces(20) + "b\n",
         "a\t\t" + spaces(5) + "b\n"},
        {"the first stretch alone meets the threshold", 8, 2, 0, "abcdef" + spaces(3) + "x\n", unchanged},
        {"width 4 from column 0", 4, 0, 0, spaces(8) + "x\n", "\t\tx\n"},
        {"spaces before the LF", 8, 0, 0, "abc" + spaces(5) + "\n", "abc\t\n"},
        {"the prefix's spaces too", 8, 0, 0, spaces(4) + "1 : abc" + spaces(5) + "x\n",
         spaces(4) + "1 :\tabc\tx\n"},
        {"quotes are text without -b", 8, 0, 0, "x = \"a" + spaces(7) + "b\"" + spaces(7) + "c\n",
         "x = \"a\t" + spaces(5) + "b\"\t" + spaces(6) + "c\n"},
        {"a quoted range is kept", 8, 0, 1, "x = \"a" + spaces(7) + "b\"" + spaces(7) + "c\n",
         "x = \"a" + spaces(7) + "b\"\t" + spaces(6) + "c\n"},
        {"a backslash protects the quote", 8, 0, 1,
         "x = \"a\\\"" + spaces(6) + "b\"" + spaces(7) + "c\n", unchanged},
        {"single quotes close the range", 8, 0, 1, "'a'" + spaces(5) + "b\n", "'a'\tb\n"},
        {"the other quote is text inside", 8, 0, 1, "'\"'" + spaces(5) + "b\n", "'\"'\tb\n"},
        {"an apostrophe without -b", 8, 0, 0, "don't" + spaces(8) + "do\n",
         "don't\t" + spaces(5) + "do\n"},
        {"an apostrophe opens a range to the end", 8, 0, 1, "don't" + spaces(8) + "do\n", unchanged},
        {"a trail byte 0x5C acts as a backslash", 8, 0, 1, "\"\x95\x5C\"" + spaces(7) + "x\n", unchanged},
        {"a backslash outside quotes is text", 8, 0, 1, "\\\"" + spaces(7) + "\"" + spaces(6) + "x\n",
         "\\\"" + spaces(7) + "\"\tx\n"},
        {"a backslash before the end", 8, 0, 1, "\"ab\\", unchanged},
        {"width 255", 255, 0, 0, "a" + spaces(254) + "b\n", "a\tb\n"},
        {"width 1", 1, 0, 0, "a  b\n", "a\t\tb\n"},
        {"an empty line", 8, 0, 1, "\n", unchanged},
        {"double-byte characters count two", 8, 0, 0, "\x82\xA0\x82\xA2" + spaces(4) + "x\n",
         "\x82\xA0\x82\xA2\tx\n"},
    };
    for (const CompressCase& c : cases) {
        const std::string& want = c.output.empty() ? c.input : c.output;
        EXPECT_EQ(compress(c.input, c.width, c.threshold, c.quoted), want) << c.what;
    }
}

TEST(CompressSpaces, BadArgumentsLeaveTheTextAlone) {
    struct Bad {
        uint16_t width;
        uint16_t threshold;
        uint16_t quoted;
    };
    // Each entry breaks one rule: the width runs from 1 to 255, the threshold must be below the
    // width, and the quoted flag is 0 or 1.
    for (Bad bad : {Bad{0, 0, 0}, Bad{256, 0, 0}, Bad{8, 8, 0}, Bad{8, 9, 0}, Bad{8, 0, 2}}) {
        // The 7 spaces end exactly at column 8, so an accepted call at width 8 and threshold 0
        // would turn them into a TAB. An unchanged text therefore shows that the call was refused
        // before any editing.
        uint8_t text[] = "a       b\n";
        uint16_t length = 10;
        EXPECT_FALSE(compress_spaces(text, length, bad.width, bad.threshold, bad.quoted))
            << "width " << bad.width << " threshold " << bad.threshold << " quoted " << bad.quoted;
        EXPECT_STREQ(reinterpret_cast<const char*>(text), "a       b\n");
        EXPECT_EQ(length, 10);
    }
}

// Converting from one tab width to another: expand with the old, compress
// with the new.
TEST(ExpandThenCompress, ChangesTheTabWidth) {
    // The old stops put x at column 8 and y at column 12.
    Expansion expanded = expand("\t\tx\ty\n", 4);
    // Stops the test here on failure, since compressing a cut text would only add a misleading
    // second error.
    ASSERT_TRUE(expanded.ok);
    // The first 8 spaces reach the new stop and become one TAB. The 3 between x and y end at
    // column 12, short of the stop at 16, and stay spaces.
    EXPECT_EQ(compress(expanded.text, 8, 0, 0), "\tx   y\n");
}

}  // namespace
