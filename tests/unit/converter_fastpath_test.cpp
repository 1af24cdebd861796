// The converter with lines taken in batches from the input buffer against
// the converter taking every line through read_line: random inputs made of
// the bytes that matter, random read sizes, the options under which lines
// pass through, and faults injected into any call. Output, warnings, exit
// code and every DOS call must be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/convert.h"
#include "lib/lineio.h"
#include "lib/number.h"
#include "program.h"

namespace mem = dos::memory;

namespace {

const uint8_t alphabet[] = {0x0D, 0x0A, 0x1A, 0x00, 0x09, 0x20, 0x81, 0x9F, 0xE0, 0xFC, 0x82,
                            0x40, 0x7F, 0x80, 0xA0, 0xFD, 0x5C, 'a', 'z', 'Q', '"'};

// Lines of Shift-JIS text, now and then one with a fault, a long one, or a
// run of bare line ends.
std::string random_input(std::mt19937& rng, size_t length) {
    static const char* const pieces[] = {"\x8a\xbf\x8e\x9a", "\x82\xa0\x82\xa2", "\xb1\xb2", "int x = 0;", "\t",
                                         "  ", "\x81\x40", "\x95\x5c"};
    std::string s;
    while (s.size() < length) {
        switch (rng() % 12) {
        case 0: s.append(1 + rng() % 4000, 'x'); break;
        case 1: s.append(1 + rng() % 5, rng() % 2 ? '\r' : '\n'); break;
        case 2:
            for (unsigned n = rng() % 40; n > 0; --n) s += static_cast<char>(alphabet[rng() % sizeof alphabet]);
            break;
        default:
            for (unsigned n = rng() % 8; n > 0; --n) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            s += rng() % 2 ? "\r\n" : "\n";
        }
    }
    s.resize(length);
    if (rng() % 4 == 0) s += '\x1a';
    return s;
}

struct Outcome {
    ProgramRun run;
    std::vector<std::string> calls;
    std::map<std::string, std::string> files;
};

struct Scenario {
    std::string tail;
    std::vector<std::pair<std::string, std::string>> files;
    std::string stdin_bytes;
    size_t chunk;
    int fault_at;  // -1: none
    bool short_write;
};

Outcome run_with(LineScan scan, const Scenario& s) {
    set_line_scan(scan);
    mem::reset();
    for (const auto& [name, bytes] : s.files) mem::add_file(name, bytes);
    mem::set_stdin(s.stdin_bytes);
    mem::set_read_chunk(s.chunk);
    if (s.fault_at >= 0) {
        if (s.short_write) mem::short_write_at(static_cast<unsigned>(s.fault_at));
        else mem::fail_call(static_cast<unsigned>(s.fault_at), dos::err_write_fault);
    }
    Outcome o{run_program(converter_main, s.tail), mem::call_log(), disk()};
    set_line_scan(LineScan::vectors);
    return o;
}

void expect_same(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.run.exit_code, want.run.exit_code);
    EXPECT_EQ(got.run.out, want.run.out);
    EXPECT_EQ(got.run.err, want.run.err);
    EXPECT_EQ(got.files, want.files);
    EXPECT_EQ(got.calls, want.calls);
}

// Option words under which a line leaves as it came, only its line end
// changed, and some under which it must not.
const char* const options[] = {"",    " -r1", " -r2", " -r3", " -a", " -k-", " -r1 -k-", " -k", " -oOUT.TXT",
                               " -o", " -u",  " -l",  " -m",  " -c", " -d2", " -n",      " -t4", " -s4 -r1"};

TEST(ConverterFastPath, BatchesGiveWhatLineByLineGives) {
    std::mt19937 rng(5);
    unsigned warned = 0;
    for (int round = 0; round < 300; ++round) {
        Scenario s;
        const size_t chunks[] = {0, 0, 1, 5, 64, 1000, 20479};
        s.chunk = chunks[rng() % (sizeof chunks / sizeof chunks[0])];
        const size_t length = s.chunk == 1 ? 2000 : rng() % 45000;
        s.tail = options[rng() % (sizeof options / sizeof options[0])];
        if (rng() % 2) {
            s.files = {{"A.TXT", random_input(rng, length)}, {"B.TXT", random_input(rng, length / 3)}};
            s.tail += " A.TXT B.TXT";
        } else {
            s.stdin_bytes = random_input(rng, length);
        }
        s.fault_at = -1;
        s.short_write = false;
        SCOPED_TRACE("round " + std::to_string(round) + ": options" + s.tail + ", chunk " + std::to_string(s.chunk));
        const Outcome want = run_with(LineScan::reference, s);
        warned += !want.run.err.empty();
        for (LineScan scan : {LineScan::words, LineScan::vectors}) expect_same(run_with(scan, s), want);

        // The same run with one write failing or taking only half its bytes.
        s.fault_at = static_cast<int>(rng() % want.calls.size());
        s.short_write = rng() % 2;
        const Outcome faulted = run_with(LineScan::reference, s);
        expect_same(run_with(LineScan::vectors, s), faulted);
        if (HasFailure()) return;
    }
    EXPECT_GT(warned, 100u) << "the inputs hardly hold faulty lines";
}

// Warnings count the 1537-byte parts of long lines, and the lines read the
// slow way at the start of every load, with the step.
TEST(ConverterFastPath, WarningsCarryTheLineNumbersOfTheSlowPath) {
    const std::string input = std::string(4000, 'a') + "\n" + "b\x81\n" + std::string(20470, 'c') + "\r\n" +
                              std::string("d\0\n", 3) + std::string(64 * 20, '\n') + "\x81";
    for (const char* tail : {" -r1", " -k-", " -k"}) {
        const Scenario s{tail, {}, input, 0, -1, false};
        const Outcome want = run_with(LineScan::reference, s);
        ASSERT_FALSE(want.run.err.empty());
        expect_same(run_with(LineScan::vectors, s), want);
    }
}

// The prefix kept from line to line, its last digit raised, against the
// number formatted anew for every line: across carries, cut widths, the
// natural width, steps and the wrap at 2^32.
TEST(ConverterFastPath, KeptPrefixShowsEveryNumber) {
    struct Case {
        const char* option;
        uint8_t width;
        uint16_t step;
        uint32_t zero;
    };
    const Case cases[] = {
        {" -n", 5, 1, 0},           {" -n0", 0, 1, 0},     {" -n2", 2, 1, 0},
        {" -n1", 1, 1, 0},          {" -n3,7", 3, 7, 0},   {" -n0,1,4294967290", 0, 1, 4294967290u},
        {" -n4,1,4294967200", 4, 1, 4294967200u},          {" -n,1,99990,:", 5, 1, 99990},
    };
    std::string input;
    for (int i = 0; i < 1200; ++i) input += "x\n";
    for (const Case& c : cases) {
        mem::reset();
        mem::set_stdin(input);
        const ProgramRun r = run_program(converter_main, std::string(c.option) + " -r1");
        std::string want;
        uint32_t number = c.zero;
        const char* separator = std::string(c.option).find(':') != std::string::npos ? ":" : " : ";
        for (int i = 0; i < 1200; ++i) {
            number += c.step;
            char digits[40];
            char* end = format_number(number, fmt_none, c.width, c.width, digits);
            want += std::string(digits, end) + separator + "x\n";
        }
        EXPECT_EQ(r.out, want) << c.option;
    }
}

}  // namespace
