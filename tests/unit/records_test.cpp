// The records of lines that the classifier finds in each load, against the
// parts that read_line delivers: random inputs made of the bytes that matter
// (line ends, lead bytes, NUL, control codes, blanks), Japanese long lines
// with pairs and broken pairs at every offset around the ends of parts and
// loads, runs of empty lines, random read sizes; with pairs kept whole and
// without, every set of marks, every lane width. What each record says it
// holds must be what its text holds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "converter/filters.h"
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
LineRecords records;

constexpr uint16_t size = 1538;  // the converter's read limit

// What the scans may be asked to mark: nothing, the faults the check looks
// for with and without pairs, the bytes that -t and -s look at, the control
// codes that -c removes.
struct Asked {
    const char* name;
    blocks::Marks marks;
};
const Asked asked[] = {
    {"line ends", blocks::line_ends_alone},
    {"NUL", {true, false, false, false, 0, 0}},
    {"NUL and pairs", {true, true, false, false, 0, 0}},
    {"tabs", {true, true, true, false, '\t', '\t'}},
    {"tabs and spaces", {true, false, true, false, '\t', ' '}},
    {"control codes", {true, true, false, true, 0, 0}},
};

// A part as read_line delivers it: the text with its LF when it ended a
// line, and how it ends: '+' a line end, '/' cut, '-' the input's end;
// with what the classifier said of it (0 for read_line's).
struct Part {
    std::string text;
    char end;
    bool operator==(const Part& o) const { return text == o.text && end == o.end; }
};

std::ostream& operator<<(std::ostream& os, const Part& p) {
    return os << '"' << shown(p.text.substr(0, 40)) << (p.text.size() > 40 ? "..." : "") << "\" (" << p.text.size()
              << ")" << p.end;
}

struct Reading {
    std::vector<Part> parts;
    std::vector<uint8_t> kind;
    bool ok = true;
    std::vector<std::string> calls;
};

void start(const std::string& input, size_t chunk, bool pairs_whole, unsigned failing_read) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    if (failing_read != ~0u) mem::fail_nth(mem::Call::read, failing_read, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle, pairs_whole);
}

Reading by_read_line(const std::string& input, size_t chunk, bool pairs_whole, unsigned failing_read = ~0u) {
    start(input, chunk, pairs_whole, failing_read);
    Reading out;
    std::vector<uint8_t> destination(size);
    for (;;) {
        const IoResult r = read_line(stream, destination.data(), size);
        if (!r.ok) {
            out.ok = false;
            break;
        }
        if (r.count == 0) break;
        out.parts.push_back({std::string(destination.begin(), destination.begin() + r.count),
                             stream.line_ended ? '+' : stream.line_cut ? '/' : '-'});
        out.kind.push_back(0);
    }
    out.calls = mem::call_log();
    return out;
}

void take(Reading& out, const LineRecords& r) {
    for (uint16_t i = 0; i < r.count; ++i) {
        const uint8_t kind = r.kind[i];
        if (kind == empty_run) {
            EXPECT_GT(r.length[i], 0u);
            for (uint16_t n = 0; n < r.length[i]; ++n) {
                out.parts.push_back({"\n", '+'});
                out.kind.push_back(kind);
            }
            continue;
        }
        const std::string text(reinterpret_cast<const char*>(stream.area) + r.start[i], r.length[i]);
        const bool ended = (kind & ends_line) != 0;
        EXPECT_FALSE(ended && (kind & cut_here) != 0);
        out.parts.push_back({ended ? text + '\n' : text, ended ? '+' : (kind & cut_here) != 0 ? '/' : '-'});
        out.kind.push_back(kind);
    }
}

Reading by_records(const std::string& input, size_t chunk, bool pairs_whole, const Asked& a,
                   unsigned failing_read = ~0u) {
    start(input, chunk, pairs_whole, failing_read);
    Reading out;
    for (int guard = 0; guard < 1000000; ++guard) {
        scan_records(stream, size - 1, a.marks, records);
        take(out, records);
        if (!records.load_done) continue;
        uint16_t error = 0;
        const Load outcome = next_load(stream, records, error);
        if (outcome == Load::failed) {
            out.ok = false;
            break;
        }
        if (outcome == Load::end) {
            take(out, records);
            break;
        }
    }
    out.calls = mem::call_log();
    return out;
}

// The parts alike, or where they first differ.
void expect_same_parts(const Reading& got, const Reading& want) {
    size_t at = 0;
    while (at < got.parts.size() && at < want.parts.size() && got.parts[at] == want.parts[at]) ++at;
    if (at == got.parts.size() && at == want.parts.size()) return;
    std::string shown_got, shown_want;
    for (size_t i = at; i < at + 3; ++i) {
        if (i < got.parts.size()) shown_got += testing::PrintToString(got.parts[i]) + " ";
        if (i < want.parts.size()) shown_want += testing::PrintToString(want.parts[i]) + " ";
    }
    ADD_FAILURE() << "part " << at << " of " << got.parts.size() << " (want " << want.parts.size()
                  << "): got " << shown_got << "\nwant " << shown_want;
}

// What a record says it holds against its text: suspect exactly when the
// check finds a fault, special exactly when it holds a special byte, a
// later part exactly after a cut one. The input's last line without a line
// end is always both.
void expect_kinds(const Reading& got, const Asked& a) {
    const blocks::Marks& m = a.marks;
    char before = '+';
    for (size_t i = 0; i < got.parts.size(); ++i) {
        const uint8_t kind = got.kind[i];
        const Part& part = got.parts[i];
        SCOPED_TRACE("part " + std::to_string(i) + " " + shown(part.text.substr(0, 60)) + " kind " +
                     std::to_string(kind));
        if (kind != empty_run) {
            EXPECT_EQ((kind & later_part) != 0, before == '/');
        }
        before = part.end;
        if (kind == empty_run || part.end == '-') {
            if (part.end == '-') {
                EXPECT_EQ(kind & (suspect | special), suspect | special);
            }
            continue;
        }
        const std::string text = part.end == '+' ? part.text.substr(0, part.text.size() - 1) : part.text;
        bool holds_special = false;
        for (unsigned char c : text) {
            holds_special |= (m.bytes && (c == m.a || c == m.b)) || (m.controls && ascii::is_removed_control(c));
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const bool faulty = (m.nul || m.pairs) &&
                            validate_line(bytes, static_cast<uint16_t>(text.size()), m.pairs) != LineFault::none;
        EXPECT_EQ((kind & special) != 0, holds_special);
        EXPECT_EQ((kind & suspect) != 0, faulty);
    }
}

// Pairs are looked at only where they are kept whole (a part cut by bytes
// may split one).
Asked for_pairs(const Asked& a, bool pairs_whole) {
    Asked b = a;
    b.marks.pairs = a.marks.pairs && pairs_whole;
    return b;
}

void expect_same_reading(const std::string& input, size_t chunk, bool pairs_whole, const Asked& asked_for) {
    const Asked a = for_pairs(asked_for, pairs_whole);
    const Reading want = by_read_line(input, chunk, pairs_whole);
    const Reading got = by_records(input, chunk, pairs_whole, a);
    expect_same_parts(got, want);
    if (::testing::Test::HasFailure()) return;
    EXPECT_EQ(got.calls, want.calls);
    expect_kinds(got, a);
}

// Japanese prose, now and then a control code, a NUL, a TAB or a broken
// pair: the text that keeps the pairs' parity busy across blocks.
std::string japanese(std::mt19937& rng, size_t length) {
    static const char* const pieces[] = {"\x93\xfa\x96\x7b\x8c\xea", "\x82\xa0\x82\xa2", "\x83\x41\x83\x43",
                                         "\x81\x40",                 "\x95\x5c\x8e\xa6", "\x88\x9f\x88\x9f",
                                         "\xe0\x40\xfc\xfc",         "\x81\x42",         "abc",
                                         "\xb1\xb2"};
    static const char* const rare[] = {"\t", " ", "\x01", "", "\x81\x20", "\x9f"};  // 3: a NUL
    std::string s;
    while (s.size() < length) {
        s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        if (rng() % 97 == 0) s += rng() % 6 == 3 ? std::string(1, '\0') : std::string(rare[rng() % 6]);
    }
    s.resize(length);
    return s;
}

TEST_P(LineScans, RecordsAreTheLinesReadLineDelivers) {
    std::mt19937 rng(7);
    unsigned records_seen = 0, suspect_seen = 0, special_seen = 0, cut_seen = 0;
    for (int round = 0; round < 300; ++round) {
        const size_t chunk = random_chunk(rng);
        const std::string input = random_input(rng, chunk == 1 || chunk == 2 ? 3000 : rng() % 50000);
        const bool pairs_whole = rng() % 4 != 0;
        const Asked a = for_pairs(asked[round % (sizeof asked / sizeof asked[0])], pairs_whole);
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk) + ", pairs whole " +
                     std::to_string(pairs_whole) + ", marks for " + a.name);
        set_line_scan(GetParam());
        const Reading want = by_read_line(input, chunk, pairs_whole);
        const Reading got = by_records(input, chunk, pairs_whole, a);
        expect_same_parts(got, want);
        if (HasFailure()) return;
        EXPECT_EQ(got.calls, want.calls);
        expect_kinds(got, a);
        for (size_t i = 0; i < got.kind.size(); ++i) {
            records_seen += 1;
            suspect_seen += (got.kind[i] & suspect) != 0;
            special_seen += (got.kind[i] & special) != 0;
            cut_seen += got.parts[i].end == '/';
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(records_seen, 10000u) << "the inputs are too short";
    EXPECT_GT(suspect_seen, 500u) << "the inputs hardly hold faults";
    EXPECT_GT(special_seen, 500u) << "the inputs hardly hold special bytes";
    EXPECT_GT(cut_seen, 500u) << "the inputs hardly hold long lines";
}

// The places where a load ends, which random inputs seldom hit exactly.
TEST_P(LineScans, LoadEdges) {
    const std::string x20479(20479, 'x');
    const std::vector<std::string> inputs = {
        x20479 + "\r\nyz\n",    // CR LF split between loads
        x20479 + "\ryz\n",      // a CR that ends a load, alone
        x20479 + "\x1arest\n",  // a mark that ends a load is data when more follows
        "ab\ncd\r\n\x1a",       // a final mark
        "ab\ncd\r\n\x1a\x1a",   // a mark before the final one is a line
        std::string(1536, 'a') + "\n" + std::string(1537, 'b') + "\n" + std::string(1538, 'c') + "\r\n",
        std::string(100, 'q') + "\r",
        "\x81\n\x81",                 // a lead byte before a line end, and one that ends the input
        std::string(20479, '\x81') + "\n",  // lead bytes pair up across blocks, parts and loads
        std::string(63, 'a') + "\x81\nb\n" + std::string(62, 'a') + "\x81\x81\x81\nb\n",
        std::string(64 * 3, '\n'),
        std::string(300, '\r'),
        std::string(20480 - 1537 * 13, 'y') + std::string(1537 * 14, 'z') + "\n",  // a part that ends a load
        std::string(20480 - 1537 * 13 - 1, 'y') + "\x82\xa0" + std::string(1537 * 2, 'z') + "\n",
        std::string(20480 - 1537 * 13 - 1, 'y') + "\x81\n",  // a broken lead byte that ends a part and a load
        std::string(1537, 'x'),                            // a last line as long as a part
        std::string(1536, 'x') + "\x81",
    };
    for (const std::string& input : inputs) {
        for (size_t chunk : {size_t{0}, size_t{64}, size_t{1537}, size_t{20480}}) {
            for (bool pairs_whole : {true, false}) {
                for (const Asked& a : asked) {
                    set_line_scan(GetParam());
                    SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes, chunk " +
                                 std::to_string(chunk) + ", pairs whole " + std::to_string(pairs_whole) +
                                 ", marks for " + a.name);
                    expect_same_reading(input, chunk, pairs_whole, a);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Long lines of Japanese text come in parts cut on character boundaries:
// lines about one part long, two and many, their start moved over every
// offset of a block and of the load's end, a pair, a lone lead byte, a NUL
// or a control code on either side of where a part ends.
TEST_P(LineScans, JapaneseLongLinesAtEveryOffset) {
    std::mt19937 rng(1537);
    const std::string lines = repeated("\x93\xfa\x96\x7b line\r\n", 100);
    const size_t lengths[] = {1535, 1536, 1537, 1538, 3073, 3074, 3075, 1537 * 9 + 4};
    const char* const insides[] = {"\x82\xa0", "\x81", "\x88\x9f\x88", "\x01"};
    for (size_t length : lengths) {
        for (size_t before = 0; before < 1700; before += before < 66 ? 1 : 211) {
            for (size_t inside = 0; inside < sizeof insides / sizeof insides[0]; ++inside) {
                std::string line = japanese(rng, length);
                const std::string piece(insides[inside]);
                const size_t at = std::min<size_t>(1536 - piece.size() / 2 + (before % 3), length - piece.size());
                line.replace(at, piece.size(), piece);
                std::string input = lines.substr(0, before);
                input += line + "\n" + lines + line + "\r\n" + japanese(rng, 20480 - 700) + "\n" + line;
                const Asked& a = asked[(before + inside) % (sizeof asked / sizeof asked[0])];
                set_line_scan(GetParam());
                SCOPED_TRACE(std::to_string(length) + " bytes after " + std::to_string(before) + ", inside " +
                             shown(piece) + ", marks for " + a.name);
                expect_same_reading(input, before % 5 == 0 ? 1000 : 0, (before + inside) % 7 != 0, a);
                if (HasFailure()) return;
            }
        }
    }
}

// Runs of empty lines of every kind of line end, across blocks, batches and
// loads, after a line and alone.
TEST_P(LineScans, RunsOfEmptyLines) {
    const std::string runs[] = {std::string(50000, '\n'), std::string(50000, '\r'), repeated("\r\n", 25000),
                                repeated("\n\r", 25000), repeated("\r\r\n", 20000),
                                repeated("a\n\n\n", 9000) + repeated("b\r\n\r\n", 9000)};
    for (const std::string& run : runs) {
        for (size_t chunk : {size_t{0}, size_t{4095}}) {
            for (const std::string& input : {"x" + run + "y\n", std::string(1537, 'z') + run}) {
                set_line_scan(GetParam());
                SCOPED_TRACE(shown(input.substr(0, 6)) + "..., chunk " + std::to_string(chunk));
                expect_same_reading(input, chunk, true, asked[2]);
                if (HasFailure()) return;
            }
        }
    }
}

// A failed read loses the part in progress, as read_line loses it, after the
// same records as the parts before it.
TEST_P(LineScans, FailedReadEndsTheRecords) {
    std::mt19937 rng(3);
    const std::string input = japanese(rng, 30000) + "\n" + random_input(rng, 60000);
    for (unsigned failing : {0u, 1u, 2u, 4u}) {
        set_line_scan(GetParam());
        const Reading want = by_read_line(input, 0, true, failing);
        const Reading got = by_records(input, 0, true, asked[2], failing);
        EXPECT_FALSE(want.ok);
        EXPECT_FALSE(got.ok);
        SCOPED_TRACE("failing read " + std::to_string(failing));
        expect_same_parts(got, want);
        EXPECT_EQ(got.calls, want.calls);
    }
}

INSTANTIATE_TEST_SUITE_P(, LineScans, random_text::every_line_scan, random_text::line_scan_name);

}  // namespace
