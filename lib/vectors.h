// Bytes looked at many at a time: the lanes of a machine word (portable
// code), of the vectors every processor of the host's kind has (SSE2 on
// x86-64), and of the wider ones some have (AVX2). A scan is written once as
// a template over the lanes, and run_with_vectors runs it with the widest
// lanes the processor has, chosen at run time.
//
// Each kind of lanes gives the same operations: a load, a compare that
// marks the lanes holding a byte, the logic of marks, one bit per lane, and
// counters of one byte per lane. A marked lane is all ones in a vector and
// has its high bit set in a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sjis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
inline constexpr bool vectors_built = true;
#else
inline constexpr bool vectors_built = false;  // as on DOS
#endif

// The wide vectors can be built here; functions that use them carry WIDE,
// their own target, so the programs still run on any processor of the kind.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTORS 1
#define WIDE __attribute__((target("avx2")))
#include <immintrin.h>
#endif

// A block of bytes as one bit per byte, bit i for the i-th.
using ByteMask = size_t;
inline constexpr uint16_t mask_bytes = sizeof(ByteMask) * 8;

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
    using V = size_t;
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
    // The lowest marked lane (the hosts are little-endian).
    static unsigned first(V marks) {
        if constexpr (size == 8) {
            return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
        } else {
            return static_cast<unsigned>(__builtin_ctz(marks)) / 8;
        }
    }

    // One bit per lane: the high bits gathered by one multiplication, in
    // which no two of the products meet.
    static uint32_t bits(V marks) {
        if constexpr (size == 8) {
            return static_cast<uint32_t>(((marks >> 7) * 0x0102040810204080ull) >> 56);
        } else {
            return static_cast<uint32_t>(((marks >> 7) * 0x00204081u) >> 21) & 0xF;
        }
    }
    // Class tests byte by byte: the portable scan is for the tests and for
    // hosts without vectors, where it only counts line ends.
    static V lead_bytes(V v) { return marked_where<is_sjis_lead>(v); }
    static V trail_bytes(V v) { return marked_where<is_sjis_trail>(v); }

    // Counters: each lane gains one for a mark; summed before any reaches 256.
    static V count(V counters, V marks) { return counters + (marks >> 7); }
    static uint16_t sum(V counters) {
        constexpr V low_of_pairs = static_cast<V>(-1) / 0xFFFF * 0xFF;
        const V pairs = (counters & low_of_pairs) + ((counters >> 8) & low_of_pairs);
        return static_cast<uint16_t>((pairs * (static_cast<V>(-1) / 0xFFFF)) >> (sizeof(V) * 8 - 16));
    }

private:
    template <bool (*is_in)(uint8_t)>
    static V marked_where(V v) {
        V marks = 0;
        for (unsigned i = 0; i < size; ++i) {
            if (is_in(static_cast<uint8_t>(v >> (8 * i)))) marks |= V(0x80) << (8 * i);
        }
        return marks;
    }
};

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

// Runs a scan with the lanes in use: Scan::template run<Lanes>(args...) for
// vectors, Scan::portable(args...) where there are none. Scan::run must be
// inlined (gnu::always_inline) to be compiled for the wide lanes.
template <class Scan, class... Args>
[[gnu::always_inline]] inline auto run_with_vectors(Args&&... args) {
    switch (vectors_in_use()) {
#if defined(WIDE_VECTORS)
    case VectorWidth::wide: return run_wide<Scan>(args...);
#endif
#if defined(__SSE2__)
    case VectorWidth::base: return Scan::template run<BaseLanes>(args...);
#endif
    default: return Scan::portable(args...);
    }
}
