// read_line over arbitrary bytes, arbitrary read sizes and destination sizes:
// the lines must be those of a one-shot read of the same bytes, and those of
// the plain model below. A read failure, when one is planned, must end the
// input cleanly, after a prefix of the same lines.
//
// Input: [read chunk] [destination size] [failing read] bytes...
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "lib/dos/memory/memory.h"
#include "lib/lineio.h"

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
    const std::string input = in.rest();

    const std::vector<Line> expected = model(input, dest_size);
    const Reading one_shot = read_all(input, dest_size, 0, 0);
    fuzz::check(one_shot.lines == expected, "a one-shot read gives the model's lines",
                "input " + fuzz::shown(input) + "\nread  " + describe(one_shot.lines) + "\nmodel " + describe(expected));
    const Reading chunked = read_all(input, dest_size, chunk, 0);
    fuzz::check(chunked.lines == one_shot.lines, "reads of any size give the lines of a one-shot read",
                "chunk " + std::to_string(chunk) + " input " + fuzz::shown(input) + "\nchunked  " +
                    describe(chunked.lines) + "\none-shot " + describe(one_shot.lines));

    // A failing read: the lines before it are the first lines of the input.
    if (fault % 4 == 1) {
        const Reading broken = read_all(input, dest_size, chunk, 1 + fault / 4);
        fuzz::check(broken.lines.size() <= expected.size() &&
                        std::equal(broken.lines.begin(), broken.lines.end(), expected.begin()),
                    "the lines before a failed read are the input's first lines",
                    "read  " + describe(broken.lines) + "\nmodel " + describe(expected));
    }
    return 0;
}
