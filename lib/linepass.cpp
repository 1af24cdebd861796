// The passes straight through lines that leave as they came, each line end
// written anew (linescan.h): pass_input through a whole input, pass_lines
// through a load with the line check, giving back the line that the check
// must look at closer.
//
// A line's text is gathered a block at a time, so that each copy is one
// fixed copy of a block, and a run of empty lines is a run of line ends
// written. With the AVX-512 lanes a block is rewritten at once: its bytes
// compressed past the CRs and LFs that go, or spread out to let a CR in
// before each line end that needs one.
#include "linescan.h"

using namespace ascii;
using namespace blocks;

namespace {

// The line ends that a block can be rewritten into at once.
enum class Written : uint8_t { cr_lf, lf, cr, other };

// What stays the same through a pass.
struct Ends {
    uint8_t eols[block_bytes + 1];  // line ends one after another
    uint16_t eol;                   // the line end written, its bytes
    unsigned eol_length;
    Written written;
    unsigned part;      // the bytes of a part of a long line
    unsigned max_text;  // the longest text that comes with its line end in one part

    explicit Ends(uint16_t size) : eol_length(eol_sequence.length), part(size - 1u), max_text(size - 2u) {
        for (unsigned i = 0; i < block_bytes; i += eol_length) memcpy(eols + i, eol_sequence.bytes, 2);
        memcpy(&eol, eols, 2);
        const uint8_t first = eol_sequence.bytes[0];
        written = eol_length == 2 ? (first == CR && eol_sequence.bytes[1] == LF ? Written::cr_lf : Written::other)
                  : first == LF   ? Written::lf
                  : first == CR   ? Written::cr
                                  : Written::other;
    }
};

// Where a pass stands.
struct Pass {
    uint8_t* out;         // where the next byte is gathered
    const uint8_t* from;  // the next byte of the load to gather
    uint32_t parts;       // parts delivered
    unsigned head;        // text of the current line since its last part, gathered
    Mask cr_before;       // the byte before the block is a CR of the load
    // With the check: where the pass goes back to when a line must be
    // looked at closer (the start of the current line, or of the current
    // part of a long one), and what it knows of the current line.
    const uint8_t* back_in;
    uint8_t* back_out;
    uint32_t back_parts;
    uint32_t line;  // its text so far, in this pass
    Mask carry;     // of the pairs
    bool suspect;   // a byte that the check finds, in the blocks before
    bool rough;     // a NUL or lead byte, in the blocks before
};

enum class Went : uint8_t { through, back, failed };

// Room behind what is gathered for one block: each byte of it gives at most
// two, and the copies read and write a block.
constexpr unsigned block_room = 4 * block_bytes;

inline void count_head(Pass& p, unsigned bytes, const Ends& e) {
    p.head += bytes;
    if (p.head >= e.part) {
        p.parts += p.head / e.part;
        p.head %= e.part;
    }
}

inline void go_back(Pass& p) {
    p.out = p.back_out;
    p.from = p.back_in;
    p.parts = p.back_parts;
}

// The end of a block in a checked pass: a long line goes back no further
// than to the start of its current part, once all before it was sound.
// False when the pass goes back.
inline bool keep_going(Pass& p, const uint8_t* end, const Ends& e) {
    if (p.line <= e.max_text) return true;
    if (p.suspect || p.rough) {
        go_back(p);
        return false;
    }
    p.back_in = end - p.head;
    p.back_out = p.out - p.head;
    p.back_parts = p.parts;
    return true;
}

// What a pass does besides writing line ends, from its marks: with `nul`
// it watches the parts of long lines, and either checks the lines (going
// back before one with a NUL, or with a broken pair with `pairs`), or with
// `controls` takes out what -c removes (only the AVX-512 way does).
template <Marks m>
inline constexpr bool watches = m.nul;
template <Marks m>
inline constexpr bool strips = m.controls;
template <Marks m>
inline constexpr bool checks = m.nul && !m.controls;

// The marks of the check `m` in a block, and the second bytes of its pairs.
template <Marks m>
struct Checked {
    Mask suspect = 0;
    Mask rough = 0;
    Mask second = 0;
};

template <Marks m>
inline Checked<m> checked_bytes(const Classes& c, Mask& carry) {
    Checked<m> k;
    if constexpr (watches<m>) {
        if constexpr (m.pairs) k.second = second_bytes(c.lead, carry);
        if constexpr (checks<m>) k.suspect = c.nul | (k.second & c.bad_trail);
        k.rough = c.nul | c.lead;
    }
    return k;
}

// Whether the lines of a block must be looked at one by one: a line in it
// holds something the check finds, or a long line something that may break
// its parts.
template <Marks m>
inline bool needs_care(const Pass& p, const Checked<m>& k, unsigned n, const Ends& e) {
    if constexpr (strips<m>) {
        // Its text gathered is shorter than read: a line that may grow long
        // is the batches', which cut its parts as they were read.
        return p.line + n > e.max_text;
    } else if constexpr (watches<m>) {
        return (k.suspect != 0 || p.suspect) || (p.line + n > e.max_text && (k.rough != 0 || p.rough));
    } else {
        return false;
    }
}

// The lines that end in a block (its first n bytes), one by one, each
// gathered with its line end, and what follows the last of them. With the
// check, false when a line must be looked at closer: the pass is back where
// it starts.
template <class L, Marks m>
[[gnu::always_inline]] inline bool block_by_lines(Pass& p, const uint8_t* block, const uint8_t* load_end, unsigned n,
                                                  const Classes& c, Checked<m> k, const Ends& e) {
    constexpr bool checked = watches<m>;
    const bool careful = needs_care<m>(p, k, n, e);
    Mask starts = c.lf, pairs = 0;
    if ((c.cr | p.cr_before) != 0) {
        const bool lf_after = (c.cr >> (block_bytes - 1)) != 0 && block + block_bytes < load_end &&
                              block[block_bytes] == LF;
        const LineEnds le = line_ends(c, p.cr_before, lf_after);
        starts = le.starts;
        pairs = le.pairs;
    }
    p.cr_before = c.cr >> (block_bytes - 1);
    const Mask ends = c.cr | c.lf;
    uint8_t* out = p.out;
    const uint8_t* from = p.from;
    bool ended = false;  // a line ended in the block
    while (starts != 0) {
        const unsigned bit = lowest_bit(starts);
        starts &= starts - 1;
        const uint8_t* at = block + bit;
        const unsigned text = p.head + static_cast<unsigned>(at - from);
        if constexpr (checked) {
            if (careful) {
                const Mask through = bits_through(bit);
                const bool long_line = p.line + static_cast<unsigned>(at - from) > e.max_text;
                if (p.suspect || (k.suspect & through) != 0 || (long_line && (p.rough || (k.rough & through) != 0))) {
                    go_back(p);
                    return false;
                }
                k.suspect &= ~through;
                k.rough &= ~through;
                p.suspect = p.rough = false;
            }
        }
        if (text >= e.part) p.parts += text / e.part;
        ++p.parts;
        p.head = 0;
        copy_block<L>(out, from);
        out += at - from;
        memcpy(out, &e.eol, 2);
        out += e.eol_length;
        const unsigned pair = static_cast<unsigned>((pairs >> bit) & 1);
        from = at + 1 + pair;
        if (((ends >> bit >> (1 + pair)) & 1) != 0) {
            // Empty lines: a line end written for each that starts in the
            // stretch of CRs and LFs.
            const unsigned after = bit + 1 + pair;
            const unsigned stretch = lowest_bit(~(ends >> after));  // `after` is above 0: a bit of it is clear
            const Mask run = bits_below(static_cast<uint16_t>(after + stretch)) & ~bits_below(static_cast<uint16_t>(after));
            const unsigned lines = bits_set(starts & run);
            starts &= ~run;
            copy_block<L>(out, e.eols);
            copy_block<L>(out + block_bytes, e.eols);
            out += lines * e.eol_length;
            p.parts += lines;
            from = block + after + stretch + static_cast<unsigned>((pairs >> (after + stretch - 1)) & 1);
        }
        if constexpr (checked) {
            p.back_in = from;
            p.back_out = out;
            p.back_parts = p.parts;
            p.line = 0;
        }
        ended = true;
    }
    if constexpr (checked) {
        // What the check found after the last line end is the current line's.
        if (ended) {
            const Mask after = ~bits_below(static_cast<uint16_t>(from - block));
            p.suspect = (k.suspect & after) != 0;
            p.rough = (k.rough & after) != 0;
        } else {
            p.suspect |= k.suspect != 0;
            p.rough |= k.rough != 0;
        }
    }
    const uint8_t* end = block + n;
    if (from < end) {
        copy_block<L>(out, from);
        out += end - from;
        count_head(p, static_cast<unsigned>(end - from), e);
        if constexpr (checked) p.line += static_cast<unsigned>(end - from);
        from = end;
    }
    p.out = out;
    p.from = from;
    if constexpr (checked) return keep_going(p, end, e);
    return true;
}

#if defined(WIDER_VECTORS)
// A block rewritten at once (its first n bytes): the bytes that stay
// compressed together, a CR let in before each line end that needs one. A
// CR LF whose LF begins the next block is written whole here, and that LF
// dropped there, as the line-by-line way does.
template <Marks m, Written w>
[[gnu::always_inline]] inline bool block_at_once(Pass& p, const uint8_t* block, const uint8_t* load_end, unsigned n,
                                                 const Ends& e) {
    using L = WiderLanes;
    constexpr bool checked = watches<m>;
    const WiderVector v = L::load(block);
    const Mask valid = bits_below(static_cast<uint16_t>(n));
    Classes c{};
    c.lf = L::equal(v, LF) & valid;
    c.cr = L::equal(v, CR) & valid;
    if constexpr (m.nul) c.nul = L::equal(v, NUL) & valid;
    if constexpr (m.pairs) {
        c.lead = L::lead_bytes(v) & valid;
        c.bad_trail = ~L::trail_bytes(v) & valid;
    }
    Mask carry = p.carry;
    const Checked<m> k = checked_bytes<m>(c, carry);
    if (needs_care<m>(p, k, n, e)) {
        if constexpr (strips<m>) {
            // The line is the batches'.
            go_back(p);
            return false;
        } else {
            return block_by_lines<L, m>(p, block, load_end, n, c, checked_bytes<m>(c, p.carry), e);
        }
    }
    const Mask dropped = p.from > block ? 1 : 0;  // the LF of a CR LF written with its CR
    const Mask ends = (c.cr | c.lf) & ~dropped;
    Mask gone = 0;  // what -c takes out
    if constexpr (strips<m>) {
        const bool more = block + block_bytes < load_end;
        gone = L::removed_controls(v) & valid;
        if constexpr (m.pairs) {
            gone = removed_bytes(gone, k.second & valid, c.bad_trail, c.cr | c.lf, carry, more,
                                 more ? block[block_bytes] : 0) & valid;
        }
    }
    p.carry = carry;
    if (ends == 0) {
        L::store(p.out, (dropped | gone) == 0 ? v : L::kept(v, valid & ~dropped & ~gone));
        const unsigned text = n - static_cast<unsigned>(dropped);
        p.out += text - bits_set(gone);
        count_head(p, text, e);
        p.from = block + n;
        p.cr_before = 0;
        if constexpr (checked) {
            p.line += text;
            p.rough |= k.rough != 0;
            return keep_going(p, block + n, e);
        }
        return true;
    }
    const Mask pairs = c.cr & (c.lf >> 1);
    const Mask lf_of_pair = (pairs << 1) | dropped;
    const Mask lone_lf = c.lf & ~lf_of_pair, lone_cr = c.cr & ~pairs;
    const Mask starts = lone_lf | lone_cr | pairs;
    // Only the first line that ends here can reach a part.
    const unsigned text = p.head + lowest_bit(starts) - static_cast<unsigned>(dropped);
    if (text >= e.part) p.parts += text / e.part;
    p.parts += bits_set(starts);
    if constexpr (w == Written::cr_lf) {
        // CR LF: each byte in the odd lane of a pair of lanes, a CR in the
        // even one where a lone CR or LF needs it (the CR alone becomes LF).
        const WiderVector main = L::with(v, lone_cr, LF);
        const Mask before = lone_lf | lone_cr, kept = valid & ~dropped & ~gone;
        for (unsigned half = 0; half < block_bytes; half += block_bytes / 2) {
            const Mask keep =
                L::deposit(kept >> half, 0xAAAAAAAAAAAAAAAAull) | L::deposit(before >> half, 0x5555555555555555ull);
            L::store(p.out, L::kept(L::spread(main, half, CR), keep));
            p.out += bits_set(keep);
        }
    } else {
        // One byte: the other byte of a CR LF goes, a line end of the other
        // kind becomes this one.
        constexpr bool lf = w == Written::lf;
        const Mask keep = valid & ~(lf ? pairs | dropped : lf_of_pair) & ~gone;
        L::store(p.out, L::kept(L::with(v, lf ? lone_cr : lone_lf, lf ? LF : CR), keep));
        p.out += bits_set(keep);
    }
    const unsigned last = highest_bit(ends);
    const bool lf_after = (c.cr >> (block_bytes - 1)) != 0 && block + block_bytes < load_end && block[block_bytes] == LF;
    p.head = n - 1 - last;
    p.from = block + n + (lf_after ? 1 : 0);
    p.cr_before = c.cr >> (block_bytes - 1);
    if constexpr (checked) {
        // The current line begins behind the last line end: its bytes read,
        // and those gathered, fewer by what -c took out of them.
        p.back_in = p.from - p.head;
        p.back_out = p.out - (p.head - bits_set(gone & ~bits_through(last)));
        p.back_parts = p.parts;
        p.line = p.head;
        p.suspect = false;
        p.rough = (k.rough & ~bits_through(last)) != 0;
    }
    return true;
}
#endif

// The blocks of a load from `p.from`, gathered, flushing where the area is
// full; all but what the pass may still go back over, or, without the
// check, the part read_line would still hold.
template <Marks m>
struct PassScan {
    static constexpr bool takes_masks = true;

    template <class L>
    [[gnu::always_inline]] static Went run(const TextStream& s, LineGather& g, const Ends& ends, Pass& pass) {
        // In locals, which the stores of the bytes gathered cannot change.
        const Ends e = ends;
        Pass p = pass;
        const Went went = blocks_of<L>(s, g, e, p);
        pass = p;
        return went;
    }

    template <class L>
    [[gnu::always_inline]] static Went blocks_of(const TextStream& s, LineGather& g, const Ends& e, Pass& p) {
        // Only the AVX-512 way takes out what -c removes, into line ends it
        // can write.
        if constexpr (strips<m>) {
            if (L::width != VectorWidth::wider || e.written == Written::other) return Went::back;
        }
#if defined(WIDER_VECTORS)
        if constexpr (L::width == VectorWidth::wider) {
            // A loop of its own for each kind of line end written.
            switch (e.written) {
            case Written::cr_lf: return blocks_of<L, Written::cr_lf>(s, g, e, p);
            case Written::lf: return blocks_of<L, Written::lf>(s, g, e, p);
            case Written::cr: return blocks_of<L, Written::cr>(s, g, e, p);
            default: break;
            }
        }
#endif
        return blocks_of<L, Written::other>(s, g, e, p);
    }

    template <class L, Written w>
    [[gnu::always_inline]] static Went blocks_of(const TextStream& s, LineGather& g, const Ends& e, Pass& p) {
        constexpr bool checked = m.nul;
        const uint8_t* const load_end = s.buffer + s.fill_count;
        uint8_t* const full = g.scratch + (g.size - block_room);
        for (const uint8_t* block = p.from; block < load_end;) {
            if (p.out > full) {
                const uint16_t keep = static_cast<uint16_t>(checked ? p.out - p.back_out : p.head);
                g.used = static_cast<uint16_t>(p.out - g.scratch);
                if (!flush_gather_but(g, keep)) return Went::failed;
                p.out = g.scratch + keep;
                p.back_out = g.scratch;
            }
            // The whole blocks that surely fit in the area, taken in a loop
            // without a call, so that what the blocks share stays in
            // registers; then the rest of a load that ends in the middle of
            // a block.
            const size_t fitting = static_cast<size_t>(full - p.out) / (2 * block_bytes) + 1;
            const size_t whole = static_cast<size_t>(load_end - block) / block_bytes;
            const uint8_t* const last = block + (whole < fitting ? whole : fitting) * block_bytes;
            for (; block < last; block += block_bytes) {
                if (!block_of<L, w>(p, block, load_end, block_bytes, e)) return Went::back;
            }
            if (block == load_end || whole >= fitting) continue;
            if (!block_of<L, w>(p, block, load_end, static_cast<unsigned>(load_end - block), e)) return Went::back;
            block = load_end;
        }
        return Went::through;
    }

    template <class L, Written w>
    [[gnu::always_inline]] static bool block_of(Pass& p, const uint8_t* block, const uint8_t* load_end, unsigned n,
                                                const Ends& e) {
#if defined(WIDER_VECTORS)
        if constexpr (L::width == VectorWidth::wider && w != Written::other) {
            return block_at_once<m, w>(p, block, load_end, n, e);
        }
#endif
        const Classes c = classify<L, m>(block, static_cast<uint16_t>(n));
        return block_by_lines<L, m>(p, block, load_end, n, c, checked_bytes<m>(c, p.carry), e);
    }

    static Went portable(const TextStream& s, LineGather& g, const Ends& e, Pass& p) {
        return run<WordLanes>(s, g, e, p);
    }
};

constexpr Marks faults{true, true, false, false, 0, 0};
constexpr Marks nuls{true, false, false, false, 0, 0};
constexpr Marks faults_stripped{true, true, false, true, 0, 0};
constexpr Marks nuls_stripped{true, false, false, true, 0, 0};

// The stream moved to `at`, where a line or a part begins.
void move_to(TextStream& s, const uint8_t* at) {
    s.read_pos = static_cast<uint16_t>(at - s.buffer);
    s.line_ended = true;
    s.cr_pending = s.read_pos == s.fill_count && ends_with_cr(s);
}

}  // namespace

PassResult pass_input(TextStream& s, LineGather& g, uint16_t size, uint32_t& parts) {
    const Ends e(size);
    Pass p{};
    p.parts = parts;
    for (;;) {
        if (s.read_pos < s.fill_count && !g.failed) {
            p.out = g.scratch + g.used;
            p.from = s.buffer + s.read_pos;
            p.cr_before = 0;
            const Went went = run_with_vectors<PassScan<line_ends_alone>>(s, g, e, p);
            if (went == Went::failed) break;
            g.used = static_cast<uint16_t>(p.out - g.scratch);
            pass_load(s);
        }
        // What read_line would still hold of the part being read is written
        // after the read, as it would be.
        if (!flush_gather_but(g, static_cast<uint16_t>(p.head))) break;
        uint16_t error = 0;
        const Load outcome = load_next(s, error);
        if (outcome == Load::failed) {
            g.used = 0;  // never delivered
            parts = p.parts + 1;
            return {false, error};
        }
        if (outcome == Load::end) {
            if (p.head > 0) ++p.parts;  // the last part, without a line end
            break;
        }
    }
    (void)flush_gather(g);
    parts = p.parts;
    return {true, 0};
}

uint32_t pass_lines(TextStream& s, LineGather& g, uint16_t size, const Marks& check) {
    if (line_scan_in_use() == LineScan::reference || size < 3 || s.read_pos >= s.fill_count || g.failed) return 0;
    const Ends e(size);
    Pass p{};
    p.out = g.scratch + g.used;
    p.from = s.buffer + s.read_pos;
    p.back_in = p.from;
    p.back_out = p.out;
    Went went;
    if (check.controls) {
        went = check.pairs ? run_with_vectors<PassScan<faults_stripped>>(s, g, e, p)
                           : run_with_vectors<PassScan<nuls_stripped>>(s, g, e, p);
    } else {
        went = check.pairs ? run_with_vectors<PassScan<faults>>(s, g, e, p)
                           : run_with_vectors<PassScan<nuls>>(s, g, e, p);
    }
    if (went == Went::failed) return p.parts;
    // The part not yet whole is read_line's: back to where it starts.
    if (went == Went::through) go_back(p);
    g.used = static_cast<uint16_t>(p.out - g.scratch);
    if (g.fresh > g.used) g.fresh = g.used;
    move_to(s, p.from);
    return p.parts;
}
