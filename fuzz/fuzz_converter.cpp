// The whole converter on the in-memory DOS, with fuzzed option words, file
// names and input. Whatever it is asked: no crash and no sanitizer report, an
// exit code of 0 or 1, and no file's bytes lost (every file there was before
// the run is still there, under its name or another, unless -oPATH named it
// as the output). Without options, and with -r1 as the only option, the
// output is the input with every line end folded into CR LF or LF and only a
// final 0x1A dropped; the line counter counts the lines the reader delivers.
// Every run gives the same result, to the byte, whether the reader takes
// lines as records of each load (with either way of scanning a load) or one at a time.
//
// With mode bit 0x40, one DOS call of the run fails (or, for a write, takes
// only half its bytes); nothing may be lost then either, in any of the runs.
//
// Input: [mode] [read chunk] [failing call] [fault] command tail NUL input...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "converter/convert.h"
#include "converter/settings.h"
#include "fuzz_check.h"
#include "lib/dos/memory/memory.h"
#include "lib/filenames.h"
#include "lib/records.h"
#include "linecount/kadrix.h"

namespace mem = dos::memory;

namespace {

// Upper case, backslashes, no leading ".\": the disk's own form of a path;
// empty for a path with double-byte characters, which is not looked at.
std::string disk_form(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (static_cast<uint8_t>(c) >= 0x80) return {};
        out += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    }
    while (out.rfind(".\\", 0) == 0) out.erase(0, 2);
    return out;
}

std::map<std::string, std::string> disk() {
    std::map<std::string, std::string> files;
    for (const std::string& name : mem::file_names()) files[name] = mem::contents(name);
    return files;
}

// Lines as the reader delivers them to a destination of `size` bytes: parts
// of size - 1 bytes, a part ending a line when its last byte is the LF.
uint32_t count_of_parts(const std::string& folded, size_t size) {
    uint32_t count = 0;
    size_t part = 0;
    for (char c : folded) {
        ++part;
        if (c == '\n' || part == size - 1) {
            ++count;
            part = 0;
        }
    }
    return count + (part != 0 ? 1 : 0);
}

std::string with_crlf(const std::string& folded) {
    std::string out;
    for (char c : folded) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Runs where the whole output is known: the converter without options and
// with -r1, over standard input, and the line counter over the same bytes.
void run_identity(const std::string& input, size_t chunk) {
    const std::string folded = fuzz::folded_lines(input);
    struct Run {
        const char* tail;
        std::string out;
    } runs[] = {{"", with_crlf(folded)}, {" -r1", folded}};
    for (const Run& r : runs) {
        mem::reset();
        mem::set_stdin(input);
        mem::set_read_chunk(chunk);
        mem::set_command_tail(r.tail);
        const int code = mem::run(converter_main);
        fuzz::check(code == 0, "a conversion of standard input ends with 0");
        fuzz::check(mem::standard_output() == r.out,
                    "the input with its line ends folded (into CR LF, or LF with -r1) and a final 0x1A dropped",
                    std::string("options \"") + r.tail + "\" input " + fuzz::shown(input) + "\noutput " +
                        fuzz::shown(mem::standard_output()));
    }

    mem::reset();
    mem::add_file("A.TXT", input);
    mem::set_read_chunk(chunk);
    mem::set_command_tail(" A.TXT");
    fuzz::check(mem::run(kadrix_main) == 0, "the line counter ends with 0");
    char count[16];
    std::snprintf(count, sizeof count, "%5u", static_cast<unsigned>(count_of_parts(folded, 2048)));
    fuzz::check(mem::standard_output() == std::string(count) + "\tA.TXT\r\n",
                "the line counter counts the reader's lines of 2047 bytes at most",
                "input " + fuzz::shown(input) + "\noutput " + fuzz::shown(mem::standard_output()));
}

struct Fault {
    bool planned;
    unsigned call;
    uint8_t kind;
};

void plan(const Fault& fault) {
    if (!fault.planned) return;
    static constexpr uint16_t codes[] = {2, 3, 5, 0x1D};
    if (fault.kind >= 4) {
        mem::short_write_at(fault.call);  // a call that is no write fails with 0x1D
    } else {
        mem::fail_call(fault.call, codes[fault.kind]);
    }
}

struct Outcome {
    int code;
    std::string out, err;
    std::map<std::string, std::string> disk;
    bool operator==(const Outcome&) const = default;
};

Outcome run_once(const std::string& tail, const std::string& input, size_t chunk, const Fault& fault,
                 LineScan scan) {
    mem::reset();
    mem::set_read_chunk(chunk);
    mem::set_stdin(input);
    mem::add_file("A.TXT", input);
    mem::add_file("B.TXT", input.substr(0, input.size() / 2));
    mem::add_file("C", "x\ty  \r\n\x82\xa0z\n");
    mem::add_directory("SUB");
    mem::add_file("SUB\\D.TXT", input.substr(input.size() / 2));
    plan(fault);
    set_line_scan(scan);
    mem::set_command_tail(" " + tail);
    const int code = mem::run(converter_main);
    set_line_scan(LineScan::vectors);
    return {code, mem::standard_output(), mem::standard_error(), disk()};
}

// The run's outcome is sound: its exit code, and every file's bytes still on
// the disk somewhere; only a file that -oPATH named, and that was no input,
// may have been replaced.
void check_sound(const std::string& tail, const std::string& input, const Fault& fault, const Outcome& run) {
    // A failed read ends the run with its DOS code.
    const int code = run.code;
    fuzz::check(code == 0 || code == 1 || (fault.planned && code > 1 && code <= 0x1D), "the exit code is 0 or 1",
                std::to_string(code));

    const std::map<std::string, std::string> before = {
        {"A.TXT", input}, {"B.TXT", input.substr(0, input.size() / 2)}, {"C", "x\ty  \r\n\x82\xa0z\n"},
        {"SUB\\D.TXT", input.substr(input.size() / 2)}};
    std::string output = settings.output_mode == OutputMode::to_path ? disk_form(settings.output_path) : std::string();
    if (settings.output_mode == OutputMode::to_path && output.empty()) return;  // an output path the check cannot place
    const char* name = file_list.storage;
    for (uint16_t i = 0; i < file_list.name_count; ++i, name += strlen(name) + 1) {
        if (disk_form(name) == output) output.clear();
    }
    std::vector<std::string> now;
    for (const auto& [name, bytes] : run.disk) now.push_back(bytes);
    for (const auto& [name, bytes] : before) {
        if (name == output) continue;
        auto found = std::find(now.begin(), now.end(), bytes);
        fuzz::check(found != now.end(), "no file's bytes are lost", "tail " + fuzz::shown(tail) + " lost " + name);
        now.erase(found);
    }
}

void run_anything(const std::string& tail, const std::string& input, size_t chunk, const Fault& fault) {
    // The plain line-by-line reading first; the batches of the faster scans
    // must give the same run to the byte. With a fault the runs are not
    // alike: the batches gather into one write what the line-by-line run
    // writes in several, so the same call index hits another call; each run
    // must be sound on its own.
    const Outcome plain = run_once(tail, input, chunk, fault, LineScan::reference);
    if (fault.planned) check_sound(tail, input, fault, plain);
    const Outcome words = run_once(tail, input, chunk, fault, LineScan::words);
    if (fault.planned) {
        check_sound(tail, input, fault, words);
    } else {
        fuzz::check(words == plain, "the batches of the portable scan give the line-by-line run",
                    "tail " + fuzz::shown(tail) + " input " + fuzz::shown(input) + "\nout " + fuzz::shown(words.out) +
                        "\nnot " + fuzz::shown(plain.out) + "\nerr " + fuzz::shown(words.err) + "\nnot " +
                        fuzz::shown(plain.err));
    }
    const Outcome vectors = run_once(tail, input, chunk, fault, LineScan::vectors);
    if (!fault.planned) {
        fuzz::check(vectors == plain, "the batches of the vector scan give the line-by-line run",
                    "tail " + fuzz::shown(tail) + " input " + fuzz::shown(input) + "\nout " +
                        fuzz::shown(vectors.out) + "\nnot " + fuzz::shown(plain.out));
    }
    check_sound(tail, input, fault, vectors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.byte();
    const size_t chunk = in.byte();
    const Fault fault{(mode & 0x40) != 0, in.byte(), static_cast<uint8_t>(in.byte() % 5)};
    const std::string tail = in.until_nul(126);
    const std::string input = in.rest();
    if (mode & 0x80) {
        run_identity(input, chunk);
    } else {
        run_anything(tail, input, chunk, fault);
    }
    return 0;
}
