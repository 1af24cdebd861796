#include "records.h"

using namespace ascii;
using namespace blocks;

namespace {

LineScan line_scan = vectors_built ? LineScan::vectors : LineScan::words;

inline uint8_t holds(Mask suspect_bits, Mask special_bits) {
    return static_cast<uint8_t>((suspect_bits != 0 ? suspect : 0) | (special_bits != 0 ? special : 0));
}

// The records of a load from where the stream stands, found from the masks
// of each block: every line end ends a record; a part in progress that
// reaches the read limit is cut where read_line cuts it, which is always in
// the block where its length first reaches the limit, since a part is longer
// than a block (or, with parts shorter than that, in the blocks of each
// line end and at each block's end). What a record holds is read off the masks, split where it
// ends.
template <Marks m>
struct RecordScan {
    template <class L>
    [[gnu::always_inline]] static void run(TextStream& s, uint16_t part, LineRecords& out) {
        uint8_t* const area = s.area;
        const uint16_t end = static_cast<uint16_t>(carry_room + s.fill_count);
        const uint16_t max_text = static_cast<uint16_t>(part - 1);  // the longest text that comes with its line end
        uint16_t line = static_cast<uint16_t>(carry_room + s.read_pos - s.carried);  // where the current part starts
        bool later = s.line_cut;  // the current part follows a cut one
        uint8_t pending = 0;      // what the current part holds in the blocks before
        uint16_t count = 0;
        bool full = false;
        Mask carry = 0, cr_before = 0;

        const auto take = [&](uint16_t start, uint16_t length, uint8_t kind) {
            out.start[count] = start;
            out.length[count] = length;
            out.kind[count] = kind;
            ++count;
        };
        // The current part, cut at the read limit; `base` the block it ends in.
        const auto cut = [&](uint16_t base, Mask& suspect_bits, Mask& special_bits) {
            const uint16_t to = static_cast<uint16_t>(line + cut_part(area + line, part, s.pairs_whole));
            const Mask below = bits_below(to - base);
            take(line, static_cast<uint16_t>(to - line),
                 static_cast<uint8_t>(cut_here | (later ? later_part : 0) | pending |
                                      holds(suspect_bits & below, special_bits & below)));
            suspect_bits &= ~below;
            special_bits &= ~below;
            pending = 0;
            later = true;
            line = to;
        };

        for (uint16_t base = line; base < end && !full; base = static_cast<uint16_t>(base + block_bytes)) {
            const uint16_t n = static_cast<uint16_t>(end - base < block_bytes ? end - base : block_bytes);
            const Classes c = classify<L, m>(area + base, n);
            Mask suspect_bits = 0, special_bits = 0;
            if constexpr (m.nul) suspect_bits = c.nul;
            if constexpr (m.pairs) suspect_bits |= second_bytes(c.lead, carry) & c.bad_trail;
            if constexpr (m.bytes || m.controls) special_bits = c.special;
            const bool lf_after = (c.cr >> (block_bytes - 1)) != 0 && base + block_bytes < end &&
                                  area[base + block_bytes] == LF;
            const LineEnds e = line_ends(c, cr_before, lf_after);
            cr_before = c.cr >> (block_bytes - 1);

            for (Mask starts = e.starts; starts != 0;) {
                const unsigned bit = lowest_bit(starts);
                const uint16_t at = static_cast<uint16_t>(base + bit);
                while (at - line > max_text && count < record_capacity) cut(base, suspect_bits, special_bits);
                if (count == record_capacity) break;
                const Mask through = bits_through(bit);
                const uint8_t kind = static_cast<uint8_t>(ends_line | (later ? later_part : 0) | pending |
                                                          holds(suspect_bits & through, special_bits & through));
                suspect_bits &= ~through;
                special_bits &= ~through;
                pending = 0;
                later = false;
                if (at == line && kind == ends_line) {
                    // A run of empty lines: as many as line ends start in the
                    // stretch of CRs and LFs from here.
                    const Mask rest = (c.cr | c.lf) >> bit;
                    const unsigned stretch = rest == all_bits ? block_bytes : lowest_bit(~rest);
                    const Mask run = bits_below(bit + stretch) & ~bits_below(bit);
                    take(line, static_cast<uint16_t>(bits_set(e.starts & run)), empty_run);
                    starts &= ~run;
                    const unsigned last = bit + stretch - 1;
                    line = static_cast<uint16_t>(base + bit + stretch + ((e.pairs >> last) & 1));
                    continue;
                }
                take(line, static_cast<uint16_t>(at - line), kind);
                starts &= starts - 1;
                line = static_cast<uint16_t>(at + 1 + ((e.pairs >> bit) & 1));
            }
            full = count == record_capacity;
            // The part in progress reaches the limit within this block. (The
            // line after a CR LF split by the block's end begins behind it.)
            while (!full && base + n - line >= part) {
                cut(base, suspect_bits, special_bits);
                full = count == record_capacity;
            }
            pending |= holds(suspect_bits, special_bits);
        }

        out.count = count;
        out.load_done = !full;
        s.line_cut = later;
        if (count > 0) {
            // Past the first record the stream stands in the load itself.
            s.read_pos = static_cast<uint16_t>(line - carry_room);
            s.carried = 0;
            s.cr_pending = line == end && ends_with_cr(s);
        }
    }
};

// The sets of marks the scans are built for, the smallest first: a scan
// takes the first that covers what it is asked to mark.
constexpr Marks nuls{true, false, false, false, 0, 0};
constexpr Marks faults{true, true, false, false, 0, 0};
constexpr Marks nuls_tabs{true, false, true, false, TAB, TAB};
constexpr Marks faults_tabs{true, true, true, false, TAB, TAB};
constexpr Marks nuls_blanks{true, false, true, false, TAB, SPACE};
constexpr Marks faults_blanks{true, true, true, false, TAB, SPACE};
constexpr Marks nuls_controls{true, false, false, true, 0, 0};
constexpr Marks faults_controls{true, true, false, true, 0, 0};
constexpr Marks everything{true, true, true, true, TAB, SPACE};

template <Marks m>
void scan_marking(TextStream& s, uint16_t part, LineRecords& out) {
    run_with_vectors<RecordScan<m>>(s, part, out);
}

// Line ends in a block: a CR, or an LF that no CR precedes.
struct CountScan {
    template <class L>
    [[gnu::always_inline]] static uint32_t run(const uint8_t* p, uint16_t n) {
        uint32_t lines = 0;
        Mask cr_before = 0;
        for (uint16_t base = 0; base < n; base = static_cast<uint16_t>(base + block_bytes)) {
            const unsigned k = n - base < block_bytes ? n - base : block_bytes;
            const Classes c = classify<L, line_ends_alone>(p + base, k);
            lines += bits_set(c.cr | (c.lf & ~((c.cr << 1) | cr_before)));
            cr_before = c.cr >> (block_bytes - 1);
        }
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
    out.load_done = true;
    if (carry_room + s.read_pos - s.carried >= carry_room + s.fill_count) return;
    if (covers(line_ends_alone, marks)) return scan_marking<line_ends_alone>(s, part, out);
    if (covers(nuls, marks)) return scan_marking<nuls>(s, part, out);
    if (covers(faults, marks)) return scan_marking<faults>(s, part, out);
    if (covers(nuls_tabs, marks)) return scan_marking<nuls_tabs>(s, part, out);
    if (covers(faults_tabs, marks)) return scan_marking<faults_tabs>(s, part, out);
    if (covers(nuls_blanks, marks)) return scan_marking<nuls_blanks>(s, part, out);
    if (covers(faults_blanks, marks)) return scan_marking<faults_blanks>(s, part, out);
    if (covers(nuls_controls, marks)) return scan_marking<nuls_controls>(s, part, out);
    if (covers(faults_controls, marks)) return scan_marking<faults_controls>(s, part, out);
    return scan_marking<everything>(s, part, out);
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
