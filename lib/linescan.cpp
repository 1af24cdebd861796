#include "linescan.h"

using namespace ascii;
using namespace blocks;

namespace {

LineScan line_scan = vectors_built ? LineScan::vectors : LineScan::words;

// The kinds of a part of a long line, looked at on its own: the pairs of a
// part start afresh at its first byte, which the blocks do not know.
template <class L, Marks m>
[[gnu::always_inline]] inline uint8_t piece_kind(const uint8_t* p, uint16_t n, bool leads_matter) {
    auto rough = L::zero(), special = L::zero();
    uint16_t i = 0;
    for (; i + L::size <= n; i += L::size) {
        const auto v = L::load(p + i);
        rough = L::either(rough, L::equal(v, NUL));
        if (leads_matter) rough = L::either(rough, L::lead_bytes(v));
        if constexpr (m.bytes) special = L::either(special, L::either(L::equal(v, m.a), L::equal(v, m.b)));
        if constexpr (m.controls) special = L::either(special, L::removed_controls(v));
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
template <Marks m>
struct BatchScan {
    static constexpr bool takes_masks = true;

    struct Taking {
        const uint8_t* buffer;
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
                take(line_start, part, piece_kind<L, m>(buffer + line_start, part, leads_matter));
                line_start = static_cast<uint16_t>(line_start + part);
                long_line = true;
                ended = false;
            }
        }
    };

    template <class L>
    [[gnu::always_inline]] static uint16_t run(TextStream& s, uint16_t part, bool leads_matter, LineBatch& batch) {
        const uint16_t fill = s.fill_count;
        const uint16_t max_text = static_cast<uint16_t>(part - 1);  // the longest text that comes with its LF
        Taking t{s.buffer, leads_matter, part, batch, 0, s.read_pos, true, false};
        uint8_t pending = 0;  // kinds of the blocks before, in the current line
        Mask carry = 0, cr_before = 0;
        for (uint16_t base = s.read_pos; base < fill && t.count < batch_capacity; base += block_bytes) {
            const uint16_t n = fill - base < block_bytes ? fill - base : block_bytes;
            const Classes c = classify<L, m>(t.buffer + base, n);
            Mask suspect = c.nul;
            if constexpr (m.pairs) suspect |= second_bytes(c.lead, carry) & c.bad_trail;
            Mask special = c.special;
            const bool lf_after = (c.cr >> (block_bytes - 1)) != 0 && base + block_bytes < fill &&
                                  t.buffer[base + block_bytes] == LF;
            const LineEnds e = line_ends(c, cr_before, lf_after);
            cr_before = c.cr >> (block_bytes - 1);
            for (Mask starts = e.starts; starts != 0 && t.count < batch_capacity;) {
                const unsigned bit = lowest_bit(starts);
                starts &= starts - 1;
                const uint16_t at = static_cast<uint16_t>(base + bit);
                uint8_t kind = line_ended;
                if (at - t.line_start > max_text || t.long_line) {
                    // The parts of a long line, and its last piece, each alone.
                    t.template cut_parts_before<L>(at);
                    if (t.count == batch_capacity) break;
                    kind |= piece_kind<L, m>(t.buffer + t.line_start, static_cast<uint16_t>(at - t.line_start),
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
                    const Mask rest = (c.cr | c.lf) >> bit;
                    const unsigned stretch = rest == all_bits ? block_bytes : lowest_bit(~rest);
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
            if (t.line_start < base + n) t.template cut_parts_before<L>(static_cast<uint16_t>(base + n));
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

    static uint16_t portable(TextStream& s, uint16_t part, bool leads_matter, LineBatch& batch) {
        return run<WordLanes>(s, part, leads_matter, batch);
    }
};

// The sets of marks the scans are built for, the smallest first: a batch
// takes the first that covers what it is asked to mark.
constexpr Marks nuls{true, false, false, false, 0, 0};
constexpr Marks faults{true, true, false, false, 0, 0};
constexpr Marks nuls_tabs{true, false, true, false, ascii::TAB, ascii::TAB};
constexpr Marks faults_tabs{true, true, true, false, ascii::TAB, ascii::TAB};
constexpr Marks nuls_blanks{true, false, true, false, ascii::TAB, ascii::SPACE};
constexpr Marks faults_blanks{true, true, true, false, ascii::TAB, ascii::SPACE};
constexpr Marks faults_controls{true, true, false, true, 0, 0};
constexpr Marks nuls_controls{true, false, false, true, 0, 0};
constexpr Marks everything{true, true, true, true, ascii::TAB, ascii::SPACE};

template <Marks m>
uint16_t take_batch_marking(TextStream& s, uint16_t part, bool leads_matter, LineBatch& batch) {
    return run_with_vectors<BatchScan<m>>(s, part, leads_matter, batch);
}

}  // namespace

void set_line_scan(LineScan scan) {
    if (!vectors_built && scan != LineScan::reference) scan = LineScan::words;
    line_scan = scan;
    switch (scan) {
    case LineScan::words: use_vectors(VectorWidth::none); break;
    case LineScan::base_vectors: use_vectors(VectorWidth::base); break;
    case LineScan::wide_vectors: use_vectors(VectorWidth::wide); break;
    default: use_vectors(VectorWidth::wider); break;
    }
}

LineScan line_scan_in_use() { return line_scan; }

uint16_t take_line_batch(TextStream& s, uint16_t size, const Marks& marks, bool leads_matter, LineBatch& batch) {
    batch.count = 0;
    if (line_scan == LineScan::reference || size < 3 || s.read_pos >= s.fill_count) return 0;
    const uint16_t part = static_cast<uint16_t>(size - 1);
    if (covers(line_ends_alone, marks)) return take_batch_marking<line_ends_alone>(s, part, leads_matter, batch);
    if (covers(nuls, marks)) return take_batch_marking<nuls>(s, part, leads_matter, batch);
    if (covers(faults, marks)) return take_batch_marking<faults>(s, part, leads_matter, batch);
    if (covers(nuls_tabs, marks)) return take_batch_marking<nuls_tabs>(s, part, leads_matter, batch);
    if (covers(faults_tabs, marks)) return take_batch_marking<faults_tabs>(s, part, leads_matter, batch);
    if (covers(nuls_blanks, marks)) return take_batch_marking<nuls_blanks>(s, part, leads_matter, batch);
    if (covers(faults_blanks, marks)) return take_batch_marking<faults_blanks>(s, part, leads_matter, batch);
    if (covers(nuls_controls, marks)) return take_batch_marking<nuls_controls>(s, part, leads_matter, batch);
    if (covers(faults_controls, marks)) return take_batch_marking<faults_controls>(s, part, leads_matter, batch);
    return take_batch_marking<everything>(s, part, leads_matter, batch);
}

