// The converter with lines taken in batches from the input buffer against
// the converter taking every line through read_line: random inputs made of
// the bytes that matter, random read sizes, the options under which lines
// pass through, and faults injected into any call. Output, warnings, exit
// code and every DOS call must be the same, but that the batches gather
// into one write what the line-by-line path writes in several.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "converter/convert.h"
#include "lib/records.h"
#include "lib/number.h"
#include "calls.h"
#include "random_text.h"
#include "shown.h"
#include "program.h"

namespace mem = dos::memory;
using random_text::repeated;

namespace {

const uint8_t alphabet[] = {0x0D, 0x0A, 0x1A, 0x00, 0x09, 0x20, 0x81, 0x9F, 0xE0, 0xFC, 0x82, 0x40, 0x7F,
                            0x80, 0xA0, 0xFD, 0x5C, 'a',  'z',  'Q',  '"',  0x0C, 0x01, 0x07, 0x08, 0x1B};

// Lines of Shift-JIS text, now and then one with a fault, a control code or
// a broken pair, a long one, or a run of bare line ends.
std::string random_input(std::mt19937& rng, size_t length) {
    static const char* const pieces[] = {"\x8a\xbf\x8e\x9a", "\x82\xa0\x82\xa2", "\xb1\xb2", "int x = 0;", "\t",
                                         "  ", "\x81\x40", "\x95\x5c", " \x0c ", "\x02", "\x81 ", "\x9f\x7f"};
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
    int failing_read = -1;  // the read, counted from 0, that fails; -1: none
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
    if (s.failing_read >= 0) mem::fail_nth(mem::Call::read, static_cast<unsigned>(s.failing_read), dos::err_read_fault);
    Outcome o{run_program(converter_main, s.tail), mem::call_log(), disk()};
    set_line_scan(LineScan::vectors);
    return o;
}

// The call of `got` that writes the byte that call `index` of `want` starts
// with (or the same call, when it is no write).
size_t matching_call(const std::vector<std::string>& want, size_t index, const std::vector<std::string>& got) {
    const std::vector<CallGroup> w = grouped(want), g = grouped(got);
    for (size_t n = 0; n < w.size(); ++n) {
        size_t offset = 0;
        for (size_t k = 0; k < w[n].calls.size(); ++k) {
            if (w[n].calls[k] == index) {
                size_t at = 0;
                for (size_t j = 0; j < g.at(n).calls.size(); ++j) {
                    at += g[n].counts[j];
                    if (at > offset || j + 1 == g[n].calls.size()) return g[n].calls[j];
                }
            }
            offset += w[n].counts[k];
        }
    }
    ADD_FAILURE() << "no call " << index;
    return 0;
}

void expect_same(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.run.exit_code, want.run.exit_code);
    EXPECT_EQ(got.run.out, want.run.out);
    EXPECT_EQ(got.run.err, want.run.err);
    EXPECT_EQ(got.files, want.files);
    EXPECT_EQ(shown(grouped(got.calls)), shown(grouped(want.calls)));
}

// After a failed or short write, the two paths have lost different bytes of
// the group of writes it hit; all else must be the same: the warnings, the
// exit code, every other call, and the files but the one written to.
void expect_same_but_lost_bytes(const Outcome& got, const Outcome& want, const std::string& written) {
    EXPECT_EQ(got.run.exit_code, want.run.exit_code);
    EXPECT_EQ(got.run.err, want.run.err);
    auto others = [&](std::map<std::string, std::string> files) {
        files.erase(written);
        return files;
    };
    EXPECT_EQ(others(got.files), others(want.files));
    auto calls_but_writes = [](const std::vector<std::string>& log) {
        std::vector<std::string> calls;
        for (const CallGroup& g : grouped(log)) {
            if (g.call.rfind("write ", 0) != 0) calls.push_back(g.call);
        }
        return calls;
    };
    EXPECT_EQ(calls_but_writes(got.calls), calls_but_writes(want.calls));
}

// Option words under which a line leaves as it came, only its line end
// changed, and some under which it must not.
const char* const options[] = {"",    " -r1", " -r2", " -r3", " -a", " -k-", " -r1 -k-", " -k", " -oOUT.TXT",
                               " -o", " -u",  " -l",  " -m",  " -c", " -d2", " -n",      " -t4", " -s4 -r1",
                               " -u -k-", " -n -u", " -l -n0,3", " -n,,,\r", " -n,,,:\x81", " -m -k-", " -m -n -u",
                               " -t4 -m -u", " -s8 -b", " -n -t4", " -s2 -z1 -k-", " -c -r1", " -c -r2 -u",
                               " -c -n", " -c -k-", " -c -m -d1", " -d3 -k-", " -d9 -u", " -c -t4", " -n,,a -u"};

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
        for (LineScan scan : {LineScan::words, LineScan::vectors, LineScan::base_vectors, LineScan::wide_vectors}) {
            expect_same(run_with(scan, s), want);
        }

        // The same run with one call failing, or a write taking only half its
        // bytes, in each path the call that the other one's fault hits.
        const Outcome batched = run_with(LineScan::vectors, s);
        const size_t index = rng() % want.calls.size();
        s.short_write = rng() % 2;
        s.fault_at = static_cast<int>(index);
        const Outcome faulted = run_with(LineScan::reference, s);
        s.fault_at = static_cast<int>(matching_call(want.calls, index, batched.calls));
        const Outcome batched_faulted = run_with(LineScan::vectors, s);
        if (want.calls[index].rfind("write ", 0) == 0) {
            expect_same_but_lost_bytes(batched_faulted, faulted, s.tail.find("-oOUT") != std::string::npos ? "OUT.TXT" : "");
        } else {
            expect_same(batched_faulted, faulted);
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(warned, 100u) << "the inputs hardly hold faulty lines";
}

// The scans against the line-by-line way for one input, under the option
// words given: output, warnings, exit code and DOS calls.
void expect_every_scan_alike(const std::string& input, const std::vector<const char*>& tails, size_t chunk = 0) {
    for (const char* tail : tails) {
        const Scenario s{tail, {}, input, chunk, -1, false};
        const Outcome want = run_with(LineScan::reference, s);
        for (LineScan scan : {LineScan::words, LineScan::vectors, LineScan::base_vectors, LineScan::wide_vectors}) {
            SCOPED_TRACE(std::string("options") + tail + ", scan " + std::to_string(static_cast<int>(scan)));
            expect_same(run_with(scan, s), want);
        }
    }
}

// Long lines come in parts, each its own line to the filters: a line just
// short of a part, of one, just over one, of many, after text of every
// length that moves its parts over the blocks and the end of a load, in
// ASCII (which goes through the faster ways) and with a control code, a
// pair cut by a part's end or a NUL (which are looked at alone).
TEST(ConverterFastPath, PartsOfLongLinesAtEveryOffset) {
    const std::vector<const char*> tails = {"", " -r1", " -n", " -t4", " -u", " -m", " -c", " -d2", " -n -u"};
    const size_t lengths[] = {1536, 1537, 1538, 3074, 20000};
    const char* const insides[] = {"", "\x01", "\x82\xa0", "\x00"};
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += i % 7 ? "a line \tof\ttext  \r\n" : "\x82\xa0\x82\xa2 \n";
    for (size_t length : lengths) {
        for (size_t before : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1600}, size_t{5000}}) {
            for (const char* inside : insides) {
                std::string line(length, 'x');
                for (size_t at = 7; at < length; at += 13) line[at] = ' ';
                const std::string piece(inside, inside[0] == 0 ? 1 : strlen(inside));
                if (inside[0] != 0 || inside == insides[3]) line.replace(1536 - piece.size() / 2, piece.size(), piece);
                // The line across the end of the first load too.
                const std::string input = lines.substr(0, before) + line + "\n" + std::string(20480 - 1000, 'q') +
                                          line + "\r\n" + lines.substr(0, 3000);
                SCOPED_TRACE(std::to_string(length) + " bytes after " + std::to_string(before) + ", inside " +
                             std::to_string(piece.size()) + " bytes");
                expect_every_scan_alike(input, tails);
                if (HasFailure()) return;
            }
        }
    }
}

// Japanese prose in long lines, one paragraph a line: a valid pair, a lead
// byte that a line end breaks, and runs of lead bytes of both parities end
// at every byte around where a part is cut and where a load ends, under
// every option word that looks at a part, with pairs kept whole and not.
TEST(ConverterFastPath, JapaneseLongLinesAtEveryOffset) {
    const std::vector<const char*> tails = {"",    " -r1",     " -r3",    " -n",         " -u",   " -l",
                                            " -m", " -c",      " -d2",    " -d1600",     " -t8",  " -s4",
                                            " -n -u", " -c -m", " -d2 -m -u", " -n -t4 -m", " -k-", " -k- -n",
                                            " -k- -u -m", " -a -n0"};
    // Kanji whose second bytes fall in the lead range, at 0x5C and at 0x40.
    const std::string prose = repeated("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x81\x42\x88\x9f\x81\x40\x95\x5c", 1000);
    const char* const pieces[] = {"\x82\xa0", "\x83\x41", "\x81", "\x88\x88\x88", "\x88\x88\x88\x88", "  \x81\x40 "};
    for (size_t end_at = 1533; end_at <= 1540; ++end_at) {
        for (const char* piece : pieces) {
            std::string line = prose.substr(0, 1600 + end_at % 3);
            const std::string p(piece);
            line.replace(end_at - p.size(), p.size(), p);
            // The line after a short one, then with its first cut at the end
            // of the first load, then twice in one line, then ending the input.
            const std::string filler = prose.substr(0, 20480 - 1537 - 8 - line.size());
            const std::string input = "\x93\xfa\x96\x7b\n" + line + "\r\n" + filler + "\n" + line + line + "\n" + line;
            SCOPED_TRACE("a piece " + shown(p) + " ending at byte " + std::to_string(end_at));
            expect_every_scan_alike(input, tails);
            if (HasFailure()) return;
        }
    }
}

// Runs of empty lines of every kind of line end, across blocks and loads,
// read whole and in small reads.
TEST(ConverterFastPath, RunsOfEmptyLinesAcrossLoads) {
    const std::vector<const char*> tails = {"", " -r1", " -r2", " -n", " -t8", " -u", " -c", " -m", " -c -t4", " -n -t4"};
    const std::string runs[] = {std::string(45000, '\n'), std::string(30000, '\r'),
                                [] {
                                    std::string s;
                                    for (int i = 0; i < 22000; ++i) s += "\r\n";
                                    return s;
                                }(),
                                [] {
                                    std::string s;
                                    for (int i = 0; i < 3000; ++i) s += i % 5 ? "\n\r\n\r" : "x\n\n";
                                    return s;
                                }()};
    for (const std::string& run : runs) {
        for (size_t chunk : {size_t{0}, size_t{4095}}) {
            SCOPED_TRACE("a run of " + std::to_string(run.size()) + " bytes, chunk " + std::to_string(chunk));
            expect_every_scan_alike("x" + run + "y\n", tails, chunk);
            if (HasFailure()) return;
        }
    }
}

// Every control code and broken pair that -c takes out, at the end of a
// block and of a load, before a line end of each kind, and ending the input.
TEST(ConverterFastPath, ControlCodesAndBrokenPairs) {
    std::string input;
    for (int code = 0; code < 0x20; ++code) {
        for (size_t pad : {size_t{0}, size_t{62}, size_t{63}}) {
            input += std::string(pad, 'a') + static_cast<char>(code) + "b\r\n";
            input += std::string(pad, 'a') + "\x81" + static_cast<char>(code) + "c\n";
        }
    }
    input += std::string(64, 'z') + "\x7f\x81\x7f\x81\r\x81\n\x82\xa0\x81";
    const std::string at_load_end = std::string(20480 - 1, 'w') + "\x81" + "\x40\x01\n";
    expect_every_scan_alike(input, {" -c", " -c -r1", " -c -k-", " -c -n", " -c -u -m", " -d1", " -d2 -m"});
    expect_every_scan_alike(at_load_end + input, {" -c", " -c -r2", " -d1"});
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

// A read that fails tells the number of the line it was reading: the lines
// before it counted as the slow path counts them, long ones in parts of 1537
// bytes, also where nothing but the line ends change.
TEST(ConverterFastPath, ReadFailureTellsTheLineOfTheSlowPath) {
    std::string input;
    for (size_t length : {4000, 3074, 1537, 1536, 0, 7, 20000}) input += std::string(length, 'a') + "\r\n";
    input += std::string(30000, 'b');
    for (const char* tail : {"", " -r1", " -u"}) {
        for (int failing : {1, 2}) {
            const Scenario s{tail, {}, input, 0, -1, false, failing};
            const Outcome want = run_with(LineScan::reference, s);
            ASSERT_NE(want.run.err.find(" : "), std::string::npos) << "no warning for the failed read";
            for (LineScan scan : {LineScan::words, LineScan::vectors, LineScan::base_vectors, LineScan::wide_vectors}) {
                SCOPED_TRACE(std::string("options") + tail + ", read " + std::to_string(failing));
                expect_same(run_with(scan, s), want);
            }
        }
    }
}

// Lines whose expansion just fits the expansion buffer or just does not (a
// line that does not is written as it was), expanded where they lie in the
// input against the line-by-line path.
TEST(ConverterFastPath, ExpansionsAtTheEdgeOfTheBuffer) {
    std::string input;
    for (int q = 16; q < 30; ++q) {
        for (int p : {0, 1, 15, 16}) {
            input += std::string(p, 'a') + std::string(383, '\t') + std::string(q, 'b') + "\n";
            input += std::string(p, 'a') + std::string(383, '\t') + std::string(q, ' ') + "\r\n";
        }
    }
    for (const char* tail : {" -t16", " -t16 -s16 -m", " -t16 -u"}) {
        const Scenario s{tail, {}, input, 0, -1, false};
        const Outcome want = run_with(LineScan::reference, s);
        ASSERT_NE(want.run.out.find(std::string(383, '\t')), std::string::npos)
            << "no line too long to expand with" << tail << ": exit " << want.run.exit_code << ", " << want.run.out.size()
            << " bytes";
        for (LineScan scan : {LineScan::words, LineScan::vectors}) expect_same(run_with(scan, s), want);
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
