// Counting lines a load at a time, by their line ends, against the count of
// the line-by-line reader: a table of what counts as a line, random inputs,
// long lines at every offset, runs of line ends, load edges and a failing
// read.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/dos/memory/memory.h"
#include "lib/records.h"
#include "random_text.h"
#include "shown.h"

namespace mem = dos::memory;

namespace {

using random_text::random_chunk;
using random_text::random_input;
using random_text::repeated;

TextStream stream;


struct Count {
    CountResult result;
    std::vector<std::string> calls;
};

Count count_input(const std::string& input, size_t chunk, uint16_t size, unsigned failing_read = ~0u) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    if (failing_read != ~0u) mem::fail_nth(mem::Call::read, failing_read, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle);
    std::vector<uint8_t> destination(size);
    Count c{count_lines(stream, destination.data(), size), {}};
    c.calls = mem::call_log();
    return c;
}

TEST_P(LineScans, CountingGivesTheLinesOfTheReader) {
    std::mt19937 rng(11);
    const uint16_t sizes[] = {2048, 2048, 1538, 3, 65, 100};
    for (int round = 0; round < 400; ++round) {
        const size_t chunk = random_chunk(rng);
        const std::string input = random_input(rng, chunk == 1 || chunk == 2 ? 3000 : rng() % 60000);
        const uint16_t size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        set_line_scan(LineScan::reference);
        const Count want = count_input(input, chunk, size);
        ASSERT_TRUE(want.result.ok);
        set_line_scan(GetParam());
        const Count got = count_input(input, chunk, size);
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk) + ", size " +
                     std::to_string(size));
        ASSERT_TRUE(got.result.ok);
        EXPECT_EQ(got.result.lines, want.result.lines);
        EXPECT_EQ(got.calls, want.calls);
    }
}

// One per line end, one for a last line without one: a line of any length
// is one line, also across loads.
TEST_P(LineScans, CountingLongLinesAndLoadEdges) {
    struct Case {
        std::string input;
        uint32_t lines;
    };
    const std::string x20479(20479, 'x');
    const std::vector<Case> cases = {
        {std::string(5000, 'a') + "\r\n", 1},
        {std::string(2046, 'a') + "\n", 1},
        {std::string(2047, 'a') + "\n", 1},
        {std::string(2047, 'a') + "\r\n", 1},
        {std::string(2048, 'a') + "\r", 1},
        {std::string(4094, 'a'), 1},
        {std::string(4095, 'a'), 1},
        {x20479 + "\r\nyz\n", 2},  // CR LF split between loads
        {x20479 + "\r\nz", 2},
        {x20479 + "\r", 1},
        {x20479 + "\x1a" "rest\n", 1},  // a mark that ends a load is data when more follows
        {"ab\r\ncd\r\n\x1a", 2},
        {"a\n\rb", 3},
        {"\r\r\n\n", 3},
        {"x", 1},
        {"\x1a", 0},
        {"\x1a\x1a", 1},
        {"", 0},
        {std::string(64, '\r') + std::string(64, '\n'), 127},
        // A CR that ends a block does not pair with an LF two blocks on.
        {std::string(63, 'a') + "\r" + std::string(64, 'b') + "\n", 2},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t{0}, size_t{1}, size_t{64}, size_t{20480}}) {
            set_line_scan(GetParam());
            const Count got = count_input(c.input, chunk, 2048);
            ASSERT_TRUE(got.result.ok);
            EXPECT_EQ(got.result.lines, c.lines) << "input of " << c.input.size() << " bytes, chunk " << chunk;
        }
    }
}

// Nothing but line ends, load after load, at destination sizes up to ones
// larger than a load: the most line ends that bytes can hold together.
TEST_P(LineScans, CountingRunsOfLineEnds) {
    struct Case {
        std::string input;
        uint32_t lines;
    };
    const std::vector<Case> cases = {
        {std::string(50000, '\n'), 50000},
        {std::string(50000, '\r'), 50000},
        {repeated("\r\n", 25000), 25000},
        {repeated("\n\r", 25000), 25001},  // an LF, CR LF pairs, a last CR
        {repeated("\r\r\n", 20000), 40000},
    };
    for (const Case& c : cases) {
        for (uint16_t size : {uint16_t{2048}, uint16_t{8192}, uint16_t{30000}}) {
            for (size_t chunk : {size_t{0}, size_t{4096}}) {
                set_line_scan(GetParam());
                const Count got = count_input(c.input, chunk, size);
                EXPECT_EQ(got.result.lines, c.lines) << shown(c.input.substr(0, 6)) << "..., size " << size
                                                     << ", chunk " << chunk;
            }
        }
    }
}

// Lines of ordinary text with one long line among them, its end moved over
// every offset of a block and across the edges of what is counted together:
// lines just short of a part, of one, just over one, of two parts.
TEST_P(LineScans, CountingLongLinesAtEveryOffset) {
    const std::string text_lines = repeated("line of text\n", 200);
    const std::string crlf_lines = repeated("line of text\r\n", 200);
    struct Shape {
        size_t length;
        const char* end;
    };
    const Shape shapes[] = {{2045, "\n"},   {2046, "\n"},   {2047, "\n"},   {2048, "\n"}, {4094, "\n"},
                            {4095, "\n"},   {2046, "\r\n"}, {2047, "\r\n"}, {2046, "\r"}, {2047, "\r"},
                            {4094, "\r\n"}, {4095, "\r"}};
    for (const Shape& shape : shapes) {
        for (size_t before = 0; before < 2200; before += before < 140 || before > 1900 ? 1 : 61) {
            for (const std::string* lines : {&text_lines, &crlf_lines}) {
                // The long line starts right after a line end.
                std::string input = lines->substr(0, before);
                if (!input.empty()) input.back() = '\n';
                input += std::string(shape.length, 'x') + shape.end + *lines;
                set_line_scan(LineScan::reference);
                const Count want = count_input(input, 0, 2048);
                set_line_scan(GetParam());
                const Count got = count_input(input, 0, 2048);
                ASSERT_EQ(got.result.lines, want.result.lines)
                    << shape.length << " bytes and " << shown(shape.end) << " after " << before << " bytes";
            }
        }
    }
}

// Random lines whose lengths gather where counting changes its ways: short
// ones, about a part and two, about the stretch looked at together; with
// line ends of one kind per input or mixed, and destinations from one that
// the line counter uses to ones larger than a load.
TEST_P(LineScans, CountingLinesNearPartSizes) {
    std::mt19937 rng(5);
    const uint16_t sizes[] = {2048, 2048, 1538, 8192, 30000};
    const char* const ends[] = {"\n", "\r\n", "\r"};
    for (int round = 0; round < 200; ++round) {
        const uint16_t size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        const unsigned part = size - 1u;
        const unsigned kind = rng() % 4;  // 3: mixed
        std::string input;
        while (input.size() < 70000) {
            unsigned length;
            switch (rng() % 6) {
            case 0: length = part - 2 + rng() % 5; break;
            case 1: length = 2 * part - 2 + rng() % 5; break;
            case 2: length = 1900 + rng() % 4300; break;
            default: length = rng() % 80;
            }
            input.append(length, static_cast<char>('a' + rng() % 26));
            input += ends[kind < 3 ? kind : rng() % 3];
        }
        input.resize(input.size() - rng() % 3);
        const size_t chunks[] = {0, 0, 63, 65, 1000, 4096, 20479};  // few enough reads for these lengths
        const size_t chunk = chunks[rng() % (sizeof chunks / sizeof chunks[0])];
        set_line_scan(LineScan::reference);
        const Count want = count_input(input, chunk, size);
        set_line_scan(GetParam());
        const Count got = count_input(input, chunk, size);
        ASSERT_EQ(got.result.lines, want.result.lines)
            << "round " << round << ", chunk " << chunk << ", size " << size;
    }
}

TEST_P(LineScans, ReadFailureEndsCountingWithItsCode) {
    std::mt19937 rng(3);
    const std::string input = random_input(rng, 90000);
    for (unsigned failing : {0u, 1u, 3u}) {
        set_line_scan(GetParam());
        const Count got = count_input(input, 0, 2048, failing);
        EXPECT_FALSE(got.result.ok);
        EXPECT_EQ(got.result.error, dos::err_read_fault);
        set_line_scan(LineScan::reference);
        EXPECT_EQ(got.calls, count_input(input, 0, 2048, failing).calls);
    }
}

INSTANTIATE_TEST_SUITE_P(, LineScans, random_text::every_line_scan, random_text::line_scan_name);

}  // namespace
