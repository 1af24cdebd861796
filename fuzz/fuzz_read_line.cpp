// read_line over arbitrary bytes, arbitrary read sizes and destination sizes,
// with Shift-JIS pairs kept whole in parts of long lines or not: the parts
// must be those of a one-shot read of the same bytes, and those of the plain
// model below. A read failure, when one is planned, must end the input
// cleanly, after a prefix of the same parts.
//
// The classified way through the same lines must agree with it, with every
// way of scanning a load: the records of each load (and every faulty one
// marked), for the converter's read limit, and count_lines.
//
// Input: [read chunk] [destination size] [failing read] [plan] bytes...
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "converter/filters.h"
#include "fuzz_check.h"
#include "lib/dos/memory/memory.h"
#include "lib/records.h"

namespace mem = dos::memory;

namespace {

// A part as read_line delivers it, and how it ends: '+' a line end, '/' the
// read limit, '-' the input's end.
struct Part {
    std::string text;
    char end;
    bool operator==(const Part&) const = default;
};

std::string describe(const std::vector<Part>& parts, size_t from = 0) {
    std::string out = from > 0 ? "[from part " + std::to_string(from) + "] " : "";
    for (size_t i = from; i < parts.size() && i < from + 6; ++i) out += fuzz::shown(parts[i].text, 80) + parts[i].end + " ";
    return out;
}

// Two lists of parts from where they first differ.
std::string difference(const char* a_name, const std::vector<Part>& a, const char* b_name, const std::vector<Part>& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return std::string(a_name) + " " + describe(a, at) + "\n" + b_name + " " + describe(b, at);
}

// The model: the folded text cut after every LF, and every line cut into
// parts of size - 1 bytes, a part ending a line when its last byte is the LF
// (and cut when it fills size - 1 bytes otherwise);
// with pairs kept whole, a part cut by the limit that ends with a byte the
// walk from the part's start reaches as a lead byte gives that byte to the
// next part.
std::vector<Part> model(const std::string& input, uint16_t size, bool pairs_whole) {
    const std::string text = fuzz::folded_lines(input);
    std::vector<Part> parts;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t line_end = lf == std::string::npos ? text.size() : lf + 1;
        // A last line without a line end that fills a part is cut there: the
        // reader stops when the part is full, before it sees the end.
        const bool fits = lf != std::string::npos ? line_end - start <= size - 1u : line_end - start < size - 1u;
        if (fits) {
            parts.push_back({text.substr(start, line_end - start), lf == std::string::npos ? '-' : '+'});
            start = line_end;
            continue;
        }
        size_t length = size - 1u;
        if (pairs_whole) {
            bool lead_starts = false;
            for (size_t i = 0; i < length; ++i) {
                const bool first = is_sjis_lead(static_cast<uint8_t>(text[start + i]));
                lead_starts = first && i == length - 1;
                if (first) ++i;
            }
            if (lead_starts) --length;
        }
        parts.push_back({text.substr(start, length), '/'});
        start += length;
    }
    return parts;
}

// One per line end, one for a last line without one.
uint32_t lines_of(const std::vector<Part>& parts) {
    uint32_t lines = 0;
    for (const Part& p : parts) lines += p.end == '+';
    return lines + (!parts.empty() && parts.back().end != '+' ? 1 : 0);
}

TextStream stream;

void start(const std::string& input, size_t chunk, LineScan scan, bool pairs_whole) {
    mem::reset();
    mem::set_stdin(input);
    mem::set_read_chunk(chunk);
    set_line_scan(scan);
    init_stream(stream, dos::stdin_handle, pairs_whole);
}

struct Reading {
    std::vector<Part> parts;
    bool failed = false;
};

Reading read_all(const std::string& input, uint16_t size, size_t chunk, unsigned failing_read, bool pairs_whole) {
    start(input, chunk, LineScan::reference, pairs_whole);
    if (failing_read != 0) mem::fail_nth(mem::Call::read, failing_read - 1, dos::err_read_fault);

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
            break;
        }
        fuzz::check(r.count < size, "the count stays below the destination size");
        fuzz::check(destination[r.count] == 0, "a NUL follows the line");
        if (r.count == 0) break;
        const std::string text(reinterpret_cast<const char*>(destination.get()), r.count);
        fuzz::check(text.find('\r') == std::string::npos, "no CR is ever delivered");
        fuzz::check(stream.line_ended == (text.back() == '\n'), "line_ended tells whether the text ends with LF");
        fuzz::check(!(stream.line_ended && stream.line_cut), "a part that ends its line is not cut");
        fuzz::check(text.find('\n') == text.size() - 1 || text.find('\n') == std::string::npos,
                    "an LF only ends a line");
        reading.parts.push_back({text, stream.line_ended ? '+' : stream.line_cut ? '/' : '-'});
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

// Whether the check that `marks` asks for finds a fault in the text.
bool is_faulty(const std::string& text, const blocks::Marks& marks) {
    if (!marks.nul) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return validate_line(bytes, static_cast<uint16_t>(text.size()), marks.pairs) != LineFault::none;
}

void take(const LineRecords& records, const blocks::Marks& marks, std::vector<Part>& parts) {
    fuzz::check(records.count <= record_capacity, "a batch of records holds what it can");
    for (uint16_t i = 0; i < records.count; ++i) {
        const uint8_t kind = records.kind[i];
        if (kind == empty_run) {
            for (uint16_t n = 0; n < records.length[i]; ++n) parts.push_back({"\n", '+'});
            continue;
        }
        fuzz::check(records.start[i] + records.length[i] <= carry_room + stream.fill_count,
                    "a record lies in the area");
        const std::string text(reinterpret_cast<const char*>(stream.area + records.start[i]), records.length[i]);
        const bool ended = (kind & ends_line) != 0;
        fuzz::check(!is_faulty(text, marks) || (kind & suspect) != 0, "every faulty record is marked",
                    fuzz::shown(text));
        parts.push_back({ended ? text + '\n' : text, ended ? '+' : (kind & cut_here) != 0 ? '/' : '-'});
    }
}

// The records of every load, as the converter takes them.
std::vector<Part> read_records(const std::string& input, size_t chunk, LineScan scan, const blocks::Marks& marks,
                               bool pairs_whole) {
    start(input, chunk, scan, pairs_whole);
    LineRecords records;
    std::vector<Part> parts;
    for (;;) {
        scan_records(stream, 1537, marks, records);
        take(records, marks, parts);
        if (!records.load_done) continue;
        uint16_t error = 0;
        const Load outcome = next_load(stream, records, error);
        fuzz::check(outcome != Load::failed, "a load without a failing read succeeds");
        if (outcome == Load::end) {
            take(records, marks, parts);
            break;
        }
    }
    return parts;
}

uint16_t destination_size(uint8_t selector) {
    switch (selector % 8) {
    case 0: return 1538;  // the converter's
    case 1: return 2048;  // the line counter's
    default: return static_cast<uint16_t>(3 + selector / 8);  // 3 to 34: many parts
    }
}

size_t read_chunk(uint8_t selector) {
    if (selector == 0) return 0;                          // whole loads
    if (selector > 240) return (selector - 240) * 1500u;  // up to a whole buffer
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
    const bool pairs_whole = (plan & 4) == 0;

    const std::vector<Part> expected = model(input, dest_size, pairs_whole);
    const Reading one_shot = read_all(input, dest_size, 0, 0, pairs_whole);
    fuzz::check(one_shot.parts == expected, "a one-shot read gives the model's parts",
                "input " + fuzz::shown(input) + "\n" + difference("read ", one_shot.parts, "model", expected));
    const Reading chunked = read_all(input, dest_size, chunk, 0, pairs_whole);
    fuzz::check(chunked.parts == one_shot.parts, "reads of any size give the parts of a one-shot read",
                "chunk " + std::to_string(chunk) + " input " + fuzz::shown(input) + "\n" +
                    difference("chunked ", chunked.parts, "one-shot", one_shot.parts));

    // The records, for the converter's limit, as read_line gives it.
    const std::vector<Part> by_lines = dest_size == 1538 ? expected : model(input, 1538, pairs_whole);
    static constexpr LineScan scans[] = {LineScan::words, LineScan::vectors, LineScan::base_vectors,
                                         LineScan::wide_vectors};
    static constexpr blocks::Marks marks[] = {blocks::line_ends_alone,
                                              {true, false, false, false, 0, 0},
                                              {true, true, false, false, 0, 0},
                                              {true, true, true, true, '\t', ' '}};
    blocks::Marks check = marks[plan & 3];
    check.pairs = check.pairs && pairs_whole;  // a part cut by bytes may split a pair
    for (LineScan scan : scans) {
        const std::string which = "scan " + std::to_string(static_cast<int>(scan)) + " chunk " + std::to_string(chunk);
        const std::vector<Part> records = read_records(input, chunk, scan, check, pairs_whole);
        fuzz::check(records == by_lines, "the records are read_line's parts",
                    which + "\ninput " + fuzz::shown(input) + "\n" + difference("records", records, "model  ", by_lines));
    }
    for (LineScan scan : {LineScan::reference, LineScan::words, LineScan::vectors, LineScan::base_vectors}) {
        start(input, chunk, scan, false);
        std::unique_ptr<uint8_t[]> destination(new uint8_t[dest_size]);
        const CountResult counted = count_lines(stream, destination.get(), dest_size);
        fuzz::check(counted.ok && counted.lines == lines_of(expected), "count_lines counts the lines",
                    "scan " + std::to_string(static_cast<int>(scan)) + " counted " + std::to_string(counted.lines) +
                        " model " + std::to_string(lines_of(expected)) + "\ninput " + fuzz::shown(input));
    }
    set_line_scan(LineScan::vectors);

    // A failing read: the parts before it are the first parts of the input.
    if (fault % 4 == 1) {
        const Reading broken = read_all(input, dest_size, chunk, 1 + fault / 4, pairs_whole);
        fuzz::check(broken.parts.size() <= expected.size() &&
                        std::equal(broken.parts.begin(), broken.parts.end(), expected.begin()),
                    "the parts before a failed read are the input's first parts",
                    difference("read ", broken.parts, "model", expected));
        start(input, chunk, LineScan::vectors, false);
        mem::fail_nth(mem::Call::read, fault / 4, dos::err_read_fault);
        std::unique_ptr<uint8_t[]> destination(new uint8_t[dest_size]);
        const CountResult counted = count_lines(stream, destination.get(), dest_size);
        fuzz::check(counted.ok == !broken.failed && (counted.ok || counted.error == dos::err_read_fault),
                    "count_lines fails exactly when that read fails, with its code");
    }
    return 0;
}
