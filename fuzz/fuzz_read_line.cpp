// read_line over arbitrary bytes, arbitrary read sizes and destination sizes:
// the lines must be those of a one-shot read of the same bytes, and those of
// the plain model below. A read failure, when one is planned, must end the
// input cleanly, after a prefix of the same lines.
//
// The reader's other ways through the same lines must agree with it, with
// every way of scanning a load: skip_line (counts and line ends), batches
// of lines taken from the buffer mixed with read_line as the converter does
// (and every faulty line in a batch marked), and count_lines.
//
// Input: [read chunk] [destination size] [failing read] [plan] bytes...
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "converter/filters.h"
#include "fuzz_check.h"
#include "lib/dos/memory/memory.h"
#include "lib/linescan.h"

namespace mem = dos::memory;

namespace {

struct Line {
    std::string text;
    bool ended;
    bool operator==(const Line&) const = default;
};

std::string describe(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) out += fuzz::shown(l.text, 80) + (l.ended ? "+ " : "- ");
    return out;
}

// The model: the folded text cut after every LF, and every line cut into
// parts of size - 1 bytes; a part ends a line when its last byte is the LF.
std::vector<Line> model(const std::string& input, uint16_t size) {
    const std::string text = fuzz::folded_lines(input);
    std::vector<Line> lines;
    std::string part;
    for (char c : text) {
        part += c;
        if (c == '\n' || part.size() == size - 1u) {
            lines.push_back({part, c == '\n'});
            part.clear();
        }
    }
    if (!part.empty()) lines.push_back({part, false});
    return lines;
}

TextStream stream;

struct Reading {
    std::vector<Line> lines;
    bool failed = false;
    uint16_t error = 0;
};

Reading read_all(const std::string& input, uint16_t size, size_t chunk, unsigned failing_read) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    if (failing_read != 0) mem::fail_nth(mem::Call::read, failing_read - 1, dos::err_read_fault);
    init_stream(stream, dos::stdin_handle);

    // Exactly `size` bytes, so that AddressSanitizer sees a byte too many.
    std::unique_ptr<uint8_t[]> destination(new uint8_t[size]);
    Reading reading;
    for (;;) {
        memset(destination.get(), 0xEE, size);
        const IoResult r = read_line(stream, destination.get(), size);
        if (!r.ok) {
            fuzz::check(r.error == dos::err_read_fault, "a failed read reports its DOS code");
            fuzz::check(failing_read != 0, "a read failed that was not planned");
            reading.failed = true;
            reading.error = r.error;
            break;
        }
        fuzz::check(r.count < size, "the count stays below the destination size");
        fuzz::check(destination[r.count] == 0, "a NUL follows the line");
        if (r.count == 0) break;
        const std::string text(reinterpret_cast<const char*>(destination.get()), r.count);
        fuzz::check(text.find('\r') == std::string::npos, "no CR is ever delivered");
        fuzz::check(stream.line_ended == (text.back() == '\n'), "line_ended tells whether the text ends with LF");
        fuzz::check(text.find('\n') == text.size() - 1 || text.find('\n') == std::string::npos,
                    "an LF only ends a line");
        reading.lines.push_back({text, stream.line_ended});
    }

    // Once the input is over, no call reads again.
    const unsigned calls = mem::calls_made();
    for (int i = 0; i < 2; ++i) {
        const IoResult r = read_line(stream, destination.get(), size);
        fuzz::check(r.ok && r.count == 0, "after the end every call gives 0");
    }
    fuzz::check(mem::calls_made() == calls, "after the end no read is made");
    return reading;
}

void start(const std::string& input, size_t chunk, LineScan scan) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    set_line_scan(scan);
    init_stream(stream, dos::stdin_handle);
}

// skip_line's counts and line ends, as lines of that many bytes.
std::vector<Line> skip_all(const std::string& input, uint16_t size, size_t chunk, LineScan scan,
                           const std::vector<Line>& expected) {
    start(input, chunk, scan);
    std::vector<Line> lines;
    for (size_t i = 0;; ++i) {
        const IoResult r = skip_line(stream, size);
        fuzz::check(r.ok, "skip_line without a failing read succeeds");
        if (r.count == 0) break;
        // The model's text where it has one, so that a mismatch shows the line.
        std::string text = i < expected.size() && expected[i].text.size() == r.count ? expected[i].text
                                                                                      : std::string(r.count, '?');
        lines.push_back({text, stream.line_ended});
    }
    return lines;
}

bool is_faulty(const std::string& line_with_lf, LineCheck check) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(line_with_lf.data());
    const auto length = static_cast<uint16_t>(line_with_lf.size());
    if (check == LineCheck::nul) return line_with_lf.find('\0') != std::string::npos;
    if (check == LineCheck::nul_and_pairs) return validate_line(bytes, length, true) != LineFault::none;
    return false;
}

// Batches where they can be had, read_line where not (and where `pattern`
// says so), as the converter's pass-through reads.
std::vector<Line> read_mixed(const std::string& input, uint16_t size, size_t chunk, LineScan scan, LineCheck check,
                             uint8_t pattern) {
    start(input, chunk, scan);
    std::unique_ptr<uint8_t[]> destination(new uint8_t[size]);
    std::vector<Line> lines;
    for (unsigned step = 0;; ++step) {
        if ((pattern >> (step % 8)) & 1) {
            LineBatch batch;
            const uint16_t taken = take_line_batch(stream, size, check, batch);
            fuzz::check(taken == batch.count && taken <= batch_capacity, "a batch holds what it says");
            for (uint16_t i = 0; i < taken; ++i) {
                fuzz::check(batch.start[i] + batch.length[i] < stream.fill_count + 1u, "a batch line lies in the load");
                std::string text(reinterpret_cast<const char*>(stream.buffer + batch.start[i]), batch.length[i]);
                text += '\n';
                fuzz::check(!is_faulty(text, check) || batch.suspect[i], "every faulty line of a batch is marked",
                            fuzz::shown(text));
                lines.push_back({text, true});
            }
            if (taken > 0) continue;
        }
        const IoResult r = read_line(stream, destination.get(), size);
        fuzz::check(r.ok, "read_line without a failing read succeeds");
        if (r.count == 0) break;
        lines.push_back({std::string(reinterpret_cast<const char*>(destination.get()), r.count), stream.line_ended});
    }
    return lines;
}

uint16_t destination_size(uint8_t selector) {
    switch (selector % 8) {
    case 0: return 1538;  // the converter's
    case 1: return 2048;  // the line counter's
    default: return static_cast<uint16_t>(3 + selector / 8);  // 3 to 34: many parts
    }
}

size_t read_chunk(uint8_t selector) {
    if (selector == 0) return 0;                            // whole loads
    if (selector > 240) return (selector - 240) * 1500u;    // up to a whole buffer
    return selector;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const size_t chunk = read_chunk(in.byte());
    const uint16_t dest_size = destination_size(in.byte());
    const uint8_t fault = in.byte();
    const uint8_t plan = in.byte();
    const std::string input = in.rest();

    const std::vector<Line> expected = model(input, dest_size);
    const Reading one_shot = read_all(input, dest_size, 0, 0);
    fuzz::check(one_shot.lines == expected, "a one-shot read gives the model's lines",
                "input " + fuzz::shown(input) + "\nread  " + describe(one_shot.lines) + "\nmodel " + describe(expected));
    const Reading chunked = read_all(input, dest_size, chunk, 0);
    fuzz::check(chunked.lines == one_shot.lines, "reads of any size give the lines of a one-shot read",
                "chunk " + std::to_string(chunk) + " input " + fuzz::shown(input) + "\nchunked  " +
                    describe(chunked.lines) + "\none-shot " + describe(one_shot.lines));

    static constexpr LineScan scans[] = {LineScan::reference, LineScan::words, LineScan::vectors,
                                         LineScan::base_vectors};
    static constexpr LineCheck checks[] = {LineCheck::none, LineCheck::nul, LineCheck::nul_and_pairs,
                                           LineCheck::nul_and_pairs};
    const LineCheck check = checks[plan & 3];
    for (LineScan scan : scans) {
        const std::string which = "scan " + std::to_string(static_cast<int>(scan)) + " chunk " +
                                  std::to_string(chunk) + " size " + std::to_string(dest_size);
        const std::vector<Line> skipped = skip_all(input, dest_size, chunk, scan, expected);
        fuzz::check(skipped == expected, "skip_line gives read_line's counts and line ends",
                    which + "\ninput " + fuzz::shown(input) + "\nskipped " + describe(skipped) + "\nmodel " +
                        describe(expected));
        const std::vector<Line> mixed = read_mixed(input, dest_size, chunk, scan, check, plan | 1);
        fuzz::check(mixed == expected, "batches mixed with read_line give read_line's lines",
                    which + "\ninput " + fuzz::shown(input) + "\nmixed " + describe(mixed) + "\nmodel " +
                        describe(expected));
        start(input, chunk, scan);
        const CountResult counted = count_lines(stream, dest_size);
        fuzz::check(counted.ok && counted.lines == expected.size(), "count_lines counts read_line's lines",
                    which + " counted " + std::to_string(counted.lines) + " model " + std::to_string(expected.size()) +
                        "\ninput " + fuzz::shown(input));
    }
    set_line_scan(LineScan::vectors);

    // A failing read: the lines before it are the first lines of the input.
    if (fault % 4 == 1) {
        const Reading broken = read_all(input, dest_size, chunk, 1 + fault / 4);
        fuzz::check(broken.lines.size() <= expected.size() &&
                        std::equal(broken.lines.begin(), broken.lines.end(), expected.begin()),
                    "the lines before a failed read are the input's first lines",
                    "read  " + describe(broken.lines) + "\nmodel " + describe(expected));
        start(input, chunk, LineScan::vectors);
        mem::fail_nth(mem::Call::read, fault / 4, dos::err_read_fault);
        const CountResult counted = count_lines(stream, dest_size);
        fuzz::check(counted.ok == !broken.failed && (counted.ok || counted.error == dos::err_read_fault),
                    "count_lines fails exactly when that read fails, with its code");
    }
    return 0;
}
