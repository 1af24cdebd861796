// The line reader and writers, over the in-memory DOS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/dos/memory/memory.h"
#include "lib/lineio.h"
#include "shown.h"

namespace mem = dos::memory;

namespace {

// One stream is shared by the whole file, so a test has to run init_stream on it, after setting up
// the in-memory DOS, before its first read_line.
TextStream stream;

// Every line of the input, read with the given destination size and at most
// `chunk` bytes per DOS read (0: whole loads).
std::vector<Line> read_all(const std::string& input, uint16_t size, size_t chunk = 0) {
    // The reset comes first so that input, chunk size and planned failures from an earlier case
    // cannot leak into this one.
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    init_stream(stream, dos::stdin_handle);
    std::vector<Line> lines;
    // The 0xEE fill makes the NUL check below meaningful: a terminator the reader forgot to store
    // would show up as 0xEE instead of passing by chance.
    std::vector<uint8_t> buffer(size + 8, 0xEE);
    // The guard bounds the loop, so a reader that never reports the end of the input gives a wrong
    // list of lines instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        IoResult r = read_line(stream, buffer.data(), size);
        EXPECT_TRUE(r.ok);
        // The count stays below size because one byte of the destination is kept for the NUL; a
        // size of 1538 thus gives parts of at most 1537 bytes.
        EXPECT_LT(r.count, size);
        EXPECT_EQ(buffer[r.count], 0) << "no NUL behind the line";
        // A successful read of zero bytes is the end of the input; an empty line still counts 1
        // for its LF. The EXPECT above does not stop the function, so a failure has to leave the
        // loop here.
        if (!r.ok || r.count == 0) break;
        // The text is cut by count, not by the NUL, since NUL bytes may be data. line_ended is
        // copied at once because the next read_line call changes it.
        lines.push_back({std::string(reinterpret_cast<char*>(buffer.data()), r.count), stream.line_ended});
    }
    return lines;
}

std::string x(size_t n, char c = 'x') { return std::string(n, c); }

// The size is that of the destination including its NUL, and each expected line holds its text
// with any line end turned into a single LF, plus whether a line end was seen.
struct ReadCase {
    const char* what;
    std::string input;
    uint16_t size;
    std::vector<Line> lines;
};

std::vector<ReadCase> read_cases() {
    // With 20479 bytes in front, a following CR is byte 20480 and fills the load, so its LF
    // arrives only with the next load and must not count as a second line end.
    const std::string x20479 = x(20479);
    // The long line comes as 13 full parts of 1537 bytes, 19981 in all, and a last part of 498
    // bytes with the LF. Only that last part counts as ended.
    const std::vector<Line> x_parts = {
        {x(1537), false}, {x(1537), false}, {x(1537), false}, {x(1537), false}, {x(1537), false},
        {x(1537), false}, {x(1537), false}, {x(1537), false}, {x(1537), false}, {x(1537), false},
        {x(1537), false}, {x(1537), false}, {x(1537), false}, {x(20479 - 13 * 1537) + "\n", true}};
    // Both vectors are taken by value, so x_parts stays unchanged and can serve several cases.
    auto with = [](std::vector<Line> v, std::vector<Line> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    // Literals such as "a\x1a" "b\n" are split because a hex escape takes in every hex digit that
    // follows, and the b would become part of it. Texts with a NUL inside need an explicit length.
    return {
        {"empty input", "", 1538, {}},
        {"three kinds of line end", "ab\r\nde\nfg\rhi", 1538,
         {{"ab\n", true}, {"de\n", true}, {"fg\n", true}, {"hi", false}}},
        {"LF then CR is two line ends", "a\n\rb", 1538, {{"a\n", true}, {"\n", true}, {"b", false}}},
        {"CR CR is two line ends", "a\r\rb", 1538, {{"a\n", true}, {"\n", true}, {"b", false}}},
        {"final end-of-file mark dropped", "x\r\n\x1a", 1538, {{"x\n", true}}},
        {"only the last mark is dropped", "x\r\n\x1a\x1a", 1538, {{"x\n", true}, {"\x1a", false}}},
        {"a lone mark is an empty input", "\x1a", 1538, {}},
        {"a mark inside the data stays", "a\x1a" "b\n", 1538, {{"a\x1a" "b\n", true}}},
        {"CR LF split between loads", x20479 + "\r\nyz\n", 1538, with(x_parts, {{"yz\n", true}})},
        {"CR LF split at the very end", x20479 + "\r\n", 1538, x_parts},
        {"CR LF split, last line open", x20479 + "\r\nyz", 1538, with(x_parts, {{"yz", false}})},
        // A mark that ends a load but not the input is data.
        {"mark at the end of a full load", x(20479, 'a') + "\x1arest\n", 1538,
         [] {
             std::string all = x(20479, 'a') + "\x1arest\n";
             std::vector<Line> v;
             // The input has 20485 bytes: 13 slices of 1537, then 504 bytes made of 498 a's, the
             // mark and "rest" with its LF. Only this last slice ends in LF, so only it is
             // expected as ended.
             for (size_t i = 0; i < all.size(); i += 1537) {
                 std::string part = all.substr(i, 1537);
                 v.push_back({part, part.back() == '\n'});
             }
             return v;
         }()},
        {"destination of 4", "pqr\r\nxyz\r\n", 4, {{"pqr", false}, {"\n", true}, {"xyz", false}, {"\n", true}}},
        {"destination of 3", "pqrst\r\n", 3, {{"pq", false}, {"rs", false}, {"t\n", true}}},
        {"NUL is data", std::string("a\0b\r\n", 5), 1538, {{std::string("a\0b\n", 4), true}}},
        {"line of exactly size-1 then its end", x(1537) + "\n", 1538, {{x(1537), false}, {"\n", true}}},
        {"CR then mark at the end", "a\r\x1a", 1538, {{"a\n", true}}},
        {"CR, mark, LF", "a\r\x1a\n", 1538, {{"a\n", true}, {"\x1a\n", true}}},
    };
}

TEST(ReadLine, Table) {
    for (const ReadCase& c : read_cases()) {
        EXPECT_EQ(read_all(c.input, c.size), c.lines) << c.what;
    }
}

// Small chunks put read boundaries inside CR LF pairs and right behind end-of-file marks. The
// reader may not take the end of a short read for the end of the input, so the table must hold
// unchanged.
TEST(ReadLine, OneByteDeviceGivesTheSameLines) {
    for (const ReadCase& c : read_cases()) {
        EXPECT_EQ(read_all(c.input, c.size, 1), c.lines) << c.what;
        EXPECT_EQ(read_all(c.input, c.size, 7), c.lines) << c.what;
    }
    const std::vector<Line> device = {{"ab\n", true}, {"de\n", true}, {"\n", true}, {"x", false}};
    EXPECT_EQ(read_all("ab\r\nde\r\n\r\nx", 1538, 1), device);
}

// Parts of long lines with pairs kept whole: each part as read_line gives
// it, and how it ends: '+' with a line end, '/' cut by the read limit, '-'
// the input's end.
struct Part {
    std::string text;
    char end;
    bool operator==(const Part&) const = default;
};

// GoogleTest prints parts through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Part& p) {
    return os << '"' << shown(p.text) << '"' << p.end;
}

std::vector<Part> read_parts(const std::string& input, uint16_t size, bool pairs_whole, size_t chunk) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    init_stream(stream, dos::stdin_handle, pairs_whole);
    std::vector<Part> parts;
    std::vector<uint8_t> buffer(size);
    for (;;) {
        const IoResult r = read_line(stream, buffer.data(), size);
        EXPECT_TRUE(r.ok);
        if (!r.ok || r.count == 0) break;
        EXPECT_FALSE(stream.line_ended && stream.line_cut);
        // The tag comes from the two flags, which must not both be set; with neither set, the part
        // was stopped by the end of the input.
        parts.push_back({std::string(buffer.begin(), buffer.begin() + r.count),
                         stream.line_ended ? '+' : stream.line_cut ? '/' : '-'});
    }
    return parts;
}

struct PartCase {
    const char* what;
    std::string input;
    uint16_t size;
    bool pairs_whole;
    std::vector<Part> parts;
};

// With pairs kept whole, a part may be one byte shorter than the limit. Whether the byte at the
// cut begins a character depends on the run of lead-range bytes before it: after 1534 x's the cut
// falls behind three of them, so the last one moves on; after 1533 it falls behind four, so all
// stay.
TEST(ReadLine, PartsNeverEndInsideAPair) {
    const std::string x1535 = x(1535), x1536 = x(1536);
    // A first line that puts the 1537th byte of the second at the end of the
    // first load.
    const std::string to_load_end = x(20480 - 1537 - 1, 'y') + "\n";
    // The expected end tags matter as much as the texts: a shortened part must still be tagged as
    // cut, not as the end of the input.
    const PartCase cases[] = {
        {"a pair at the cut moves to the next part", x1536 + "\x82\xa0z\n", 1538, true,
         {{x1536, '/'}, {"\x82\xa0z\n", '+'}}},
        {"a pair that ends at the cut stays", x1535 + "\x82\xa0z\n", 1538, true,
         {{x1535 + "\x82\xa0", '/'}, {"z\n", '+'}}},
        {"cut by bytes without pairs kept", x1536 + "\x82\xa0z\n", 1538, false,
         {{x1536 + "\x82", '/'}, {"\xa0z\n", '+'}}},
        {"an odd run of lead bytes: the last begins a character",
         x(1534) + "\x88\x9f\x88\x9f\n", 1538, true, {{x(1534) + "\x88\x9f", '/'}, {"\x88\x9f\n", '+'}}},
        {"an even run: the last is a second byte", x(1533) + "\x88\x9f\x88\x9f\n", 1538, true,
         {{x(1533) + "\x88\x9f\x88\x9f", '/'}, {"\n", '+'}}},
        {"a broken lead byte before the line end moves with it", x1536 + "\x81\n", 1538, true,
         {{x1536, '/'}, {"\x81\n", '+'}}},
        {"a lead byte that ends the input moves", x1536 + "\x81", 1538, true, {{x1536, '/'}, {"\x81", '-'}}},
        {"a part of lead bytes alone", std::string(1537, '\x88') + "\n", 1538, true,
         {{std::string(1536, '\x88'), '/'}, {"\x88\n", '+'}}},
        {"a cut at the end of a load gives its lead byte back to the load",
         to_load_end + x1536 + "\x82\xa0z\n", 1538, true,
         [&] {
             std::vector<Part> v;
             // The 18943 bytes before the second line give twelve full parts; the line below then
             // takes the remaining 499 bytes, LF included. Its offset works because v holds
             // nothing but full parts at that point.
             for (size_t i = 0; i + 1537 <= to_load_end.size(); i += 1537) v.push_back({to_load_end.substr(i, 1537), '/'});
             v.push_back({to_load_end.substr(v.size() * 1537), '+'});
             v.push_back({x1536, '/'});
             v.push_back({"\x82\xa0z\n", '+'});
             return v;
         }()},
        {"destination of 3", "a\x82\xa0\x82\xa0" "b\n", 3, true,
         {{"a", '/'}, {"\x82\xa0", '/'}, {"\x82\xa0", '/'}, {"b\n", '+'}}},
        {"a line end right after a full part comes alone", x(1537) + "\r\n", 1538, true, {{x(1537), '/'}, {"\n", '+'}}},
    };
    for (const PartCase& c : cases) {
        // The same parts are expected for whole loads, single bytes and 1000-byte reads, so the
        // place of a cut may depend only on the text and the destination size.
        for (size_t chunk : {size_t{0}, size_t{1}, size_t{1000}}) {
            EXPECT_EQ(read_parts(c.input, c.size, c.pairs_whole, chunk), c.parts) << c.what << ", chunk " << chunk;
        }
    }
}

TEST(ReadLine, ExhaustedStreamMakesNoFurtherRead) {
    mem::reset();
    mem::set_stdin("a\n");
    init_stream(stream, dos::stdin_handle);
    uint8_t buffer[16];
    EXPECT_EQ(read_line(stream, buffer, 16).count, 2);
    EXPECT_EQ(read_line(stream, buffer, 16).count, 0);
    // The count is taken after the end has been reported, as reaching it may itself cost reads;
    // from here on it must stand still.
    unsigned calls = mem::calls_made();
    for (int i = 0; i < 3; ++i) {
        IoResult r = read_line(stream, buffer, 16);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.count, 0);
    }
    EXPECT_EQ(mem::calls_made(), calls);
}

TEST(ReadLine, FailedReadDeliversNothingAndEndsTheStream) {
    mem::reset();
    mem::set_stdin("abc\ndef");
    mem::set_read_chunk(5);
    // Calls are counted from zero, so the first read delivers "abc", its LF and "d", and the
    // second one fails.
    mem::fail_nth(mem::Call::read, 1, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle);
    uint8_t buffer[16];
    EXPECT_EQ(read_line(stream, buffer, 16).count, 4);
    IoResult r = read_line(stream, buffer, 16);  // "d" was loaded, then the read failed
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dos::err_read_fault);
    // The buffer still held "abc" from the call before, so a zero here shows that the failing call
    // stored an empty line itself.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(stream.at_end);
    EXPECT_EQ(read_line(stream, buffer, 16).count, 0);
}

TEST(ReadLine, TooSmallDestinationFails) {
    mem::reset();
    mem::set_stdin("abc\n");
    init_stream(stream, dos::stdin_handle);
    uint8_t buffer[4];
    IoResult r = read_line(stream, buffer, 2);
    EXPECT_FALSE(r.ok);
    // Error 0 with ok false tells a refused argument from a DOS error. The destination is rejected
    // before any DOS call is made, yet the stream is ended all the same.
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(stream.at_end);
    EXPECT_EQ(mem::calls_made(), 0u);
}

// An eol_second of 0 means a one-byte line end. The limit is the most bytes of text to look at,
// and count is the text consumed, not the bytes written: "xyz" with its LF counts 4 though CR LF
// makes five bytes of output.
struct WriteCase {
    const char* what;
    uint8_t eol_first, eol_second;
    std::string text;
    uint16_t limit;
    std::string written;
    uint16_t count;
};

TEST(WriteLine, Table) {
    const WriteCase cases[] = {
        {"LF becomes CR LF", 0x0D, 0x0A, "xyz\n", 1538, "xyz\r\n", 4},
        {"CR LF passes", 0x0D, 0x0A, "xyz\r\n", 1538, "xyz\r\n", 5},
        {"LF alone as line end", 0x0A, 0, "xyz\n", 1538, "xyz\n", 4},
        {"CR alone as line end", 0x0D, 0, "xyz\n", 1538, "xyz\r", 4},
        {"stops at the first LF", 0x0D, 0x0A, "ab\nde\n", 1538, "ab\r\n", 3},
        {"a lone LF", 0x0D, 0x0A, "\n", 1538, "\r\n", 1},
        {"no LF within the limit", 0x0D, 0x0A, "xyz\n", 2, "xy", 2},
        {"NUL within the limit", 0x0D, 0x0A, std::string("xyz\0pq", 6), 6, std::string("xyz\0pq", 6), 6},
        {"end-of-file mark", 0x0D, 0x0A, "\x1a", 1, "\x1a", 1},
    };
    for (const WriteCase& c : cases) {
        mem::reset();
        set_eol_sequence(c.eol_first, c.eol_second);
        // Where the limit exceeds the text, the writer has to stop at the first LF; texts without
        // one are given a limit within their own length.
        IoResult r = write_line(dos::stdout_handle, reinterpret_cast<const uint8_t*>(c.text.data()), c.limit);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        EXPECT_EQ(mem::standard_output(), c.written) << c.what;
    }
    // The line end sequence is global state, so the usual CR LF is put back for the tests that
    // follow.
    set_eol_sequence(0x0D, 0x0A);
}

TEST(WriteLine, AtMostTwoWritesAndFailures) {
    mem::reset();
    set_eol_sequence(0x0D, 0x0A);
    const uint8_t text[] = "ab\n";
    EXPECT_TRUE(write_line(dos::stdout_handle, text, 3).ok);
    // One write is for the text and one for the line end, which is why failing call 0 below hits
    // the text.
    EXPECT_EQ(mem::calls_made(), 2u);

    mem::reset();
    mem::fail_nth(mem::Call::write, 0, dos::err_write_fault);
    IoResult r = write_line(dos::stdout_handle, text, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dos::err_write_fault);
    EXPECT_EQ(mem::calls_made(), 1u) << "no line end after a failed first write";

    mem::reset();
    mem::short_write_at(0);
    r = write_line(dos::stdout_handle, text, 3);
    EXPECT_TRUE(r.ok) << "a short write is no failure";
    // The caller can notice a short write only by the count, here 2 for a text of 3 bytes.
    EXPECT_EQ(r.count, 2);
}

// Unlike write_line, this goes on past the first LF. The count is again that of the source: 8
// bytes, although 10 are written.
TEST(WriteText, EveryLfBecomesTheLineEnd) {
    mem::reset();
    set_eol_sequence(0x0D, 0x0A);
    const std::string text = "1\n: abc\n";
    IoResult r = write_text(dos::stdout_handle, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, text.size());
    EXPECT_EQ(mem::standard_output(), "1\r\n: abc\r\n");
}

TEST(WriteStrings, StringsAndChars) {
    mem::reset();
    // LF alone is set here to show that write_string_crlf writes CR LF whatever the sequence is;
    // for a null string it writes just that.
    set_eol_sequence(0x0A, 0);
    EXPECT_TRUE(write_string_crlf(dos::stdout_handle, nullptr).ok);
    EXPECT_TRUE(write_string_crlf(dos::stdout_handle, "A.C").ok);
    EXPECT_TRUE(write_string(dos::stdout_handle, "").ok);
    EXPECT_TRUE(write_char(dos::stdout_handle, 0x82A0).ok);
    EXPECT_TRUE(write_char(dos::stdout_handle, 0x41).ok);
    // A nonzero high byte makes write_char write two bytes, high byte first, even when the low
    // byte is zero; 0x41 goes out as one byte.
    EXPECT_TRUE(write_char(dos::stdout_handle, 0x0100).ok);
    // The explicit length of 12 keeps the final NUL in the expected string.
    EXPECT_EQ(mem::standard_output(), std::string("\r\nA.C\r\n\x82\xa0" "A\x01\x00", 12));
    set_eol_sequence(0x0D, 0x0A);
}

}  // namespace
