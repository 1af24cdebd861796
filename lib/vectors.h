// Bytes looked at many at a time, for the whole tree: the lanes of a machine
// word (portable code), of the vectors every processor of the host's kind
// has (SSE2 on x86-64, SIMD128 in WebAssembly built for it), and of the
// wider ones most have (AVX2). A scan is written once as a template over the
// lanes, and run_with_vectors runs it with the widest lanes the processor
// has, chosen at run time.
//
// Each kind of lanes gives the same operations: a load, a compare that
// marks the lanes holding a byte, the logic of marks, one bit per lane, and
// counters of one byte per lane. A marked lane is all ones in a vector and
// has its high bit set in a word. A block of mask_bytes bytes is then one
// ByteMask, bit i for its i-th byte; the operations on such masks are here
// too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ascii.h"
#include "sjis.h"

// BASE_VECTORS: the host's kind of processor always has 16-lane vectors,
// SSE2 on x86-64 or SIMD128 in WebAssembly built with -msimd128.
#if defined(__SSE2__)
#include <emmintrin.h>
#define BASE_VECTORS 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define BASE_VECTORS 1
#endif

#if defined(BASE_VECTORS)
inline constexpr bool vectors_built = true;
#else
inline constexpr bool vectors_built = false;  // as on DOS and in scalar WebAssembly
#endif

// The wide vectors can be built here; functions that use them carry WIDE,
// their own target, so the programs still run on any processor of the kind.
// Every processor with AVX2 that the dispatch takes also has the bit
// instructions named with it.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTORS 1
#define WIDE __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt")))
#include <immintrin.h>
#endif

// A machine word. WebAssembly has 32-bit pointers but 64-bit integers as
// native as the 32-bit ones: its words are 64 bits.
#if defined(__wasm__)
using Word = uint64_t;
#else
using Word = size_t;
#endif

// A block of bytes as one bit per byte, bit i for the i-th.
using ByteMask = Word;
inline constexpr uint16_t mask_bytes = sizeof(ByteMask) * 8;
inline constexpr ByteMask all_bits = ~ByteMask(0);

// Bits 0 to n - 1.
constexpr ByteMask bits_below(unsigned n) { return n >= mask_bytes ? all_bits : (ByteMask(1) << n) - 1; }

// Bits 0 to `bit`.
constexpr ByteMask bits_through(unsigned bit) { return all_bits >> (mask_bytes - 1 - bit); }

inline unsigned lowest_bit(ByteMask m) {
    if constexpr (sizeof(ByteMask) == 8) {
        return static_cast<unsigned>(__builtin_ctzll(m));
    } else {
        return static_cast<unsigned>(__builtin_ctzl(m));
    }
}

inline unsigned highest_bit(ByteMask m) {
    if constexpr (sizeof(ByteMask) == 8) {
        return 63 - static_cast<unsigned>(__builtin_clzll(m));
    } else {
        return 31 - static_cast<unsigned>(__builtin_clzl(m));
    }
}

// The number of bits set: the processor's count where it has one (inlined
// into code for the wide lanes), else without a library call (DOS has no
// libgcc).
inline unsigned bits_set(ByteMask m) {
#if defined(__x86_64__) || defined(__wasm__)
    return static_cast<unsigned>(__builtin_popcountll(m));
#else
    constexpr ByteMask m1 = all_bits / 3, m2 = all_bits / 15 * 3, m4 = all_bits / 255 * 15;
    m = m - ((m >> 1) & m1);
    m = (m & m2) + ((m >> 2) & m2);
    m = (m + (m >> 4)) & m4;
    return static_cast<unsigned>((m * (all_bits / 255)) >> (mask_bytes - 8));
#endif
}

// The second bytes of Shift-JIS pairs in a block, from its lead-class bytes
// (is_sjis_lead). A pair starts at a lead byte that is not itself a second
// byte, so a run of lead-class bytes pairs up from its start, and the byte
// after an odd run is a second byte too. `carry` says whether the block's
// first byte is one, and gives the same for the next block. The subtraction
// finds every run's parity at once: its borrow runs through each run of
// unpaired lead bytes.
template <typename Mask>
inline Mask second_bytes(Mask lead, Mask& carry, unsigned bits = sizeof(Mask) * 8) {
    const Mask all = bits == sizeof(Mask) * 8 ? static_cast<Mask>(-1) : (Mask(1) << bits) - 1;
    const Mask odd = static_cast<Mask>(-1) / 3 << 1 & all;
    const Mask unpaired = lead & ~carry;
    const Mask code = (((unpaired << 1) | odd) - unpaired) ^ odd;
    const Mask second = (code ^ (lead | carry)) & all;
    carry = (code & lead) >> (bits - 1) & 1;
    return second;
}

// The bytes of a block that removing control codes (-c) takes out, with
// double-byte characters respected: control codes that are no second byte,
// and broken pairs, a lead byte and the byte after it, but for a line end
// after it, which stays. `second` and `carry` are second_bytes' result; a
// lead byte in the last place pairs with `next`, the byte after the block,
// when `more` says there is one.
template <typename Mask>
inline Mask removed_bytes(Mask controls, Mask second, Mask bad_trail, Mask line_ends, Mask carry, bool more,
                          uint8_t next) {
    const unsigned last = sizeof(Mask) * 8 - 1;
    const bool lead_last = carry != 0 && more;
    const Mask pair_leads = (second >> 1) | (Mask(lead_last) << last);
    const Mask broken = second & bad_trail;
    Mask gone = (controls & ~second & ~pair_leads) | (broken & ~line_ends) | (broken >> 1);
    if (lead_last && !is_sjis_trail(next)) gone |= Mask(1) << last;
    return gone;
}

// Which lanes the scans and filters use.
enum class VectorWidth : uint8_t { none, base, wide };

// The widest lanes the processor has (none where the host has no vectors).
VectorWidth widest_vectors();

// The lanes in use: the widest, unless use_vectors chose narrower ones.
VectorWidth vectors_in_use();

// Uses at most `width` (never more than the processor has): for the tests,
// which run every scan with every width.
void use_vectors(VectorWidth width);

// The lanes of a machine word, in portable code.
struct WordLanes {
    using V = Word;
    static constexpr unsigned size = sizeof(V);
    static constexpr VectorWidth width = VectorWidth::none;

    static constexpr V ones = static_cast<V>(-1) / 0xFF;
    static constexpr V low7 = ones * 0x7F;
    static constexpr V high = ones * 0x80;

    static V load(const uint8_t* p) {
        V v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(uint8_t* p, V v) { memcpy(p, &v, sizeof v); }
    static V zero() { return 0; }
    // Exact for every lane: no carry reaches another lane.
    static V equal(V v, uint8_t b) {
        const V x = v ^ (ones * b);
        return ~(((x & low7) + low7) | x) & high;
    }
    static V either(V a, V b) { return a | b; }
    static V but(V a, V b) { return a & ~b; }  // a, but not b
    static V differ(V a, V b) { return a ^ b; }
    static bool any(V marks) { return marks != 0; }

    // One bit per lane: the high bits gathered by one multiplication, in
    // which no two of the products meet.
    static uint32_t bits(V marks) {
        if constexpr (size == 8) {
            return static_cast<uint32_t>(((marks >> 7) * 0x0102040810204080ull) >> 56);
        } else {
            return static_cast<uint32_t>(((marks >> 7) * 0x00204081u) >> 21) & 0xF;
        }
    }
    // Class tests byte by byte: the portable lanes serve the tests and the
    // hosts without vectors, where the scans that run often only compare.
    static V between(V v, uint8_t low, uint8_t high_byte) {
        V marks = 0;
        for (unsigned i = 0; i < size; ++i) {
            const uint8_t b = static_cast<uint8_t>(v >> (8 * i));
            if (b >= low && b <= high_byte) marks |= V(0x80) << (8 * i);
        }
        return marks;
    }
    static V lead_bytes(V v) { return either(between(v, 0x81, 0x9F), between(v, 0xE0, 0xFC)); }
    static V trail_bytes(V v) { return but(between(v, 0x40, 0xFC), equal(v, 0x7F)); }
    static V removed_controls(V v);
    static V flip_case(V v, uint32_t bits_to_flip) {
        V flip = 0;
        for (unsigned i = 0; i < size; ++i) {
            if ((bits_to_flip >> i) & 1) flip |= V(0x20) << (8 * i);
        }
        return v ^ flip;
    }

    // Whole-word tests for the walks over line text, which is mostly ASCII.
    // A lane has its high bit set in v - 0x01 when the byte is 0 or above
    // 0x80, and in (v - 0x20) | v | (v + 0x01) when it is below 0x20 or above
    // 0x7E. A borrow or carry into the next lane only happens from a lane
    // that is already marked, so the answer for the whole word is exact.
    // Every byte from 0x01 to 0x80: no NUL and no lead byte.
    static bool all_plain(V v) { return ((v - ones) & high) == 0; }
    // Every byte from 0x20 to 0x7E: nothing that -c removes.
    static bool all_printable(V v) { return (((v - ones * 0x20) | v | (v + ones)) & high) == 0; }

    // Counters: each lane gains one for a mark; summed before any reaches 256.
    static V count(V counters, V marks) { return counters + (marks >> 7); }
    static uint16_t sum(V counters) {
        constexpr V low_of_pairs = static_cast<V>(-1) / 0xFFFF * 0xFF;
        const V pairs = (counters & low_of_pairs) + ((counters >> 8) & low_of_pairs);
        return static_cast<uint16_t>((pairs * (static_cast<V>(-1) / 0xFFFF)) >> (sizeof(V) * 8 - 16));
    }
};

// The control codes that -c removes: those below the space but the kept
// ones, and DEL.
template <class L>
[[gnu::always_inline]] inline auto controls_but_kept(typename L::V v) {
    using ascii::kept_control_bytes;
    const auto kept = L::either(L::either(L::either(L::equal(v, kept_control_bytes[0]), L::equal(v, kept_control_bytes[1])),
                                          L::either(L::equal(v, kept_control_bytes[2]), L::equal(v, kept_control_bytes[3]))),
                                L::either(L::equal(v, kept_control_bytes[4]), L::equal(v, kept_control_bytes[5])));
    return L::either(L::but(L::between(v, 0, ascii::SPACE - 1), kept), L::equal(v, ascii::DEL));
}

inline WordLanes::V WordLanes::removed_controls(V v) { return controls_but_kept<WordLanes>(v); }

#if defined(__SSE2__)
// The 16 lanes of SSE2.
struct BaseLanes {
    using V = __m128i;
    static constexpr unsigned size = 16;
    static constexpr VectorWidth width = VectorWidth::base;

    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V zero() { return _mm_setzero_si128(); }
    static V equal(V v, uint8_t b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); }
    static V either(V a, V b) { return _mm_or_si128(a, b); }
    static V but(V a, V b) { return _mm_andnot_si128(b, a); }
    static V differ(V a, V b) { return _mm_xor_si128(a, b); }
    static bool any(V marks) { return _mm_movemask_epi8(marks) != 0; }
    static uint32_t bits(V marks) { return static_cast<uint32_t>(_mm_movemask_epi8(marks)); }
    // The bytes from `low` to `high` (unsigned, low <= high): biased so that
    // the range starts at the smallest signed byte, one signed compare finds
    // them.
    static V between(V v, uint8_t low, uint8_t high) {
        const V shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
        return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + (high - low) + 1)));
    }
    // 0x81-0x9F and 0xE0-0xFC: with bit 0x20 flipped they are 0xA1-0xDC.
    static V lead_bytes(V v) { return between(_mm_xor_si128(v, _mm_set1_epi8(0x20)), 0xA1, 0xDC); }
    static V trail_bytes(V v) { return but(between(v, 0x40, 0xFC), equal(v, 0x7F)); }
    static V removed_controls(V v) { return controls_but_kept<BaseLanes>(v); }
    // A marked lane is -1: subtracting it counts one.
    static V count(V counters, V marks) { return _mm_sub_epi8(counters, marks); }
    static uint16_t sum(V counters) {
        const V sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        return static_cast<uint16_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
    // The lanes whose bits are set with their case bit (0x20) flipped.
    static V flip_case(V v, uint32_t bits) {
        V spread = _mm_cvtsi32_si128(static_cast<int>(bits));
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread);
        spread = _mm_unpacklo_epi32(spread, spread);  // the low byte in lanes 0-7, the high one in 8-15
        const V lane_bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const V chosen = _mm_cmpeq_epi8(_mm_and_si128(spread, lane_bit), lane_bit);
        return _mm_xor_si128(v, _mm_and_si128(chosen, _mm_set1_epi8(0x20)));
    }
};
#endif

#if defined(__wasm_simd128__)
// The 16 lanes of WebAssembly's SIMD128, the base lanes there: a WebAssembly
// engine that runs the build has them all, so there is nothing to choose at
// run time.
struct Simd128Lanes {
    using V = v128_t;
    static constexpr unsigned size = 16;
    static constexpr VectorWidth width = VectorWidth::base;

    static V load(const uint8_t* p) { return wasm_v128_load(p); }
    static void store(uint8_t* p, V v) { wasm_v128_store(p, v); }
    static V zero() { return wasm_i64x2_const(0, 0); }
    static V equal(V v, uint8_t b) { return wasm_i8x16_eq(v, wasm_i8x16_splat(static_cast<int8_t>(b))); }
    static V either(V a, V b) { return wasm_v128_or(a, b); }
    static V but(V a, V b) { return wasm_v128_andnot(a, b); }  // a & ~b
    static V differ(V a, V b) { return wasm_v128_xor(a, b); }
    static bool any(V marks) { return wasm_v128_any_true(marks); }
    static uint32_t bits(V marks) { return wasm_i8x16_bitmask(marks); }
    // The bytes from `low` to `high` (low <= high): those that are at most
    // high - low above `low`, as unsigned bytes, which SIMD128 compares.
    static V between(V v, uint8_t low, uint8_t high) {
        const V above_low = wasm_i8x16_sub(v, wasm_i8x16_splat(static_cast<int8_t>(low)));
        return wasm_u8x16_le(above_low, wasm_i8x16_splat(static_cast<int8_t>(high - low)));
    }
    // 0x81-0x9F and 0xE0-0xFC: with bit 0x20 flipped they are 0xA1-0xDC.
    static V lead_bytes(V v) { return between(wasm_v128_xor(v, wasm_i8x16_splat(0x20)), 0xA1, 0xDC); }
    static V trail_bytes(V v) { return but(between(v, 0x40, 0xFC), equal(v, 0x7F)); }
    static V removed_controls(V v) { return controls_but_kept<Simd128Lanes>(v); }
    // A marked lane is -1: subtracting it counts one.
    static V count(V counters, V marks) { return wasm_i8x16_sub(counters, marks); }
    // The counters added in pairs twice, then the four sums of four.
    static uint16_t sum(V counters) {
        const V fours = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(counters));
        return static_cast<uint16_t>(wasm_u32x4_extract_lane(fours, 0) + wasm_u32x4_extract_lane(fours, 1) +
                                     wasm_u32x4_extract_lane(fours, 2) + wasm_u32x4_extract_lane(fours, 3));
    }
    // Each byte takes the byte of `bits` that holds its bit (the low byte in
    // lanes 0-7, the high one in 8-15), and keeps its own bit.
    static V flip_case(V v, uint32_t bits) {
        const V byte_of_bit = wasm_i8x16_const(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
        const V spread = wasm_i8x16_swizzle(wasm_i16x8_splat(static_cast<int16_t>(bits)), byte_of_bit);
        const V lane_bit = wasm_u8x16_const(1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128);
        const V chosen = wasm_i8x16_eq(wasm_v128_and(spread, lane_bit), lane_bit);
        return wasm_v128_xor(v, wasm_v128_and(chosen, wasm_i8x16_splat(0x20)));
    }
};

using BaseLanes = Simd128Lanes;
#endif

#if defined(WIDE_VECTORS)
// The 32 lanes of AVX2. The vector is wrapped: the scans hand it from one
// inlined function to the next in code that is compiled for AVX2 only once
// inlined (run_wide), and a bare vector type there would be passed as
// without AVX.
struct WideVector {
    __m256i v;
};

struct WideLanes {
    using V = WideVector;
    static constexpr unsigned size = 32;
    static constexpr VectorWidth width = VectorWidth::wide;

    WIDE static V load(const uint8_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
    WIDE static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.v); }
    WIDE static V zero() { return {_mm256_setzero_si256()}; }
    WIDE static V equal(V v, uint8_t b) { return {_mm256_cmpeq_epi8(v.v, _mm256_set1_epi8(static_cast<char>(b)))}; }
    WIDE static V either(V a, V b) { return {_mm256_or_si256(a.v, b.v)}; }
    WIDE static V but(V a, V b) { return {_mm256_andnot_si256(b.v, a.v)}; }
    WIDE static V differ(V a, V b) { return {_mm256_xor_si256(a.v, b.v)}; }
    WIDE static bool any(V marks) { return !_mm256_testz_si256(marks.v, marks.v); }
    WIDE static uint32_t bits(V marks) { return static_cast<uint32_t>(_mm256_movemask_epi8(marks.v)); }
    WIDE static V between(V v, uint8_t low, uint8_t high) {
        const __m256i shifted = _mm256_add_epi8(v.v, _mm256_set1_epi8(static_cast<char>(0x80 - low)));
        return {_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + (high - low) + 1)), shifted)};
    }
    WIDE static V lead_bytes(V v) { return between({_mm256_xor_si256(v.v, _mm256_set1_epi8(0x20))}, 0xA1, 0xDC); }
    WIDE static V trail_bytes(V v) { return but(between(v, 0x40, 0xFC), equal(v, 0x7F)); }
    WIDE static V removed_controls(V v) { return controls_but_kept<WideLanes>(v); }
    WIDE static V count(V counters, V marks) { return {_mm256_sub_epi8(counters.v, marks.v)}; }
    WIDE static uint16_t sum(V counters) {
        const __m256i sums = _mm256_sad_epu8(counters.v, _mm256_setzero_si256());
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<uint16_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    }
    // Each byte takes the byte of `bits` that holds its bit, and keeps its
    // own bit.
    WIDE static V flip_case(V v, uint32_t bits) {
        const __m256i byte_of_bit = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                                     2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), byte_of_bit);
        const __m256i lane_bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        const __m256i chosen = _mm256_cmpeq_epi8(_mm256_and_si256(spread, lane_bit), lane_bit);
        return {_mm256_xor_si256(v.v, _mm256_and_si256(chosen, _mm256_set1_epi8(0x20)))};
    }
};

// Scan::run with the wide lanes, compiled for them as a whole: Scan::run is
// inlined here, and the lanes' operations with it.
template <class Scan, class... Args>
WIDE auto run_wide(Args&&... args) {
    return Scan::template run<WideLanes>(args...);
}
#endif

// Runs a scan with the lanes in use: Scan::template run<Lanes>(args...).
// Scan::run must be inlined (gnu::always_inline) to be compiled for the wide
// lanes.
template <class Scan, class... Args>
[[gnu::always_inline]] inline auto run_with_vectors(Args&&... args) {
    switch (vectors_in_use()) {
#if defined(WIDE_VECTORS)
    case VectorWidth::wide: return run_wide<Scan>(args...);
#endif
#if defined(BASE_VECTORS)
    case VectorWidth::base: return Scan::template run<BaseLanes>(args...);
#endif
    default: return Scan::template run<WordLanes>(args...);
    }
}

// A block of mask_bytes bytes as bits: for each lane-full, the marks that
// `marked` gives its lanes.
template <class L, class Marked>
[[gnu::always_inline]] inline ByteMask block_bits(const uint8_t* p, Marked marked) {
    ByteMask bits = 0;
    for (unsigned i = 0; i < mask_bytes; i += L::size) bits |= ByteMask(L::bits(marked(L::load(p + i)))) << i;
    return bits;
}

// The lanes of the routines that work on one line at a time (the filters and
// the tab steps): fixed at build time, since they run once a line, where a
// choice at run time costs more than wider lanes give.
#if defined(BASE_VECTORS)
using TextLanes = BaseLanes;
#else
using TextLanes = WordLanes;
#endif

// The bits of the bytes `a` or `b` among the n bytes at p, n below the
// lanes' size, reading no byte behind them: two word loads that overlap in
// the middle, or three single bytes of which two may be the same.
inline uint32_t short_bits(const uint8_t* p, unsigned n, uint8_t a, uint8_t b) {
    using W = WordLanes;
    const auto bits_of = [&](W::V v) { return W::bits(W::either(W::equal(v, a), W::equal(v, b))); };
    const auto word = [](const uint8_t* from, unsigned bytes) {
        W::V v = 0;
        memcpy(&v, from, bytes);
        return v;
    };
    for (unsigned size = W::size; size >= 4; size /= 2) {
        if (n >= size) {
            const uint32_t low = bits_of(word(p, size)) & ((1u << size) - 1);
            const uint32_t high = bits_of(word(p + n - size, size)) & ((1u << size) - 1);
            return low | high << (n - size);
        }
    }
    if (n == 0) return 0;
    const uint8_t three[4] = {p[0], p[n >> 1], p[n - 1], 0};
    const uint32_t bits = bits_of(word(three, 4));
    return (bits & 1) | (bits >> 1 & 1) << (n >> 1) | (bits >> 2 & 1) << (n - 1);
}

// The bits of the bytes `a` or `b` from `at` on in a text that ends at `end`:
// a block of mask_bytes of them, or as many as there are; the bits from
// `end` on are 0. The last lane-full of a text that holds a whole one before
// `end` is looked at as the one that ends there, its bits moved down: no
// byte from `end` on is read.
inline ByteMask text_bits(const uint8_t* text, unsigned at, unsigned end, uint8_t a, uint8_t b) {
    using L = TextLanes;
    const auto lane_bits = [&](const uint8_t* p) {
        const auto v = L::load(p);
        return ByteMask(L::bits(L::either(L::equal(v, a), L::equal(v, b))));
    };
    ByteMask bits = 0;
    if (end - at >= mask_bytes) {
        for (unsigned i = 0; i < mask_bytes; i += L::size) bits |= lane_bits(text + at + i) << i;
        return bits;
    }
    unsigned i = 0;
    for (; end - at - i >= L::size; i += L::size) bits |= lane_bits(text + at + i) << i;
    const unsigned left = end - at - i;
    if (left == 0) return bits;
    const ByteMask tail = end >= L::size ? lane_bits(text + end - L::size) >> (L::size - left)
                                         : short_bits(text + at + i, left, a, b);
    return bits | tail << i;
}

// Moves n bytes to `to`, in another buffer or below them in the same one,
// storing exactly n bytes: each piece is loaded before the stores that could
// reach it, and the last lane-full before all of them.
inline void move_bytes(uint8_t* to, const uint8_t* from, unsigned n) {
    using L = TextLanes;
    if (n > L::size) {
        const auto tail = L::load(from + n - L::size);
        for (unsigned i = 0; i < n - L::size; i += L::size) L::store(to + i, L::load(from + i));
        L::store(to + n - L::size, tail);
        return;
    }
    const auto pieces = [&](auto word) {
        decltype(word) head, tail;
        memcpy(&head, from, sizeof head);
        memcpy(&tail, from + n - sizeof tail, sizeof tail);
        memcpy(to, &head, sizeof head);
        memcpy(to + n - sizeof tail, &tail, sizeof tail);
    };
    if (n >= 8) {
        pieces(uint64_t{});
    } else if (n >= 4) {
        pieces(uint32_t{});
    } else if (n >= 2) {
        pieces(uint16_t{});
    } else if (n == 1) {
        *to = *from;
    }
}

// As move_bytes, where a lane-full from `from` may be read and one from `to`
// overwritten (`whole`): then a stretch of up to one lane goes in one copy.
inline void move_stretch(uint8_t* to, const uint8_t* from, unsigned n, bool whole) {
    using L = TextLanes;
    if (n <= L::size && whole) {
        L::store(to, L::load(from));
    } else {
        move_bytes(to, from, n);
    }
}
