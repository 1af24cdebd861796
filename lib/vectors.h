// Vector instructions beyond those that every processor of the host's kind
// has: AVX2 on x86-64, used where the processor has it, chosen at run time.
// Functions that use it carry WIDE, their own target, so the programs still
// run on any processor of the kind.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTORS 1
#define WIDE __attribute__((target("avx2")))
#endif

// The few operations on bytes that the scans and filters share, with the
// vectors every processor of the host's kind has (SSE2), and with AVX2.
#if defined(__SSE2__)
#include <emmintrin.h>

inline __m128i load_16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store_16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One bit for each byte of a compare's result, bit i for byte i.
inline size_t byte_bits(__m128i v) { return static_cast<size_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))); }

// The bytes from `low` to `high` (unsigned, low <= high): biased so that the
// range starts at the smallest signed byte, one signed compare finds them.
inline __m128i bytes_between(__m128i v, uint8_t low, uint8_t high) {
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + (high - low) + 1)));
}

// The Shift-JIS lead bytes, 0x81-0x9F and 0xE0-0xFC: with bit 0x20 flipped
// they are the one range 0xA1-0xDC.
inline __m128i lead_bytes(__m128i v) { return bytes_between(_mm_xor_si128(v, _mm_set1_epi8(0x20)), 0xA1, 0xDC); }
#endif

#if defined(WIDE_VECTORS)
#include <immintrin.h>

WIDE inline __m256i wide_load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
WIDE inline void wide_store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

WIDE inline size_t wide_byte_bits(__m256i v) {
    return static_cast<size_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v)));
}

WIDE inline __m256i wide_bytes_between(__m256i v, uint8_t low, uint8_t high) {
    const __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + (high - low) + 1)), shifted);
}

WIDE inline __m256i wide_lead_bytes(__m256i v) {
    return wide_bytes_between(_mm256_xor_si256(v, _mm256_set1_epi8(0x20)), 0xA1, 0xDC);
}
#endif

// Whether the processor has AVX2 and the operating system keeps the upper
// halves of its registers (false where WIDE_VECTORS is not defined).
bool processor_has_wide_vectors();
