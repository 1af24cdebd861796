// A load looked at a block of mask_bytes bytes at a time, one bit per byte
// for each class of byte that a scan needs: the classification that the
// batches (linescan.cpp) and the counting (countlines.cpp) share, written
// once over the lanes of vectors.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "ascii.h"
#include "vectors.h"

namespace blocks {

using Mask = ByteMask;
inline constexpr uint16_t block_bytes = mask_bytes;
inline constexpr Mask all_bits = ~Mask(0);

constexpr Mask bits_below(uint16_t n) { return n >= block_bytes ? all_bits : (Mask(1) << n) - 1; }

inline unsigned lowest_bit(Mask m) {
    if constexpr (sizeof(Mask) == 8) {
        return static_cast<unsigned>(__builtin_ctzll(m));
    } else {
        return static_cast<unsigned>(__builtin_ctzl(m));
    }
}

inline unsigned highest_bit(Mask m) {
    if constexpr (sizeof(Mask) == 8) {
        return 63 - static_cast<unsigned>(__builtin_clzll(m));
    } else {
        return 31 - static_cast<unsigned>(__builtin_clzl(m));
    }
}

// The number of bits set, without a library call (DOS has no libgcc).
inline unsigned bits_set(Mask m) {
    constexpr Mask m1 = all_bits / 3, m2 = all_bits / 15 * 3, m4 = all_bits / 255 * 15;
    m = m - ((m >> 1) & m1);
    m = (m & m2) + ((m >> 2) & m2);
    m = (m + (m >> 4)) & m4;
    return static_cast<unsigned>((m * (all_bits / 255)) >> (block_bytes - 8));
}

// What a scan needs of a block: its line ends (CR and LF alike), with the
// NUL bytes, with those and the bytes of pairs; or its CRs and LFs apart.
enum class Need : uint8_t { ends, nul, pairs, cr_and_lf };

struct Classes {
    Mask ends;       // CR or LF
    Mask cr;         // with cr_and_lf
    Mask lf;         // with cr_and_lf
    Mask nul;        // with nul and pairs
    Mask lead;       // is_sjis_lead, with pairs
    Mask bad_trail;  // not is_sjis_trail, with pairs
};

// A whole block.
template <Need need, class L>
[[gnu::always_inline]] inline Classes classify_block(const uint8_t* p) {
    Classes c{};
    Mask trail = 0;
    for (unsigned i = 0; i < block_bytes; i += L::size) {
        const auto v = L::load(p + i);
        const auto lf = L::equal(v, ascii::LF), cr = L::equal(v, ascii::CR);
        if constexpr (need == Need::cr_and_lf) {
            c.lf |= Mask(L::bits(lf)) << i;
            c.cr |= Mask(L::bits(cr)) << i;
        } else {
            c.ends |= Mask(L::bits(L::either(lf, cr))) << i;
        }
        if constexpr (need == Need::nul || need == Need::pairs) c.nul |= Mask(L::bits(L::equal(v, 0))) << i;
        if constexpr (need == Need::pairs) {
            c.lead |= Mask(L::bits(L::lead_bytes(v))) << i;
            trail |= Mask(L::bits(L::trail_bytes(v))) << i;
        }
    }
    if constexpr (need == Need::cr_and_lf) c.ends = c.lf | c.cr;
    c.bad_trail = ~trail;
    return c;
}

// The n bytes at p, n up to block_bytes; the bits from n on are 0. A short
// block is looked at in a copy, padded with bytes of no class.
template <Need need, class L>
[[gnu::always_inline]] inline Classes classify(const uint8_t* p, uint16_t n) {
    if (n == block_bytes) return classify_block<need, L>(p);
    uint8_t padded[block_bytes];
    memcpy(padded, p, n);
    memset(padded + n, 'x', block_bytes - n);
    Classes c = classify_block<need, L>(padded);
    const Mask valid = bits_below(n);
    c.ends &= valid;
    c.cr &= valid;
    c.lf &= valid;
    c.nul &= valid;
    c.lead &= valid;
    c.bad_trail &= valid;
    return c;
}

}  // namespace blocks
