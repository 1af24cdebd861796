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
    sink.template take_lines<WordLanes>(0u, 0u, m, m, m);
};

// Where the scan of a block stands: the state that goes from block to block.
struct ScanState {
    uint8_t* area;
    unsigned part;
    bool pairs_whole;
    unsigned line;     // where the current part starts
    bool later;        // it follows a cut one
    uint8_t pending;   // what it holds in the blocks before
    bool going;        // the sink takes more
};

// One block's masks while its records are taken.
struct ScanBlock {
    unsigned base;
    Mask suspect_bits;
    Mask special_bits;
    Mask line_end_bytes;  // CRs and LFs
    LineEnds e;
};

// The current part, cut at the read limit, in the block (one body for every
// scan of a sink: it does not depend on the marks).
template <class Sink>
[[gnu::noinline]] void cut_at_limit(ScanState& t, ScanBlock& b, Sink& sink) {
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

// The lines that end in a block, for the scans that mark something and
// for those that mark nothing but line ends: the marks make no other
// difference here, so the scans share these bodies.
template <bool marked, class Sink>
struct BlockLines {
    // The line (or its last part) that the line end at `bit` ends; gives
    // the line ends left in the block.
    [[gnu::always_inline]] static Mask end_line_at(ScanState& t, ScanBlock& b, Mask starts, unsigned bit, uint8_t kind,
                                                   Sink& sink) {
        const unsigned at = b.base + bit;
        if constexpr (marked) {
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
    [[gnu::noinline]] static void take_lines_of_block(ScanState& t, ScanBlock& b, Mask starts, Sink& sink) {
        const unsigned bit = lowest_bit(starts);
        while (static_cast<int>(b.base + bit) - static_cast<int>(t.line) > static_cast<int>(t.part - 1) && t.going) {
            cut_at_limit(t, b, sink);
        }
        if (!t.going) return;
        const uint8_t kind = static_cast<uint8_t>(ends_line | (t.later ? later_part : 0) | t.pending);
        t.pending = 0;
        t.later = false;
        starts = end_line_at(t, b, starts, bit, kind, sink);
        while (starts != 0 && t.going) starts = end_line_at(t, b, starts, lowest_bit(starts), ends_line, sink);
    }
};

template <Marks m, class Sink>
struct Scan {
    using State = ScanState;
    using Block = ScanBlock;
    static void take_lines_of_block(State& t, Block& b, Mask starts, Sink& sink) {
        BlockLines<m.nul || m.pairs || m.bytes || m.controls, Sink>::take_lines_of_block(t, b, starts, sink);
    }

    // How a block may be passed over: `plain`, it holds no line end and
    // nothing marked, and no lead byte where pairs are marked (so that none
    // of its pairs is broken, when its first byte is no second byte); or
    // `second_bytes`, with pairs marked, it holds nothing but bytes that may
    // follow a lead byte (0x40 to 0xFC but 0x7F): no line end, NUL, TAB,
    // blank or control code, and no broken pair but perhaps one that its last
    // byte begins, which the block after shows.
    enum class Passing : uint8_t { no, plain, second_bytes };

    template <class L>
    [[gnu::always_inline]] static Passing passes_over(const uint8_t* p) {
        constexpr uint32_t every_lane = L::size >= 32 ? ~0u : (1u << L::size) - 1;
        auto found = L::zero();
        bool seconds = m.pairs;
        for (unsigned i = 0; i < block_bytes; i += L::size) {
            const auto v = L::load(p + i);
            found = L::either(found, L::either(L::equal(v, ascii::LF), L::equal(v, ascii::CR)));
            if constexpr (m.nul) found = L::either(found, L::equal(v, ascii::NUL));
            if constexpr (m.pairs) {
                found = L::either(found, L::lead_bytes(v));
                seconds = seconds && L::bits(L::trail_bytes(v)) == every_lane;
            }
            if constexpr (m.bytes) found = L::either(found, L::either(L::equal(v, m.a), L::equal(v, m.b)));
            if constexpr (m.controls) found = L::either(found, L::removed_controls(v));
        }
        if (!L::any(found)) return Passing::plain;
        return seconds ? Passing::second_bytes : Passing::no;
    }

    // 1 when the last of the n bytes at `text`, where a character begins, is
    // a lead byte that begins one: the byte after them is a second byte.
    static Mask begins_character(const uint8_t* text, unsigned n) {
        return cut_part(text, static_cast<uint16_t>(n), true) != n ? 1 : 0;
    }

    // What goes on from block to block.
    struct Loop {
        unsigned base;     // the block looked at
        unsigned line;     // where the current part starts; every record taken moves it on
        bool later;        // it follows a cut one
        uint8_t pending;   // what it holds in the blocks before
        bool going;        // the sink takes more
        bool stretch;      // the block before ended no line
        Mask carry;        // of the pairs
        Mask cr_before;    // the byte before the block is a CR
    };

    // One block, looked at.
    struct Seen {
        unsigned n;  // its bytes
        Mask ends;   // CRs and LFs
        Mask suspect_bits;
        Mask special_bits;
        LineEnds e;
    };

    // The records of a block, each taken the general way, and the part in
    // progress cut where it reaches the limit in the block.
    [[gnu::noinline]] static void take_block(TextStream& s, uint16_t part, Sink& sink, Loop& p, const Seen& seen) {
        State t{s.area, part, s.pairs_whole, p.line, p.later, p.pending, p.going};
        Block b{p.base, seen.suspect_bits, seen.special_bits, seen.ends, seen.e};
        if (seen.e.starts != 0) take_lines_of_block(t, b, seen.e.starts, sink);
        // The part in progress reaches the limit within this block. (The line
        // after a CR LF split by the block's end begins behind it.)
        while (t.going && static_cast<int>(p.base + seen.n) - static_cast<int>(t.line) >= static_cast<int>(part)) {
            cut_at_limit(t, b, sink);
        }
        p.line = t.line;
        p.later = t.later;
        p.pending = static_cast<uint8_t>(t.pending | holds(b.suspect_bits, b.special_bits));
        p.going = t.going;
    }

    // Whole blocks from p.base that end no line and hold nothing marked,
    // while the part in progress cannot reach the limit in them, passed
    // over with a cheaper test than looking at them (see passes_over).
    template <class L>
    [[gnu::always_inline]] static void pass_over_blocks(const TextStream& s, uint16_t part, unsigned end, Loop& p) {
        // In locals: the loop's state lives in memory, which the tests of
        // the blocks need not read again and again.
        const uint8_t* area = s.area;
        const unsigned line = p.line;
        const unsigned from = p.base;
        unsigned base = from;
        Mask carry = p.carry;
        bool carry_known = true;  // `carry` is right for the block at `base`
        // The last block that lies whole in the load and that the part in
        // progress passes without reaching the limit.
        const int last = (static_cast<int>(end) < static_cast<int>(line + part) - 1 ? static_cast<int>(end)
                                                                                    : static_cast<int>(line + part) - 1) -
                         block_bytes;
        if constexpr (!m.pairs) {
            while (static_cast<int>(base) <= last && passes_over<L>(area + base) == Passing::plain) base += block_bytes;
        } else {
            while (static_cast<int>(base) <= last) {
                const Passing way = passes_over<L>(area + base);
                if (way == Passing::plain) {
                    if (!carry_known) carry = begins_character(area + line, base - line);
                    carry_known = true;
                    if (carry != 0) break;  // its first byte is a second byte, which may be broken
                } else if (way != Passing::second_bytes) {
                    break;
                } else {
                    carry_known = false;
                }
                base += block_bytes;
            }
        }
        if (base != from) {
            p.base = base;
            p.cr_before = 0;
            if constexpr (m.pairs) p.carry = carry_known ? carry : begins_character(area + line, base - line);
        }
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

    // Each block is looked at here; a sink that takes lines a block at a
    // time takes those of a block in which every line is whole, no longer
    // than a part and holds nothing marked right here, and every other block
    // is taken the general way, out of line, so that this loop keeps its
    // state in registers.
    template <class L>
    [[gnu::always_inline]] static bool take_records(TextStream& s, uint16_t part, Sink& sink) {
        uint8_t* const area = s.area;
        const unsigned end = carry_room + s.fill_count;
        const unsigned first = carry_room + s.read_pos - s.carried;
        Loop p{first, first, s.line_cut, 0, true, false, 0, 0};
        bool by_blocks = false;  // the sink takes lines a block at a time
        if constexpr (TakesLines<Sink>) by_blocks = sink.takes_lines();
        for (; p.base < end; p.base += block_bytes) {
            // Once a block has ended no line: in text of short lines the
            // test would be wasted.
            if (p.stretch) {
                pass_over_blocks<L>(s, part, end, p);
                if (p.base >= end) break;
            }
            const unsigned base = p.base;
            const unsigned n = end - base < block_bytes ? end - base : block_bytes;
            const Classes c = classify<L, m>(area + base, n);
            Mask suspect_bits = 0, special_bits = 0;
            if constexpr (m.nul) suspect_bits = c.nul;
            if constexpr (m.pairs) suspect_bits |= second_bytes(c.lead, p.carry) & c.bad_trail;
            if constexpr (m.bytes || m.controls) special_bits = c.special;
            const bool lf_after =
                (c.cr >> (block_bytes - 1)) != 0 && base + block_bytes < end && area[base + block_bytes] == ascii::LF;
            const LineEnds e = line_ends(c, p.cr_before, lf_after);
            p.cr_before = c.cr >> (block_bytes - 1);
            p.stretch = e.starts == 0;
            if constexpr (TakesLines<Sink>) {
                if (by_blocks && e.starts != 0 && !p.later && (p.pending | suspect_bits | special_bits) == 0 &&
                    base + lowest_bit(e.starts) - p.line <= part - 1u) {
                    const unsigned last = highest_bit(e.starts);
                    p.going = sink.template take_lines<L>(p.line, base, e.starts, e.pairs, c.cr | c.lf);
                    p.line = base + last + 1 + static_cast<unsigned>((e.pairs >> last) & 1);
                    if (!p.going) break;
                    continue;
                }
            }
            take_block(s, part, sink, p, {n, c.cr | c.lf, suspect_bits, special_bits, e});
            if (!p.going) break;
        }
        s.line_cut = p.later;
        if (p.line != first) {
            // Past the first record the stream stands in the load itself.
            s.read_pos = static_cast<uint16_t>(p.line - carry_room);
            s.carried = 0;
            s.cr_pending = p.line == end && ends_with_cr(s);
        }
        return p.going;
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
