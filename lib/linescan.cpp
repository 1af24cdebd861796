#include "linescan.h"

using namespace ascii;
using namespace blocks;

namespace {

LineScan line_scan = vectors_built ? LineScan::vectors : LineScan::words;

// The kinds of a part of a long line, looked at on its own: the pairs of a
// part start afresh at its first byte, which the blocks do not know.
template <class L>
[[gnu::always_inline]] inline uint8_t piece_kind(const uint8_t* p, uint16_t n, const Marks& m, bool leads_matter) {
    auto rough = L::zero(), special = L::zero();
    uint16_t i = 0;
    for (; i + L::size <= n; i += L::size) {
        const auto v = L::load(p + i);
        rough = L::either(rough, L::equal(v, NUL));
        if (leads_matter) rough = L::either(rough, L::lead_bytes(v));
        if (m.bytes) special = L::either(special, L::either(L::equal(v, m.a), L::equal(v, m.b)));
        if (m.controls) special = L::either(special, L::removed_controls(v));
    }
    bool is_rough = L::any(rough), is_special = L::any(special);
    for (; i < n; ++i) {
        const uint8_t b = p[i];
        is_rough |= b == NUL || (leads_matter && is_sjis_lead(b));
        is_special |= (m.bytes && (b == m.a || b == m.b)) || (m.controls && is_removed_control(b));
    }
    return static_cast<uint8_t>((is_rough ? line_rough : 0) | (is_special ? line_special : 0));
}

// The entries of a batch, up to the first line or part that does not lie
// whole in the load.
struct BatchScan {
    struct Taking {
        const uint8_t* buffer;
        const Marks& marks;
        bool leads_matter;
        uint16_t part;
        LineBatch& batch;
        uint16_t count;
        uint16_t line_start;
        bool ended;      // the last entry ends with its line end
        bool long_line;  // parts of the current line have been cut off

        void take(uint16_t start, uint16_t length, uint8_t kind) {
            batch.start[count] = start;
            batch.length[count] = length;
            batch.kind[count] = kind;
            ++count;
        }

        // Parts of the current line, while its text reaches `end` and more.
        template <class L>
        [[gnu::always_inline]] void cut_parts_before(uint16_t end) {
            while (count < batch_capacity && end - line_start >= part) {
                take(line_start, part, piece_kind<L>(buffer + line_start, part, marks, leads_matter));
                line_start = static_cast<uint16_t>(line_start + part);
                long_line = true;
                ended = false;
            }
        }
    };

    template <class L>
    [[gnu::always_inline]] static uint16_t run(TextStream& s, uint16_t part, const Marks& m, bool leads_matter,
                                               LineBatch& batch) {
        const uint16_t fill = s.fill_count;
        const uint16_t max_text = static_cast<uint16_t>(part - 1);  // the longest text that comes with its LF
        Taking t{s.buffer, m, leads_matter, part, batch, 0, s.read_pos, true, false};
        uint8_t pending = 0;  // kinds of the blocks before, in the current line
        Mask carry = 0, cr_before = 0;
        for (uint16_t base = s.read_pos; base < fill && t.count < batch_capacity; base += block_bytes) {
            const uint16_t n = fill - base < block_bytes ? fill - base : block_bytes;
            const Classes c = classify<L>(t.buffer + base, n, m);
            Mask suspect = c.nul;
            if (m.pairs) suspect |= second_bytes(c.lead, carry) & c.bad_trail;
            Mask special = c.special;
            const bool lf_after = base + block_bytes < fill && t.buffer[base + block_bytes] == LF;
            const LineEnds e = line_ends(c, cr_before, lf_after);
            cr_before = c.cr >> (block_bytes - 1);
            for (Mask starts = e.starts; starts != 0 && t.count < batch_capacity;) {
                const unsigned bit = lowest_bit(starts);
                starts &= starts - 1;
                const uint16_t at = static_cast<uint16_t>(base + bit);
                uint8_t kind = line_ended;
                if (at - t.line_start > max_text || t.long_line) {
                    // The parts of a long line, and its last piece, each alone.
                    t.cut_parts_before<L>(at);
                    if (t.count == batch_capacity) break;
                    kind |= piece_kind<L>(t.buffer + t.line_start, static_cast<uint16_t>(at - t.line_start), m,
                                          leads_matter);
                } else if ((suspect | special | pending) != 0) {  // seldom: most blocks hold nothing marked
                    const Mask through = bits_through(bit);
                    if ((pending & line_suspect) != 0 || (suspect & through) != 0) kind |= line_suspect;
                    if ((pending & line_special) != 0 || (special & through) != 0) kind |= line_special;
                }
                suspect &= ~bits_through(bit);
                special &= ~bits_through(bit);
                pending = 0;
                t.long_line = false;
                t.ended = true;
                if (at == t.line_start && kind == line_ended) {
                    // A run of empty lines: as many as line ends start in the
                    // stretch of CRs and LFs from here.
                    const unsigned stretch = lowest_bit(~((c.cr | c.lf) >> bit));
                    const Mask run = bits_below(static_cast<uint16_t>(bit + stretch)) & ~bits_below(bit);
                    t.take(t.line_start, static_cast<uint16_t>(bits_set(e.starts & run)), empty_lines);
                    starts &= ~run;
                    const unsigned last = bit + stretch - 1;
                    t.line_start = static_cast<uint16_t>(base + bit + stretch + ((e.pairs >> last) & 1));
                    continue;
                }
                t.take(t.line_start, static_cast<uint16_t>(at - t.line_start), kind);
                t.line_start = static_cast<uint16_t>(at + 1 + ((e.pairs >> bit) & 1));
            }
            if (t.count == batch_capacity) break;
            if (suspect != 0) pending |= line_suspect;
            if (special != 0) pending |= line_special;
            // A long line without an end in reach: the parts that lie here.
            if (t.line_start < base + n) t.cut_parts_before<L>(static_cast<uint16_t>(base + n));
        }
        if (t.count > 0) {
            if (t.ended) {
                pass_lines_to(s, t.line_start);
            } else {
                s.read_pos = t.line_start;
                s.line_ended = false;
                s.cr_pending = false;
            }
        }
        batch.count = t.count;
        return t.count;
    }

    static uint16_t portable(TextStream& s, uint16_t part, const Marks& m, bool leads_matter, LineBatch& batch) {
        return run<WordLanes>(s, part, m, leads_matter, batch);
    }
};

// Where a pass through whole loads stands in the current line.
struct PassCount {
    uint32_t parts;  // parts delivered
    uint16_t head;   // bytes of the current line since its last part, gathered
};

// One load from read_pos, every line end gathered as the line end written: a
// line's text is gathered a block at a time, so that each copy is one fixed
// copy of a block, and a run of empty lines is a run of line ends written.
struct PassScan {
    // Room behind what is gathered for one block: each byte of it gives at
    // most two, and the copies read and write a block.
    static constexpr unsigned block_room = 4 * block_bytes;

    struct State {
        uint8_t* out;         // where the next byte is gathered
        const uint8_t* from;  // the next byte of the load to gather
        uint32_t parts;
        unsigned head;  // bytes of the current line since its last part, gathered
        Mask cr_before;
    };

    // The lines that end in the block at `block` (its bytes below `valid`),
    // gathered with their line ends, and what follows the last of them.
    template <class L, bool lone_lfs>
    [[gnu::always_inline]] static void lines_of_block(State& st, const uint8_t* block, Mask starts, Mask pairs,
                                                      Mask ends, unsigned n, const uint8_t* eols, uint16_t eol,
                                                      unsigned eol_length, unsigned part) {
        if (starts != 0) {
            // Only the first line that ends here can reach a part.
            const unsigned text = st.head + static_cast<unsigned>(block + lowest_bit(starts) - st.from);
            if (text >= part) st.parts += text / part;
            st.parts += bits_set(starts);
            st.head = 0;
        }
        uint8_t* out = st.out;
        const uint8_t* from = st.from;
        while (starts != 0) {
            const unsigned bit = lowest_bit(starts);
            starts &= starts - 1;
            const uint8_t* at = block + bit;
            copy_block<L>(out, from);
            out += at - from;
            memcpy(out, &eol, 2);
            out += eol_length;
            const unsigned pair = lone_lfs ? 0 : static_cast<unsigned>((pairs >> bit) & 1);
            from = at + 1 + pair;
            if (((ends >> bit >> (1 + pair)) & 1) != 0) {
                // Empty lines: a line end written for each that starts in
                // the stretch of CRs and LFs.
                const unsigned after = bit + 1 + pair;
                const unsigned stretch = lowest_bit(~(ends >> after));
                const Mask run = bits_below(static_cast<uint16_t>(after + stretch)) & ~bits_below(static_cast<uint16_t>(after));
                const unsigned lines = bits_set(starts & run);
                starts &= ~run;
                copy_block<L>(out, eols);
                copy_block<L>(out + block_bytes, eols);
                out += lines * eol_length;
                from = block + after + stretch + (lone_lfs ? 0 : (pairs >> (after + stretch - 1)) & 1);
            }
        }
        const uint8_t* end = block + n;
        if (from < end) {
            copy_block<L>(out, from);
            out += end - from;
            st.head += static_cast<unsigned>(end - from);
            if (st.head >= part) {
                st.parts += st.head / part;
                st.head %= part;
            }
            from = end;
        }
        st.out = out;
        st.from = from;
    }

    template <class L>
    [[gnu::always_inline]] static void block(State& st, const uint8_t* block, const uint8_t* load_end, unsigned n,
                                             const uint8_t* eols, uint16_t eol, unsigned eol_length, unsigned part) {
        Classes c = classify_block<L>(block, line_ends_alone);
        if (n < block_bytes) {
            c.cr &= bits_below(static_cast<uint16_t>(n));
            c.lf &= bits_below(static_cast<uint16_t>(n));
        }
        const Mask ends = c.cr | c.lf;
        if ((c.cr | st.cr_before) == 0) {
            lines_of_block<L, true>(st, block, c.lf, 0, ends, n, eols, eol, eol_length, part);
            return;
        }
        const bool lf_after = (c.cr >> (block_bytes - 1)) != 0 && block + block_bytes < load_end &&
                              block[block_bytes] == LF;
        const LineEnds e = line_ends(c, st.cr_before, lf_after);
        st.cr_before = c.cr >> (block_bytes - 1);
        lines_of_block<L, false>(st, block, e.starts, e.pairs, ends, n, eols, eol, eol_length, part);
    }

    // `eols`: a block of line ends one after another.
    template <class L>
    [[gnu::always_inline]] static bool run(TextStream& s, LineGather& g, const uint8_t* eols, unsigned part,
                                           PassCount& count) {
        const uint8_t* const load_end = s.buffer + s.fill_count;
        const uint8_t* const full = g.scratch + (g.size - block_room);
        const unsigned eol_length = eol_sequence.length;
        uint16_t eol;
        memcpy(&eol, eols, 2);
        State st{g.scratch + g.used, s.buffer + s.read_pos, count.parts, count.head, 0};
        const uint8_t* at = st.from;
        for (; load_end - at >= block_bytes; at += block_bytes) {
            if (st.out > full) {
                g.used = static_cast<uint16_t>(st.out - g.scratch);
                if (!flush_gather_but(g, static_cast<uint16_t>(st.head))) return false;
                st.out = g.scratch + g.used;
            }
            block<L>(st, at, load_end, block_bytes, eols, eol, eol_length, part);
        }
        if (at < load_end) {
            if (st.out > full) {
                g.used = static_cast<uint16_t>(st.out - g.scratch);
                if (!flush_gather_but(g, static_cast<uint16_t>(st.head))) return false;
                st.out = g.scratch + g.used;
            }
            block<L>(st, at, load_end, static_cast<unsigned>(load_end - at), eols, eol, eol_length, part);
        }
        g.used = static_cast<uint16_t>(st.out - g.scratch);
        count = {st.parts, static_cast<uint16_t>(st.head)};
        pass_load(s);
        return true;
    }

    static bool portable(TextStream& s, LineGather& g, const uint8_t* eols, unsigned part, PassCount& count) {
        return run<WordLanes>(s, g, eols, part, count);
    }
};

}  // namespace

void set_line_scan(LineScan scan) {
    if (!vectors_built && (scan == LineScan::vectors || scan == LineScan::base_vectors)) scan = LineScan::words;
    line_scan = scan;
    switch (scan) {
    case LineScan::words: use_vectors(VectorWidth::none); break;
    case LineScan::base_vectors: use_vectors(VectorWidth::base); break;
    default: use_vectors(VectorWidth::wide); break;
    }
}

LineScan line_scan_in_use() { return line_scan; }

uint16_t take_line_batch(TextStream& s, uint16_t size, const Marks& marks, bool leads_matter, LineBatch& batch) {
    batch.count = 0;
    if (line_scan == LineScan::reference || size < 3 || s.read_pos >= s.fill_count) return 0;
    return run_with_vectors<BatchScan>(s, static_cast<uint16_t>(size - 1), marks, leads_matter, batch);
}

PassResult pass_input(TextStream& s, LineGather& g, uint16_t size, uint32_t& parts) {
    const unsigned part = size - 1u;
    uint8_t eols[block_bytes + 1];
    for (unsigned i = 0; i < block_bytes; i += eol_sequence.length) memcpy(eols + i, eol_sequence.bytes, 2);
    PassCount count{parts, 0};
    for (;;) {
        if (s.read_pos < s.fill_count && !run_with_vectors<PassScan>(s, g, eols, part, count)) break;
        // What read_line would still hold of the part being read is written
        // after the read, as it would be.
        if (!flush_gather_but(g, count.head)) break;
        uint16_t error = 0;
        const Load outcome = load_next(s, error);
        if (outcome == Load::failed) {
            g.used = 0;  // never delivered
            parts = count.parts + 1;
            return {false, error};
        }
        if (outcome == Load::end) {
            if (count.head > 0) ++count.parts;  // the last part, without a line end
            break;
        }
    }
    (void)flush_gather(g);
    parts = count.parts;
    return {true, 0};
}
