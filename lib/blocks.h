// The classifier: a load looked at a block of mask_bytes bytes at a time,
// one bit per byte for each class of byte that a job needs (line ends, NUL
// bytes, lead bytes and the bytes that cannot follow one, TABs, blanks,
// control codes), written once over the lanes of vectors.h. The records of
// lines (records.h) and the count of lines are made from its masks.
#pragma once

#include <cstdint>

#include "ascii.h"
#include "vectors.h"

namespace blocks {

using Mask = ByteMask;
inline constexpr uint16_t block_bytes = mask_bytes;

// What a scan marks besides CR and LF, fixed at build time for each job.
struct Marks {
    bool nul;       // NUL bytes
    bool pairs;     // Shift-JIS lead bytes, and the bytes that cannot follow one
    bool bytes;     // the bytes `a` and `b`
    bool controls;  // the control codes that -c removes
    uint8_t a;
    uint8_t b;
};

inline constexpr Marks line_ends_alone{false, false, false, false, 0, 0};

// Whether the marks `wider` mark every byte that `m` marks.
constexpr bool covers(const Marks& wider, const Marks& m) {
    const auto marks_byte = [](const Marks& k, uint8_t b) { return k.bytes && (k.a == b || k.b == b); };
    return (wider.nul || !m.nul) && (wider.pairs || !m.pairs) && (wider.controls || !m.controls) &&
           (!m.bytes || (marks_byte(wider, m.a) && marks_byte(wider, m.b)));
}

struct Classes {
    Mask cr;
    Mask lf;
    Mask nul;
    Mask lead;       // is_sjis_lead
    Mask bad_trail;  // not is_sjis_trail
    Mask special;    // the bytes `a` and `b`, the control codes
};

// The n bytes at p, n up to block_bytes, with block_bytes - n readable
// bytes behind them (a stream's buffer has them): the bits from n on are 0.
template <class L, Marks m>
[[gnu::always_inline]] inline Classes classify(const uint8_t* p, unsigned n) {
    Classes c{};
    Mask trail = 0;
    for (unsigned i = 0; i < block_bytes; i += L::size) {
        const auto v = L::load(p + i);
        c.lf |= Mask(L::bits(L::equal(v, ascii::LF))) << i;
        c.cr |= Mask(L::bits(L::equal(v, ascii::CR))) << i;
        if constexpr (m.nul) c.nul |= Mask(L::bits(L::equal(v, 0))) << i;
        if constexpr (m.pairs) {
            c.lead |= Mask(L::bits(L::lead_bytes(v))) << i;
            trail |= Mask(L::bits(L::trail_bytes(v))) << i;
        }
        if constexpr (m.bytes || m.controls) {
            auto special = L::zero();
            if constexpr (m.bytes) special = L::either(L::equal(v, m.a), L::equal(v, m.b));
            if constexpr (m.controls) special = L::either(special, L::removed_controls(v));
            c.special |= Mask(L::bits(special)) << i;
        }
    }
    const Mask valid = bits_below(n);
    c.cr &= valid;
    c.lf &= valid;
    if constexpr (m.nul) c.nul &= valid;
    if constexpr (m.pairs) {
        c.lead &= valid;
        c.bad_trail = ~trail & valid;
    }
    if constexpr (m.bytes || m.controls) c.special &= valid;
    return c;
}

// Where the line ends of a block start, and which of them are CR LF: an LF
// right after a CR belongs to it (`cr_before`: the byte before the block is
// a CR of the same load), and a CR in the last place of the block pairs with
// an LF that starts the next one (`lf_after`).
struct LineEnds {
    Mask starts;  // a CR, or an LF that no CR precedes
    Mask pairs;   // a CR followed by an LF
};

inline LineEnds line_ends(const Classes& c, Mask cr_before, bool lf_after) {
    if ((c.cr | cr_before) == 0) return {c.lf, 0};
    const Mask lf_of_pair = c.lf & ((c.cr << 1) | cr_before);
    return {(c.cr | c.lf) & ~lf_of_pair, c.cr & ((c.lf >> 1) | (Mask(lf_after) << (block_bytes - 1)))};
}

}  // namespace blocks
