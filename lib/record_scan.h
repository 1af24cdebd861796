// The scan behind records.h: the records of a load found from the masks of
// each block and handed to a sink as they are found, so that a job that
// takes most of them as they are (the writer of lines that leave as they
// came) takes them without storing them first.
//
// Every line end ends a record; a part in progress that reaches the read
// limit is cut where read_line cuts it, which is always in the block where
// its length first reaches the limit, since a part is longer than a block
// (with parts shorter than that, in the block of each line end and at each
// block's end). What a record holds is read off the masks, split where it
// ends. Only the first line end of a block can end a line that began before
// it; the others end short lines that lie in the block.
#pragma once

#include "records.h"

namespace record_scan {

using namespace blocks;

inline uint8_t holds(Mask suspect_bits, Mask special_bits) {
    return static_cast<uint8_t>((suspect_bits != 0 ? suspect : 0) | (special_bits != 0 ? special : 0));
}

// A sink: `bool take(unsigned start, unsigned length, uint8_t kind)`, start
// a position in the stream's area; false stops the scan behind that record.
// A sink may also take all the lines that end in a block at once, as the
// masks give them, when none of them holds anything the marks mark and the
// first of them is a whole line (TakesLines).
template <class Sink>
concept TakesLines = requires(Sink sink, const Mask m) {
    sink.takes_lines();
    sink.take_lines(0u, 0u, m, m, m);
};

template <Marks m, class Sink>
struct Scan {
    // Where the scan stands: the state that goes from block to block.
    struct State {
        uint8_t* area;
        unsigned part;
        bool pairs_whole;
        unsigned line;     // where the current part starts
        bool later;        // it follows a cut one
        uint8_t pending;   // what it holds in the blocks before
        bool going;        // the sink takes more
    };

    // One block's masks while its records are taken.
    struct Block {
        unsigned base;
        Mask suspect_bits;
        Mask special_bits;
        Mask line_end_bytes;  // CRs and LFs
        LineEnds e;
    };

    // The current part, cut at the read limit, in the block.
    [[gnu::noinline]] static void cut(State& t, Block& b, Sink& sink) {
        const unsigned to = t.line + cut_part(t.area + t.line, static_cast<uint16_t>(t.part), t.pairs_whole);
        const Mask below = bits_below(to - b.base);
        const uint8_t kind = static_cast<uint8_t>(cut_here | (t.later ? later_part : 0) | t.pending |
                                                  holds(b.suspect_bits & below, b.special_bits & below));
        b.suspect_bits &= ~below;
        b.special_bits &= ~below;
        t.pending = 0;
        t.later = true;
        const unsigned from = t.line;
        t.line = to;
        t.going = sink.take(from, to - from, kind);
    }

    // The line (or its last part) that the line end at `bit` ends; gives
    // the line ends left in the block.
    [[gnu::always_inline]] static Mask end_line_at(State& t, Block& b, Mask starts, unsigned bit, uint8_t kind,
                                                   Sink& sink) {
        const unsigned at = b.base + bit;
        if constexpr (m.nul || m.pairs || m.bytes || m.controls) {
            if ((b.suspect_bits | b.special_bits) != 0) {
                const Mask through = bits_through(bit);
                kind |= holds(b.suspect_bits & through, b.special_bits & through);
                b.suspect_bits &= ~through;
                b.special_bits &= ~through;
            }
        }
        const unsigned from = t.line;
        if (at == from && kind == ends_line) {
            // A run of empty lines: as many as line ends start in the
            // stretch of CRs and LFs from here.
            const Mask rest = b.line_end_bytes >> bit;
            const unsigned stretch = rest == all_bits ? block_bytes : lowest_bit(~rest);
            const Mask run = bits_below(bit + stretch) & ~bits_below(bit);
            const unsigned last = bit + stretch - 1;
            t.line = b.base + bit + stretch + static_cast<unsigned>((b.e.pairs >> last) & 1);
            t.going = sink.take(from, bits_set(b.e.starts & run), empty_run);
            return starts & ~run;
        }
        t.line = at + 1 + static_cast<unsigned>((b.e.pairs >> bit) & 1);
        t.going = sink.take(from, at - from, kind);
        return starts & (starts - 1);
    }

    // The lines that end in a block, one record each: the first may end a
    // line that began before the block, perhaps so long that parts are
    // cut before it; the others end short lines that lie in the block.
    [[gnu::noinline]] static void take_lines_of_block(State& t, Block& b, Mask starts, Sink& sink) {
        const unsigned bit = lowest_bit(starts);
        while (static_cast<int>(b.base + bit) - static_cast<int>(t.line) > static_cast<int>(t.part - 1) && t.going) {
            cut(t, b, sink);
        }
        if (!t.going) return;
        const uint8_t kind = static_cast<uint8_t>(ends_line | (t.later ? later_part : 0) | t.pending);
        t.pending = 0;
        t.later = false;
        starts = end_line_at(t, b, starts, bit, kind, sink);
        while (starts != 0 && t.going) starts = end_line_at(t, b, starts, lowest_bit(starts), ends_line, sink);
    }

    // The records of the load from where the stream stands, to its end or
    // until the sink stops; false when it stopped. The loop keeps a copy of
    // the sink, given back at the end.
    template <class L>
    [[gnu::always_inline]] static bool run(TextStream& s, uint16_t part, Sink& given) {
        Sink sink = given;
        const bool going = take_records<L>(s, part, sink);
        given = sink;
        return going;
    }

    // The state of the loop is kept in locals, handed to the rare ways (the
    // cuts, the lines one by one) in a State and a Block and taken back.
    template <class L>
    [[gnu::always_inline]] static bool take_records(TextStream& s, uint16_t part, Sink& sink) {
        constexpr bool marking = m.nul || m.pairs || m.bytes || m.controls;
        uint8_t* const area = s.area;
        const unsigned end = carry_room + s.fill_count;
        const unsigned max_text = part - 1u;  // the longest text that comes with its line end
        const unsigned first = carry_room + s.read_pos - s.carried;
        unsigned line = first;    // where the current part starts; every record taken moves it on
        bool later = s.line_cut;  // it follows a cut one
        uint8_t pending = 0;      // what it holds in the blocks before
        bool going = true;        // the sink takes more
        Mask carry = 0, cr_before = 0;
        unsigned base = line;
        for (; base < end; base += block_bytes) {
            const unsigned n = end - base < block_bytes ? end - base : block_bytes;
            const Classes c = classify<L, m>(area + base, n);
            Mask suspect_bits = 0, special_bits = 0;
            if constexpr (m.nul) suspect_bits = c.nul;
            if constexpr (m.pairs) suspect_bits |= second_bytes(c.lead, carry) & c.bad_trail;
            if constexpr (m.bytes || m.controls) special_bits = c.special;
            const bool lf_after =
                (c.cr >> (block_bytes - 1)) != 0 && base + block_bytes < end && area[base + block_bytes] == ascii::LF;
            const LineEnds e = line_ends(c, cr_before, lf_after);
            cr_before = c.cr >> (block_bytes - 1);
            const auto slowly = [&](auto way) {
                State t{area, part, s.pairs_whole, line, later, pending, going};
                Block b{base, suspect_bits, special_bits, c.cr | c.lf, e};
                way(t, b);
                line = t.line;
                later = t.later;
                pending = t.pending;
                going = t.going;
                suspect_bits = b.suspect_bits;
                special_bits = b.special_bits;
            };

            if (e.starts != 0) {
                bool taken = false;
                if constexpr (TakesLines<Sink>) {
                    // Every line that ends in the block is whole, no longer
                    // than a part, and holds nothing marked: all at once.
                    const unsigned bit = lowest_bit(e.starts);
                    if (!later && (pending | suspect_bits | special_bits) == 0 && base + bit - line <= max_text &&
                        sink.takes_lines()) {
                        const unsigned last = highest_bit(e.starts);
                        going = sink.take_lines(line, base, e.starts, e.pairs, c.cr | c.lf);
                        line = base + last + 1 + static_cast<unsigned>((e.pairs >> last) & 1);
                        taken = true;
                    }
                }
                if (!taken) slowly([&](State& t, Block& b) { take_lines_of_block(t, b, e.starts, sink); });
                if (!going) break;
            }
            // The part in progress reaches the limit within this block. (The
            // line after a CR LF split by the block's end begins behind it.)
            if (static_cast<int>(base + n) - static_cast<int>(line) >= static_cast<int>(part)) {
                slowly([&](State& t, Block& b) {
                    while (static_cast<int>(base + n) - static_cast<int>(t.line) >= static_cast<int>(part) && t.going) {
                        cut(t, b, sink);
                    }
                });
                if (!going) break;
            }
            if constexpr (marking) pending |= holds(suspect_bits, special_bits);
        }
        s.line_cut = later;
        if (line != first) {
            // Past the first record the stream stands in the load itself.
            s.read_pos = static_cast<uint16_t>(line - carry_room);
            s.carried = 0;
            s.cr_pending = line == end && ends_with_cr(s);
        }
        return going;
    }
};

// The sets of marks the scans are built for, the smallest first: a scan
// takes the first that covers what it is asked to mark.
inline constexpr Marks nuls{true, false, false, false, ascii::NUL, ascii::NUL};
inline constexpr Marks faults{true, true, false, false, ascii::NUL, ascii::NUL};
inline constexpr Marks nuls_tabs{true, false, true, false, ascii::TAB, ascii::TAB};
inline constexpr Marks faults_tabs{true, true, true, false, ascii::TAB, ascii::TAB};
inline constexpr Marks nuls_blanks{true, false, true, false, ascii::TAB, ascii::SPACE};
inline constexpr Marks faults_blanks{true, true, true, false, ascii::TAB, ascii::SPACE};
inline constexpr Marks nuls_controls{true, false, false, true, ascii::NUL, ascii::NUL};
inline constexpr Marks faults_controls{true, true, false, true, ascii::NUL, ascii::NUL};
inline constexpr Marks everything{true, true, true, true, ascii::TAB, ascii::SPACE};

template <Marks m, class Sink>
bool scan_marking(TextStream& s, uint16_t part, Sink& sink) {
    return run_with_vectors<Scan<m, Sink>>(s, part, sink);
}

}  // namespace record_scan

// The records of the current load from where the stream stands, each handed
// to `sink` as it is found, to the end of the load or until the sink stops
// (false then). What the records are and what they say they hold is as
// scan_records (records.h) gives them.
template <class Sink>
bool scan_load(TextStream& s, uint16_t part, const blocks::Marks& marks, Sink& sink) {
    using namespace record_scan;
    if (s.read_pos >= s.fill_count && s.carried == 0) return true;
    if (covers(line_ends_alone, marks)) return scan_marking<line_ends_alone>(s, part, sink);
    if (covers(nuls, marks)) return scan_marking<nuls>(s, part, sink);
    if (covers(faults, marks)) return scan_marking<faults>(s, part, sink);
    if (covers(nuls_tabs, marks)) return scan_marking<nuls_tabs>(s, part, sink);
    if (covers(faults_tabs, marks)) return scan_marking<faults_tabs>(s, part, sink);
    if (covers(nuls_blanks, marks)) return scan_marking<nuls_blanks>(s, part, sink);
    if (covers(faults_blanks, marks)) return scan_marking<faults_blanks>(s, part, sink);
    if (covers(nuls_controls, marks)) return scan_marking<nuls_controls>(s, part, sink);
    if (covers(faults_controls, marks)) return scan_marking<faults_controls>(s, part, sink);
    return scan_marking<everything>(s, part, sink);
}
