// The reader's whole-load paths against the line-by-line reader: batches of
// lines taken from the buffer and whole inputs passed through, over random
// inputs made of the bytes that matter, with random read sizes and destination sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "converter/filters.h"
#include "lib/dos/memory/memory.h"
#include "lib/linescan.h"
#include "calls.h"
#include "random_text.h"
#include "shown.h"

namespace mem = dos::memory;

namespace {

using random_text::random_chunk;
using random_text::random_input;
using random_text::repeated;

TextStream stream;
LineBatch batch;

// What the scans may be asked to mark: nothing, the faults the check looks
// for with and without pairs, the bytes that -t and -s look at, the control
// codes that -c removes.
struct Asked {
    const char* name;
    blocks::Marks marks;
    bool leads_matter;
};
const Asked asked[] = {
    {"line ends", blocks::line_ends_alone, true},
    {"NUL", {true, false, false, false, 0, 0}, false},
    {"NUL and pairs", {true, true, false, false, 0, 0}, true},
    {"tabs", {true, true, true, false, '\t', '\t'}, true},
    {"tabs and spaces", {true, false, true, false, '\t', ' '}, false},
    {"control codes", {true, true, false, true, 0, 0}, true},
};

struct Reading {
    std::vector<Line> lines;
    std::vector<uint8_t> kind;  // per line: what the batch said (0 for read_line's lines)
    bool ok = true;
    uint16_t error = 0;
    std::vector<std::string> calls;
};

// Every line of the input through batches where they come, read_line where
// not; or through read_line alone when `marks` is absent. A batch's run of
// empty lines is as many lines of nothing but the line end.
Reading read_input(const std::string& input, size_t chunk, uint16_t size, const Asked* marks,
                   unsigned failing_read = ~0u) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    if (failing_read != ~0u) mem::fail_nth(mem::Call::read, failing_read, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle);
    Reading out;
    std::vector<uint8_t> destination(size);
    for (int guard = 0; guard < 1000000; ++guard) {
        if (marks != nullptr && take_line_batch(stream, size, marks->marks, marks->leads_matter, batch) > 0) {
            for (uint16_t i = 0; i < batch.count; ++i) {
                const uint8_t kind = batch.kind[i];
                if (kind == empty_lines) {
                    EXPECT_GT(batch.length[i], 0u);
                    for (uint16_t n = 0; n < batch.length[i]; ++n) {
                        out.lines.push_back({"\n", true});
                        out.kind.push_back(kind);
                    }
                    continue;
                }
                const bool ended = (kind & line_ended) != 0;
                std::string text(reinterpret_cast<const char*>(stream.buffer) + batch.start[i], batch.length[i]);
                out.lines.push_back({ended ? text + '\n' : text, ended});
                out.kind.push_back(kind);
            }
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
        out.kind.push_back(0);
    }
    out.calls = mem::call_log();
    return out;
}

bool has_byte(const std::string& text, bool (*is)(uint8_t)) {
    for (unsigned char c : text) {
        if (is(c)) return true;
    }
    return false;
}

// The kinds a batch must give a line or part: whole lines are suspect
// exactly when the check finds a fault and special exactly when they hold a
// special byte; a part of a long line with a NUL or (where they matter) a
// lead byte is rough, and then may say nothing more.
void expect_kinds(const Reading& got, const Asked& a) {
    const blocks::Marks& m = a.marks;
    for (size_t i = 0; i < got.lines.size(); ++i) {
        const uint8_t kind = got.kind[i];
        if (kind == 0 || kind == empty_lines) continue;
        const Line& line = got.lines[i];
        const std::string text = line.ended ? line.text.substr(0, line.text.size() - 1) : line.text;
        bool special = false;
        for (unsigned char c : text) {
            special |= (m.bytes && (c == m.a || c == m.b)) || (m.controls && ascii::is_removed_control(c));
        }
        const bool rough = has_byte(text, [](uint8_t b) { return b == 0; }) ||
                           (a.leads_matter && has_byte(text, [](uint8_t b) { return is_sjis_lead(b); }));
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.text.data());
        const bool faulty = (m.nul || m.pairs) &&
                            validate_line(bytes, static_cast<uint16_t>(line.text.size()), m.pairs) != LineFault::none;
        SCOPED_TRACE("line " + std::to_string(i) + " " + shown(line.text) + " kind " + std::to_string(kind));
        if ((kind & line_rough) != 0) {
            EXPECT_TRUE(rough);
            continue;
        }
        if (rough && (kind & line_ended) == 0) ADD_FAILURE() << "a rough part not marked";
        EXPECT_EQ((kind & line_special) != 0, special);
        EXPECT_EQ((kind & line_suspect) != 0, faulty);
    }
}


TEST_P(LineScans, BatchesDeliverWhatReadLineDelivers) {
    std::mt19937 rng(7);
    const uint16_t sizes[] = {1538, 1538, 2048, 3, 4, 5, 40};
    unsigned batched_lines = 0, suspect_lines = 0, special_lines = 0;
    for (int round = 0; round < 300; ++round) {
        const size_t chunk = random_chunk(rng);
        const std::string input = random_input(rng, chunk == 1 || chunk == 2 ? 3000 : rng() % 50000);
        const uint16_t size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        const Asked& a = asked[round % (sizeof asked / sizeof asked[0])];
        set_line_scan(LineScan::reference);
        const Reading want = read_input(input, chunk, size, nullptr);
        set_line_scan(GetParam());
        const Reading got = read_input(input, chunk, size, &a);
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk) + ", size " +
                     std::to_string(size) + ", marks for " + a.name);
        ASSERT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.calls, want.calls);
        expect_kinds(got, a);
        for (uint8_t kind : got.kind) {
            batched_lines += kind != 0;
            suspect_lines += (kind & line_suspect) != 0;
            special_lines += (kind & line_special) != 0;
        }
        if (HasFailure()) return;
    }
    if (GetParam() != LineScan::reference) {
        EXPECT_GT(batched_lines, 10000u) << "the inputs hardly reach the batches";
        EXPECT_GT(suspect_lines, 500u) << "the inputs hardly hold faults";
        EXPECT_GT(special_lines, 500u) << "the inputs hardly hold special bytes";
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
        std::string(20480 - 1537 * 13, 'y') + std::string(1537 * 14, 'z') + "\n",  // a part that ends a load
    };
    for (const std::string& input : inputs) {
        for (size_t chunk : {size_t{0}, size_t{64}, size_t{20480}}) {
            for (const Asked& a : asked) {
                set_line_scan(LineScan::reference);
                const Reading want = read_input(input, chunk, 1538, nullptr);
                set_line_scan(GetParam());
                const Reading got = read_input(input, chunk, 1538, &a);
                SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes, chunk " + std::to_string(chunk) +
                             ", marks for " + a.name);
                ASSERT_EQ(got.lines, want.lines);
                EXPECT_EQ(got.calls, want.calls);
                expect_kinds(got, a);
            }
        }
    }
}

// Long lines come in parts, cut where read_line cuts them: a line just
// short of a part, of one, just over one, of many, its start moved over
// every offset of a block and of the load's end, in ASCII and with a lead
// byte or a NUL on either side of where a part ends.
TEST_P(LineScans, PartsOfLongLinesAtEveryOffset) {
    const std::string lines = repeated("line of text\r\n", 120);
    const size_t lengths[] = {1535, 1536, 1537, 1538, 3073, 3074, 3075, 1537 * 9 + 4};
    const char* const insides[] = {"", "\x82\xa0", "\x81", "\0"};
    unsigned rough = 0;
    for (size_t length : lengths) {
        for (size_t before = 0; before < 1700; before += before < 130 ? 1 : 97) {
            for (size_t inside = 0; inside < sizeof insides / sizeof insides[0]; ++inside) {
                std::string line(length, 'x');
                const std::string piece(insides[inside], inside == 3 ? 1 : strlen(insides[inside]));
                // Across the end of the first part, or at the end of the line.
                const size_t at = std::min<size_t>(1536 - piece.size() / 2, length - piece.size());
                if (!piece.empty()) line.replace(at, piece.size(), piece);
                std::string input = lines.substr(0, before);
                input += line + "\n" + lines + line + "\r\n" + std::string(20480 - 700, 'q') + line;
                const Asked& a = asked[(before + inside) % (sizeof asked / sizeof asked[0])];
                set_line_scan(LineScan::reference);
                const Reading want = read_input(input, 0, 1538, nullptr);
                set_line_scan(GetParam());
                const Reading got = read_input(input, 0, 1538, &a);
                SCOPED_TRACE(std::to_string(length) + " bytes after " + std::to_string(before) + ", inside " +
                             shown(piece) + ", marks for " + a.name);
                ASSERT_EQ(got.lines, want.lines);
                EXPECT_EQ(got.calls, want.calls);
                expect_kinds(got, a);
                for (uint8_t kind : got.kind) rough += (kind & line_rough) != 0;
                if (HasFailure()) return;
            }
        }
    }
    if (GetParam() != LineScan::reference) {
        EXPECT_GT(rough, 100u);
    }
}

// Runs of empty lines of every kind of line end, across blocks, batches and
// loads, after a line and alone.
TEST_P(LineScans, RunsOfEmptyLines) {
    const std::string runs[] = {std::string(50000, '\n'), std::string(50000, '\r'), repeated("\r\n", 25000),
                                repeated("\n\r", 25000), repeated("\r\r\n", 20000),
                                repeated("a\n\n\n", 9000) + repeated("b\r\n\r\n", 9000)};
    for (const std::string& run : runs) {
        for (size_t chunk : {size_t{0}, size_t{63}, size_t{4096}}) {
            for (const std::string& input : {run, "x" + run + "y\n"}) {
                set_line_scan(LineScan::reference);
                const Reading want = read_input(input, chunk, 1538, nullptr);
                set_line_scan(GetParam());
                const Reading got = read_input(input, chunk, 1538, &asked[2]);
                ASSERT_EQ(got.lines, want.lines) << shown(input.substr(0, 6)) << "..., chunk " << chunk;
                EXPECT_EQ(got.calls, want.calls);
            }
        }
    }
}

// The checked pass, where it takes lines, gives their bytes with the line
// ends written; batches and read_line take the rest, as the converter mixes
// them. No line the check finds faulty, and no part of a long line with a
// NUL or a lead byte, goes through the pass.
TEST_P(LineScans, CheckedPassTakesOnlySoundLines) {
    std::mt19937 rng(17);
    static uint8_t scratch[61440];
    for (int round = 0; round < 200; ++round) {
        const size_t chunk = random_chunk(rng);
        std::string input = random_input(rng, chunk == 1 || chunk == 2 ? 3000 : rng() % 60000);
        if (round % 4 == 0) input += std::string(1537 * (1 + rng() % 20) + rng() % 3, 'q') + "\n" + input;
        const bool pairs = round % 3 != 0;
        const blocks::Marks check{true, pairs, false, false, 0, 0};
        const uint8_t eols[][2] = {{'\r', '\n'}, {'\n', 0}, {'\r', 0}};
        set_eol_sequence(eols[round % 3][0], eols[round % 3][1]);
        set_line_scan(LineScan::reference);
        const Reading want = read_input(input, chunk, 1538, nullptr);
        std::string want_out;
        for (const Line& l : want.lines) {
            const bool lf = l.ended;
            want_out += l.text.substr(0, l.text.size() - (lf ? 1 : 0));
            if (lf) want_out += std::string(reinterpret_cast<const char*>(eols[round % 3]), eols[round % 3][1] ? 2 : 1);
        }

        set_line_scan(GetParam());
        mem::reset();
        mem::set_stdin(input);
        mem::set_read_chunk(chunk);
        init_stream(stream, dos::stdin_handle);
        LineGather g;
        start_gather(g, dos::stdout_handle, scratch, sizeof scratch);
        std::vector<uint8_t> line(1538);
        size_t delivered = 0;  // parts so far
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk));
        for (int guard = 0; guard < 1000000; ++guard) {
            const uint32_t passed = pass_lines(stream, g, 1538, check);
            ASSERT_LE(delivered + passed, want.lines.size());
            for (size_t i = delivered; i < delivered + passed; ++i) {
                const Line& l = want.lines[i];
                const auto* bytes = reinterpret_cast<const uint8_t*>(l.text.data());
                ASSERT_EQ(validate_line(bytes, static_cast<uint16_t>(l.text.size()), pairs), LineFault::none)
                    << "line " << i << " " << l;
                if (l.text.size() == 1537 && !l.ended) {
                    for (unsigned char c : l.text) ASSERT_TRUE(c != 0 && !(pairs && is_sjis_lead(c))) << "part " << i;
                }
            }
            delivered += passed;
            if (passed > 0) continue;
            ASSERT_TRUE(flush_gather(g));
            if (take_line_batch(stream, 1538, check, pairs, batch) > 0) {
                for (uint16_t i = 0; i < batch.count; ++i) {
                    const uint16_t lines = batch.kind[i] == empty_lines ? batch.length[i] : 1;
                    const bool ended = batch.kind[i] == empty_lines || (batch.kind[i] & line_ended) != 0;
                    for (uint16_t n = 0; n < lines; ++n) {
                        std::string text = batch.kind[i] == empty_lines
                                               ? std::string()
                                               : std::string(reinterpret_cast<const char*>(stream.buffer) +
                                                                 batch.start[i], batch.length[i]);
                        if (ended) text += '\n';
                        (void)write_whole_line(dos::stdout_handle, reinterpret_cast<const uint8_t*>(text.data()),
                                               static_cast<uint16_t>(text.size()));
                    }
                    delivered += lines;
                }
                continue;
            }
            const IoResult r = read_line(stream, line.data(), 1538);
            ASSERT_TRUE(r.ok);
            if (r.count == 0) break;
            (void)write_whole_line(dos::stdout_handle, line.data(), r.count);
            ++delivered;
        }
        EXPECT_EQ(delivered, want.lines.size());
        ASSERT_EQ(first_difference(mem::standard_output(), want_out), "");
    }
    set_eol_sequence('\r', '\n');
}

struct Passed {
    std::string out;
    std::vector<std::string> calls;
    uint32_t parts;
    bool ok;
};

// The input through read_line and the line writer, part by part; and
// through pass_input.
Passed pass_each_way(const std::string& input, size_t chunk, bool whole, unsigned failing_read) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    if (failing_read != ~0u) mem::fail_nth(mem::Call::read, failing_read, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle);
    Passed p{{}, {}, 0, true};
    if (whole) {
        static uint8_t scratch[61440];
        LineGather g;
        start_gather(g, dos::stdout_handle, scratch, sizeof scratch);
        const PassResult r = pass_input(stream, g, 1538, p.parts);
        p.ok = r.ok;
        EXPECT_TRUE(r.ok || r.error == dos::err_read_fault);
    } else {
        uint8_t line[1538];
        for (;;) {
            ++p.parts;
            const IoResult r = read_line(stream, line, sizeof line);
            if (!r.ok) {
                p.ok = false;
                break;
            }
            if (r.count == 0) {
                --p.parts;
                break;
            }
            (void)write_whole_line(dos::stdout_handle, line, r.count);
        }
    }
    p.out = mem::standard_output();
    p.calls = mem::call_log();
    return p;
}

// The whole input passed through gives the bytes and line ends the line
// writer gives each part, written where it writes them (between the same
// reads), and counts the same parts: after a failed read, with the one
// being read.
TEST_P(LineScans, WholeInputsPassAsPartsAreWritten) {
    std::mt19937 rng(13);
    for (int round = 0; round < 200; ++round) {
        const size_t chunk = random_chunk(rng);
        std::string input = random_input(rng, chunk == 1 || chunk == 2 ? 3000 : rng() % 90000);
        if (round % 5 == 0) input += std::string(rng() % 40000, 'z');  // a long last line
        const uint8_t eols[][2] = {{'\r', '\n'}, {'\n', 0}, {'\r', 0}};
        set_eol_sequence(eols[round % 3][0], eols[round % 3][1]);
        const unsigned failing = round % 4 == 3 ? rng() % 6 : ~0u;
        set_line_scan(LineScan::reference);
        const Passed want = pass_each_way(input, chunk, false, failing);
        set_line_scan(GetParam());
        const Passed got = pass_each_way(input, chunk, true, failing);
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk));
        EXPECT_EQ(got.ok, want.ok);
        EXPECT_EQ(got.parts, want.parts);
        ASSERT_EQ(first_difference(got.out, want.out), "");
        EXPECT_EQ(shown(grouped(got.calls)), shown(grouped(want.calls)));
    }
    set_eol_sequence('\r', '\n');
}

INSTANTIATE_TEST_SUITE_P(, LineScans, random_text::every_line_scan, random_text::line_scan_name);

}  // namespace
