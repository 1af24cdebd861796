// The reader's whole-load paths against the line-by-line reader: batches of
// lines taken from the buffer, and counting, over random inputs made of the
// bytes that matter, with random read sizes and destination sizes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/filters.h"
#include "lib/dos/memory/memory.h"
#include "lib/linescan.h"
#include "shown.h"

namespace mem = dos::memory;

namespace {

// Bytes that decide line ends, the end-of-file mark, faults and pairs: line
// ends, 0x1A, NUL, blanks, lead bytes at both ends of both ranges, valid and
// invalid second bytes, single-byte katakana and plain ASCII.
const uint8_t alphabet[] = {0x0D, 0x0A, 0x1A, 0x00, 0x09, 0x20, 0x81, 0x9F, 0xE0, 0xFC, 0x82,
                            0x40, 0x7F, 0x80, 0xA0, 0xDF, 0xFD, 0x5C, 'a', 'Z', '0'};

// Random text: mostly short lines, now and then a long run without a line
// end, runs of lead bytes, and runs of CR or LF.
std::string random_input(std::mt19937& rng, size_t length) {
    std::string s;
    auto pick = [&] { return static_cast<char>(alphabet[rng() % sizeof alphabet]); };
    while (s.size() < length) {
        switch (rng() % 8) {
        case 0: s.append(1 + rng() % 3000, 'x'); break;                        // a long stretch
        case 1: s.append(1 + rng() % 9, static_cast<char>(0x81 + rng() % 2)); break;  // lead runs
        case 2: s.append(1 + rng() % 4, rng() % 2 ? '\r' : '\n'); break;
        default:
            for (unsigned n = rng() % 60; n > 0; --n) s += pick();
            s += rng() % 3 ? "\n" : "\r\n";
        }
    }
    s.resize(length);
    if (rng() % 4 == 0) s += '\x1a';
    return s;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

size_t random_chunk(std::mt19937& rng) {
    const size_t chunks[] = {0, 0, 0, 1, 2, 7, 63, 64, 65, 1000, 4096, 20479};
    return chunks[rng() % (sizeof chunks / sizeof chunks[0])];
}

TextStream stream;
LineBatch batch;

struct Reading {
    std::vector<Line> lines;
    std::vector<bool> suspect;  // per line: what the batch said (false for read_line's lines)
    std::vector<bool> batched;  // per line: it came in a batch
    bool ok = true;
    uint16_t error = 0;
    std::vector<std::string> calls;
};

// Every line of the input through batches where they come, read_line where
// not; or through read_line alone when `check` is absent.
Reading read_input(const std::string& input, size_t chunk, uint16_t size, const LineCheck* check,
                   unsigned failing_read = ~0u) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    if (failing_read != ~0u) mem::fail_nth(mem::Call::read, failing_read, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle);
    Reading out;
    std::vector<uint8_t> destination(size);
    for (int guard = 0; guard < 1000000; ++guard) {
        if (check != nullptr && take_line_batch(stream, size, *check, batch) > 0) {
            for (uint16_t i = 0; i < batch.count; ++i) {
                std::string text(reinterpret_cast<const char*>(stream.buffer) + batch.start[i], batch.length[i]);
                out.lines.push_back({text + '\n', true});
                out.suspect.push_back(batch.suspect[i]);
                out.batched.push_back(true);
            }
            EXPECT_TRUE(stream.line_ended);
            continue;
        }
        IoResult r = read_line(stream, destination.data(), size);
        if (!r.ok) {
            out.ok = false;
            out.error = r.error;
            break;
        }
        if (r.count == 0) break;
        out.lines.push_back({std::string(reinterpret_cast<char*>(destination.data()), r.count), stream.line_ended});
        out.suspect.push_back(false);
        out.batched.push_back(false);
    }
    out.calls = mem::call_log();
    return out;
}

bool faulty(const Line& line, bool dbcs) {
    return validate_line(reinterpret_cast<const uint8_t*>(line.text.data()), static_cast<uint16_t>(line.text.size()),
                         dbcs) != LineFault::none;
}

class LineScans : public ::testing::TestWithParam<LineScan> {
protected:
    void TearDown() override { set_line_scan(LineScan::vectors); }
};

TEST_P(LineScans, BatchesDeliverWhatReadLineDelivers) {
    std::mt19937 rng(7);
    const LineCheck checks[] = {LineCheck::none, LineCheck::nul, LineCheck::nul_and_pairs};
    const uint16_t sizes[] = {1538, 1538, 2048, 3, 4, 5, 40};
    unsigned batched_lines = 0, suspect_lines = 0;
    for (int round = 0; round < 300; ++round) {
        const size_t chunk = random_chunk(rng);
        const std::string input = random_input(rng, chunk == 1 || chunk == 2 ? 3000 : rng() % 50000);
        const uint16_t size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        const LineCheck check = checks[round % 3];
        set_line_scan(LineScan::reference);
        const Reading want = read_input(input, chunk, size, nullptr);
        set_line_scan(GetParam());
        const Reading got = read_input(input, chunk, size, &check);
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk) + ", size " +
                     std::to_string(size));
        ASSERT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.calls, want.calls);
        for (size_t i = 0; i < got.lines.size(); ++i) {
            if (!got.batched[i]) continue;
            ++batched_lines;
            // Exactly the lines with a fault are suspect.
            bool expected = check == LineCheck::none ? false : faulty(got.lines[i], check == LineCheck::nul_and_pairs);
            ASSERT_EQ(got.suspect[i], expected) << "line " << i << " " << got.lines[i];
            suspect_lines += got.suspect[i];
        }
    }
    if (GetParam() != LineScan::reference) {
        EXPECT_GT(batched_lines, 10000u) << "the inputs hardly reach the batches";
        EXPECT_GT(suspect_lines, 500u) << "the inputs hardly hold faults";
    }
}

// The places where a load ends, which random inputs seldom hit exactly.
TEST_P(LineScans, LoadEdges) {
    const std::string x20479(20479, 'x');
    const std::string lead_run(20479, '\x81');
    const std::vector<std::string> inputs = {
        x20479 + "\r\nyz\n",       // CR LF split between loads
        x20479 + "\ryz\n",         // a CR that ends a load, alone
        x20479 + "\x1arest\n",     // a mark that ends a load is data when more follows
        "ab\ncd\r\n\x1a",          // a final mark
        "ab\ncd\r\n\x1a\x1a",      // a mark before the final one is a line
        std::string(1536, 'a') + "\n" + std::string(1537, 'b') + "\n" + std::string(1538, 'c') + "\r\n",
        std::string(100, 'q') + "\r",
        "\x81\n\x81",              // a lead byte before a line end, and one that ends the input
        lead_run + "\n",           // lead bytes pair up across blocks and loads
        std::string(63, 'a') + "\x81\nb\n" + std::string(62, 'a') + "\x81\x81\x81\nb\n",
        std::string(64 * 3, '\n'),
        std::string(300, '\r'),
    };
    for (const std::string& input : inputs) {
        for (size_t chunk : {size_t{0}, size_t{64}, size_t{20480}}) {
            for (LineCheck check : {LineCheck::none, LineCheck::nul_and_pairs}) {
                set_line_scan(LineScan::reference);
                const Reading want = read_input(input, chunk, 1538, nullptr);
                set_line_scan(GetParam());
                const Reading got = read_input(input, chunk, 1538, &check);
                ASSERT_EQ(got.lines, want.lines) << "input of " << input.size() << " bytes, chunk " << chunk;
                EXPECT_EQ(got.calls, want.calls);
                for (size_t i = 0; i < got.lines.size(); ++i) {
                    if (got.batched[i] && check != LineCheck::none) {
                        EXPECT_EQ(got.suspect[i], faulty(got.lines[i], true)) << "line " << i << " " << got.lines[i];
                    }
                }
            }
        }
    }
}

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
    Count c{count_lines(stream, size), {}};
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

TEST_P(LineScans, CountingLongLinesAndLoadEdges) {
    struct Case {
        std::string input;
        uint32_t lines;
    };
    const std::string x20479(20479, 'x');
    const std::vector<Case> cases = {
        {std::string(5000, 'a') + "\r\n", 3},
        {std::string(2046, 'a') + "\n", 1},
        {std::string(2047, 'a') + "\n", 2},
        {std::string(2047, 'a') + "\r\n", 2},
        {std::string(4094, 'a'), 2},
        {std::string(4095, 'a'), 3},
        {x20479 + "\r\nyz\n", 12},  // 20479 = 10 * 2047 + 9: ten parts, the rest with its line end, yz
        {x20479 + "\r", 11},
        {x20479 + "\x1a" "rest\n", 11},
        {"ab\r\ncd\r\n\x1a", 2},
        {"a\n\rb", 3},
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

INSTANTIATE_TEST_SUITE_P(, LineScans, ::testing::Values(LineScan::words, LineScan::vectors, LineScan::base_vectors),
                         [](const ::testing::TestParamInfo<LineScan>& info) {
                             switch (info.param) {
                             case LineScan::words: return std::string("Words");
                             case LineScan::vectors: return std::string("Vectors");
                             default: return std::string("BaseVectors");
                             }
                         });

}  // namespace
