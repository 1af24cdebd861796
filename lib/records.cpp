#include "records.h"

#include "record_scan.h"

using namespace ascii;
using namespace blocks;

namespace {

LineScan line_scan = vectors_built ? LineScan::vectors : LineScan::words;

// Records kept as the scan hands them over, up to the capacity.
struct Collected {
    LineRecords* out;
    bool take(unsigned start, unsigned length, uint8_t kind) {
        out->start[out->count] = static_cast<uint16_t>(start);
        out->length[out->count] = static_cast<uint16_t>(length);
        out->kind[out->count] = kind;
        return ++out->count < record_capacity;
    }
};

// The line ends of a load: a CR, or an LF that no CR precedes. The first
// block by its masks, as the byte before the load is no CR of it (the LF of
// a CR LF split between loads is not in the load); the rest a lane at a
// time, each lane with the lane one byte before it, into counters of one
// byte per lane, summed before one could pass 255.
struct CountScan {
    template <class L>
    [[gnu::always_inline]] static uint32_t run(const uint8_t* p, uint16_t n) {
        const unsigned head = n < block_bytes ? n : block_bytes;
        const Classes c = classify<L, line_ends_alone>(p, head);
        uint32_t lines = bits_set(c.cr | (c.lf & ~(c.cr << 1)));
        const uint8_t* q = p + head;
        const uint8_t* const stop = p + n;
        while (stop - q >= 2 * static_cast<long>(L::size)) {
            // 127 steps of two lanes: no counter passes 254.
            const long steps = (stop - q) / (2 * L::size);
            const uint8_t* const until = q + (steps < 127 ? steps : 127) * 2 * L::size;
            auto counters = L::zero();
            for (; q != until; q += 2 * L::size) {
                const auto v = L::load(q), w = L::load(q + L::size);
                const auto v_ends = L::either(L::equal(v, CR), L::but(L::equal(v, LF), L::equal(L::load(q - 1), CR)));
                const auto w_ends =
                    L::either(L::equal(w, CR), L::but(L::equal(w, LF), L::equal(L::load(q + L::size - 1), CR)));
                counters = L::count(L::count(counters, v_ends), w_ends);
            }
            lines += L::sum(counters);
        }
        unsigned i = static_cast<unsigned>(q - p);
        for (; i < n; ++i) lines += p[i] == CR || (p[i] == LF && p[i - 1] != CR);
        return lines;
    }
};

CountResult count_by_reading(TextStream& s, uint8_t* destination, uint16_t size) {
    uint32_t lines = 0;
    bool open = false;  // the last part read ended without a line end
    for (;;) {
        const IoResult r = read_line(s, destination, size);
        if (!r.ok) return {false, lines, r.error};
        if (r.count == 0) break;
        lines += s.line_ended ? 1 : 0;
        open = !s.line_ended;
    }
    return {true, lines + (open ? 1 : 0), 0};
}

}  // namespace

void set_line_scan(LineScan scan) {
    if (!vectors_built && scan != LineScan::reference) scan = LineScan::words;
    line_scan = scan;
    switch (scan) {
    case LineScan::words: use_vectors(VectorWidth::none); break;
    case LineScan::base_vectors: use_vectors(VectorWidth::base); break;
    default: use_vectors(VectorWidth::wide); break;
    }
}

LineScan line_scan_in_use() { return line_scan; }

void scan_records(TextStream& s, uint16_t part, const Marks& marks, LineRecords& out) {
    out.count = 0;
    Collected sink{&out};
    out.load_done = scan_load(s, part, marks, sink);
}

Load next_load(TextStream& s, LineRecords& out, uint16_t& error) {
    out.count = 0;
    out.load_done = false;
    const uint16_t from = static_cast<uint16_t>(carry_room + s.read_pos - s.carried);
    const uint16_t left = static_cast<uint16_t>(carry_room + s.fill_count - from);
    if (left > 0) memmove(s.area + carry_room - left, s.area + from, left);
    s.carried = left;
    const Load outcome = load_next(s, error);
    if (outcome == Load::failed) {
        s.carried = 0;
    } else if (outcome == Load::end) {
        if (left > 0) {
            out.start[0] = static_cast<uint16_t>(carry_room - left);
            out.length[0] = left;
            out.kind[0] = static_cast<uint8_t>((s.line_cut ? later_part : 0) | suspect | special);
            out.count = 1;
        }
        s.carried = 0;
        s.line_cut = false;
    }
    return outcome;
}

CountResult count_lines(TextStream& s, uint8_t* destination, uint16_t size) {
    if (line_scan == LineScan::reference) return count_by_reading(s, destination, size);
    uint32_t lines = 0;
    bool open = false;  // bytes have come since the last line end
    for (;;) {
        if (s.read_pos < s.fill_count) {
            lines += run_with_vectors<CountScan>(s.buffer + s.read_pos, static_cast<uint16_t>(s.fill_count - s.read_pos));
            open = !is_line_end(s.buffer[s.fill_count - 1]);
            pass_load(s);
        }
        uint16_t error = 0;
        const Load outcome = load_next(s, error);
        if (outcome == Load::failed) return {false, lines, error};
        if (outcome == Load::end) break;
    }
    return {true, lines + (open ? 1 : 0), 0};
}
