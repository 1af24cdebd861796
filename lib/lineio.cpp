#include "lineio.h"

#include <cstddef>
#include <cstring>

#include "ascii.h"
#include "sjis.h"
#include "vectors.h"

namespace {

using namespace ascii;

struct EolSequence {
    uint8_t bytes[2];
    uint16_t length;
};
EolSequence eol_sequence = {{CR, LF}, 2};

// Position of the first CR or LF among the n bytes at p, or n. Lines are
// short, so a word at a time beats calling memchr twice per line: each word
// gets a high bit in every byte that equals LF or CR, exactly (the hosts are
// little-endian, so the lowest set bit marks the first such byte).
using Word = size_t;
constexpr Word ones = static_cast<Word>(-1) / 0xFF;
constexpr Word low7 = ones * 0x7F;
constexpr Word high = ones * 0x80;

inline Word zero_bytes(Word v) { return ~(((v & low7) + low7) | v) & high; }

inline uint16_t first_marked_byte(Word mask) {
    if constexpr (sizeof(Word) == 8) {
        return static_cast<uint16_t>(__builtin_ctzll(mask) / 8);
    } else {
        return static_cast<uint16_t>(__builtin_ctzl(mask) / 8);
    }
}

uint16_t find_line_end(const uint8_t* p, uint16_t n) {
    uint16_t i = 0;
    for (; i + sizeof(Word) <= n; i += sizeof(Word)) {
        Word w;
        memcpy(&w, p + i, sizeof w);
        Word mask = zero_bytes(w ^ (ones * LF)) | zero_bytes(w ^ (ones * CR));
        if (mask != 0) return i + first_marked_byte(mask);
    }
    for (; i < n; ++i) {
        if (p[i] == LF || p[i] == CR) return i;
    }
    return n;
}

enum class Load { data, end, failed };

// Refills the buffer. A 0x1A that ends a load is held back: it is dropped only
// when the next read shows that the input ends there, and otherwise goes in
// front of the new data.
Load load(TextStream& s, uint16_t& error) {
    s.read_pos = 0;
    s.fill_count = 0;
    while (!s.at_end) {
        uint16_t start = 0;
        if (s.mark_held) {
            s.buffer[0] = EOF_MARK;
            start = 1;
        }
        dos::Result r = dos::read_file(s.handle, s.buffer + start, s.buffer_size - start);
        if (!r.ok) {
            s.at_end = true;
            s.cr_pending = false;
            s.mark_held = false;
            error = r.value;
            return Load::failed;
        }
        if (r.value == 0) {
            s.at_end = true;
            s.mark_held = false;
            return Load::end;
        }
        uint16_t n = start + r.value;
        s.mark_held = s.buffer[n - 1] == EOF_MARK;
        if (s.mark_held) --n;
        if (n == 0) continue;  // the load held nothing but the mark
        if (start == 0 && s.cr_pending && s.buffer[0] == LF) s.read_pos = 1;
        s.cr_pending = false;
        s.fill_count = n;
        return Load::data;
    }
    return Load::end;
}

}  // namespace

void init_stream(TextStream& stream, dos::Handle handle) {
    stream.handle = handle;
    stream.read_pos = 0;
    stream.fill_count = 0;
    stream.at_end = false;
    stream.line_ended = false;
    stream.cr_pending = false;
    stream.mark_held = false;
    stream.buffer_size = stream_buffer_size;
}

namespace {

// The one line reader behind read_line and skip_line: with `copy` the line
// goes to the destination, without it only its length is found.
template <bool copy>
IoResult take_line(TextStream& s, uint8_t* destination, uint16_t size) {
    if (copy) destination[0] = 0;
    s.line_ended = false;
    if (size < 3) {
        s.at_end = true;
        s.cr_pending = false;
        return {false, 0, 0};
    }
    const uint16_t room = size - 1;
    uint16_t count = 0;
    while (count < room) {
        if (s.read_pos >= s.fill_count) {
            uint16_t error = 0;
            Load outcome = load(s, error);
            if (outcome == Load::failed) {
                if (copy) destination[0] = 0;
                return {false, 0, error};
            }
            if (outcome == Load::end) break;
            continue;
        }
        const uint8_t* p = s.buffer + s.read_pos;
        uint16_t n = s.fill_count - s.read_pos;
        if (n > room - count) n = room - count;
        uint16_t k = find_line_end(p, n);
        if (copy) memcpy(destination + count, p, k);
        count += k;
        s.read_pos += k;
        if (k > 0) s.cr_pending = false;
        if (k == n) continue;

        // A line end: CR LF, LF or CR, delivered as one LF.
        uint8_t end = s.buffer[s.read_pos++];
        s.cr_pending = false;
        if (end == CR) {
            if (s.read_pos == s.fill_count) {
                s.cr_pending = true;
            } else if (s.buffer[s.read_pos] == LF) {
                ++s.read_pos;
            }
        }
        if (copy) destination[count] = LF;
        ++count;
        s.line_ended = true;
        break;
    }
    if (copy) destination[count] = 0;
    return {true, count, 0};
}

}  // namespace

IoResult read_line(TextStream& s, uint8_t* destination, uint16_t size) {
    return take_line<true>(s, destination, size);
}

IoResult skip_line(TextStream& s, uint16_t size) { return take_line<false>(s, nullptr, size); }

namespace {

// Whole loads are looked at a block at a time: one bit per byte for each
// class of byte that matters, bit i for the i-th byte of the block.
using Mask = ByteMask;
constexpr uint16_t block_bytes = mask_bytes;
constexpr Mask all_bits = ~Mask(0);

struct BlockClasses {
    Mask lf;
    Mask cr;
    Mask nul;
    Mask lead;   // is_sjis_lead
    Mask trail;  // is_sjis_trail
};

// How much of a block the caller needs classified.
enum class Need : uint8_t { line_ends, nul, pairs };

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

LineScan line_scan =
#if defined(__SSE2__)
    LineScan::vectors;
#else
    LineScan::words;
#endif

// A block of exactly block_bytes bytes, one byte at a time.
template <Need need>
BlockClasses classify_words(const uint8_t* p) {
    BlockClasses c{};
    for (uint16_t i = 0; i < block_bytes; ++i) {
        const uint8_t b = p[i];
        const Mask bit = Mask(1) << i;
        if (b == LF) c.lf |= bit;
        if (b == CR) c.cr |= bit;
        if (need != Need::line_ends && b == 0) c.nul |= bit;
        if (need == Need::pairs) {
            if (is_sjis_lead(b)) c.lead |= bit;
            if (is_sjis_trail(b)) c.trail |= bit;
        }
    }
    return c;
}

#if defined(__SSE2__)
inline Mask bits_of(__m128i v) { return byte_bits(v); }

template <Need need>
BlockClasses classify_vectors(const uint8_t* p) {
    BlockClasses c{};
    for (uint16_t i = 0; i < block_bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        c.lf |= bits_of(_mm_cmpeq_epi8(v, _mm_set1_epi8(LF))) << i;
        c.cr |= bits_of(_mm_cmpeq_epi8(v, _mm_set1_epi8(CR))) << i;
        if (need != Need::line_ends) c.nul |= bits_of(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << i;
        if (need == Need::pairs) {
            const __m128i lead = lead_bytes(v);
            const __m128i trail =
                _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), bytes_between(v, 0x40, 0xFC));
            c.lead |= bits_of(lead) << i;
            c.trail |= bits_of(trail) << i;
        }
    }
    return c;
}
#else
// No vector instructions on this host: the portable code stands in.
template <Need need>
BlockClasses classify_vectors(const uint8_t* p) {
    return classify_words<need>(p);
}
#endif

// The classes of the n bytes at p (n up to block_bytes); bits from n on are 0.
template <Need need, bool vectors>
inline BlockClasses classify(const uint8_t* p, uint16_t n) {
    uint8_t padded[block_bytes];
    if (n < block_bytes) {
        memcpy(padded, p, n);
        memset(padded + n, 'x', block_bytes - n);
        p = padded;
    }
    BlockClasses c;
    if constexpr (vectors) {
        c = classify_vectors<need>(p);
    } else {
        c = classify_words<need>(p);
    }
    if (n < block_bytes) {
        const Mask valid = bits_below(n);
        c.lf &= valid;
        c.cr &= valid;
        c.nul &= valid;
        c.lead &= valid;
        c.trail &= valid;
    }
    return c;
}

// What the batches look at in a block: line ends (CR and LF alike), and for
// the check NUL bytes, lead bytes, and bytes that are no valid second byte.
struct LineClasses {
    Mask ends;
    Mask nul;
    Mask lead;
    Mask bad_trail;
};

#if defined(__SSE2__)
template <Need need>
LineClasses classify_lines_vectors(const uint8_t* p) {
    LineClasses c{};
    for (uint16_t i = 0; i < block_bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(LF)), _mm_cmpeq_epi8(v, _mm_set1_epi8(CR)));
        c.ends |= bits_of(ends) << i;
        if (need != Need::line_ends) c.nul |= bits_of(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << i;
        if (need == Need::pairs) {
            const __m128i lead = lead_bytes(v);
            const __m128i trail =
                _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), bytes_between(v, 0x40, 0xFC));
            c.lead |= bits_of(lead) << i;
            c.bad_trail |= (bits_of(trail) ^ 0xFFFF) << i;
        }
    }
    return c;
}
#endif

#if defined(WIDE_VECTORS)
// The same with AVX2, 32 bytes at a time (inlined into the scans compiled
// for AVX2 as a whole).
template <Need need>
WIDE inline LineClasses classify_lines_wide(const uint8_t* p) {
    static_assert(block_bytes == 64);
    LineClasses c{};
    for (uint16_t i = 0; i < block_bytes; i += 32) {
        const __m256i v = wide_load(p + i);
        const __m256i ends =
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(LF)), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(CR)));
        c.ends |= wide_byte_bits(ends) << i;
        if (need != Need::line_ends) c.nul |= wide_byte_bits(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())) << i;
        if (need == Need::pairs) {
            const __m256i lead = wide_lead_bytes(v);
            const __m256i trail =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F)), wide_bytes_between(v, 0x40, 0xFC));
            c.lead |= wide_byte_bits(lead) << i;
            c.bad_trail |= (wide_byte_bits(trail) ^ 0xFFFFFFFFu) << i;
        }
    }
    return c;
}
#endif

// The classes of the n bytes at p (n up to block_bytes); bits from n on are
// 0. `wide`: with AVX2 where the block is whole.
template <Need need, bool vectors>
[[gnu::always_inline]] inline LineClasses classify_lines(const uint8_t* p, uint16_t n, [[maybe_unused]] bool wide) {
#if defined(__SSE2__)
    if constexpr (vectors) {
#if defined(WIDE_VECTORS)
        if (wide && n == block_bytes) return classify_lines_wide<need>(p);
#endif
        if (n == block_bytes) return classify_lines_vectors<need>(p);
    }
#endif
    const BlockClasses b = classify<need, vectors>(p, n);
    return {b.lf | b.cr, b.nul, b.lead, ~b.trail & bits_below(n)};
}

// The bytes that make a line fail the check: a NUL, or a byte in the place of
// a second byte that is not a valid one.
template <Need need>
inline Mask suspects(const LineClasses& c, Mask& carry) {
    if constexpr (need == Need::line_ends) {
        return 0;
    } else if constexpr (need == Need::nul) {
        return c.nul;
    } else {
        return c.nul | (second_bytes(c.lead, carry) & c.bad_trail);
    }
}

// Where the line after the line end at `at` starts: a CR LF is one line end.
inline uint16_t after_line_end(const TextStream& s, uint16_t at) {
    const uint16_t next = static_cast<uint16_t>(at + 1);
    return s.buffer[at] == CR && next < s.fill_count && s.buffer[next] == LF ? static_cast<uint16_t>(next + 1) : next;
}

// The stream moved past the lines taken from the load, up to `line_start`.
inline void move_past_lines(TextStream& s, uint16_t line_start) {
    s.read_pos = line_start;
    s.line_ended = true;
    // A CR that ends the load ends a line; an LF at the start of the next
    // load belongs to it.
    s.cr_pending = line_start == s.fill_count && s.buffer[s.fill_count - 1] == CR;
}

template <Need need, bool vectors>
[[gnu::always_inline]] inline uint16_t batch_lines(TextStream& s, uint16_t max_text, LineBatch& batch,
                                                   [[maybe_unused]] bool wide) {
    const uint16_t fill = s.fill_count;
    uint16_t count = 0;
    uint16_t line_start = s.read_pos;
    bool line_suspect = false;  // a suspect byte in the blocks before, in this line
    Mask carry = 0;
    for (uint16_t base = s.read_pos; base < fill; base += block_bytes) {
        const uint16_t n = fill - base < block_bytes ? fill - base : block_bytes;
        const LineClasses c = classify_lines<need, vectors>(s.buffer + base, n, wide);
        Mask suspect = suspects<need>(c, carry);
        if (n < block_bytes) suspect &= bits_below(n);
        for (Mask ends = c.ends; ends != 0; ends &= ends - 1) {
            const unsigned bit = lowest_bit(ends);
            const uint16_t at = base + bit;
            if (at < line_start) continue;  // the LF of a CR LF, taken with its CR
            const uint16_t length = at - line_start;
            if (length > max_text) goto done;
            batch.start[count] = line_start;
            batch.length[count] = length;
            bool line_is_suspect = false;
            if (line_suspect || suspect != 0) {  // seldom: most blocks hold nothing suspect
                const Mask through_end = all_bits >> (block_bytes - 1 - bit);
                line_is_suspect = line_suspect || (suspect & through_end) != 0;
                batch.any_suspect |= line_is_suspect;
                suspect &= ~through_end;
                line_suspect = false;
            }
            batch.suspect[count] = line_is_suspect;
            line_start = after_line_end(s, at);
            if (++count == batch_capacity) goto done;
        }
        line_suspect |= suspect != 0;
        if (line_start < base + n && base + n - line_start > max_text) break;  // no line end in reach
    }
done:
    if (count > 0) move_past_lines(s, line_start);
    batch.count = count;
    return count;
}

// Each kind of batch compiled once for the vectors every processor of the
// kind has and the portable code, and once for AVX2 as a whole.
template <Need need>
uint16_t batch_lines_base(TextStream& s, uint16_t max_text, LineBatch& batch, bool vectors) {
    return vectors ? batch_lines<need, true>(s, max_text, batch, false) : batch_lines<need, false>(s, max_text, batch, false);
}

#if defined(WIDE_VECTORS)
template <Need need>
WIDE uint16_t batch_lines_wide(TextStream& s, uint16_t max_text, LineBatch& batch) {
    return batch_lines<need, true>(s, max_text, batch, true);
}
#endif

template <Need need>
uint16_t batch_lines_of(TextStream& s, uint16_t max_text, LineBatch& batch, bool vectors,
                        [[maybe_unused]] bool wide) {
#if defined(WIDE_VECTORS)
    if (wide) return batch_lines_wide<need>(s, max_text, batch);
#endif
    return batch_lines_base<need>(s, max_text, batch, vectors);
}

// Counting a load looks at most of it a window at a time. While no line that
// ends in a window can reach a part (the bytes carried in since the last line
// end and the window fit in one), the window's lines are just its line ends:
// a CR, or an LF that no CR precedes. Those are summed without looking at
// any one of them. A window never starts at the first byte to count, so that
// the byte before it is one of the same load.
constexpr uint16_t window_step = 64;  // window lengths are multiples of this
constexpr uint16_t largest_window = 63 * window_step;

// The bytes of a word summed (their sum stays below 2^16 for any bytes).
inline uint16_t sum_bytes(Word w) {
    constexpr Word low_of_pairs = static_cast<Word>(-1) / 0xFFFF * 0xFF;
    const Word pairs = (w & low_of_pairs) + ((w >> 8) & low_of_pairs);
    return static_cast<uint16_t>((pairs * (static_cast<Word>(-1) / 0xFFFF)) >> (sizeof(Word) * 8 - 16));
}

// The line ends among the n bytes at p (n a multiple of window_step).
uint16_t window_line_ends_words(const uint8_t* p, uint16_t n) {
    constexpr unsigned last_byte = sizeof(Word) * 8 - 8;
    // Each byte of `count` gains at most one a word: summed before it could
    // reach 256.
    constexpr uint16_t flush_words = 255;
    Word carry = p[-1] == CR ? Word(0x80) : 0;  // the mark of a CR in the last byte, moved to byte 0
    uint16_t ends = 0;
    const uint16_t words = n / sizeof(Word);
    for (uint16_t i = 0; i < words;) {
        Word count = 0;
        const uint16_t stop = words - i < flush_words ? words : i + flush_words;
        for (; i < stop; ++i) {
            Word w;
            memcpy(&w, p + i * sizeof(Word), sizeof w);
            const Word lf = zero_bytes(w ^ (ones * LF));
            const Word cr = zero_bytes(w ^ (ones * CR));
            const Word cr_in_front = (cr << 8) | carry;
            carry = cr >> last_byte;
            count += (cr | (lf & ~cr_in_front)) >> 7;
        }
        ends += sum_bytes(count);
    }
    return ends;
}

// The bytes after the last CR or LF among the n bytes at p (n a multiple of
// window_step), n if there is none.
uint16_t bytes_after_last_end_words(const uint8_t* p, uint16_t n) {
    for (uint16_t i = n; i > 0; i -= sizeof(Word)) {
        Word w;
        memcpy(&w, p + i - sizeof(Word), sizeof w);
        const Word mask = zero_bytes(w ^ (ones * LF)) | zero_bytes(w ^ (ones * CR));
        if (mask != 0) return static_cast<uint16_t>(sizeof(Word) - 1 - highest_bit(mask) / 8 + (n - i));
    }
    return n;
}

// With vectors, a window is first taken for what most windows of a text look
// like, which costs less to check than to find the line ends: the last guess
// that held is tried next, and when it fails the line ends are found.
enum class Looks : uint8_t { lf, cr_lf };
constexpr uint16_t unlike = 0xFFFF;  // the window does not look so

inline Looks other(Looks looks) { return looks == Looks::lf ? Looks::cr_lf : Looks::lf; }

// A byte that a compare finds is 0xFF: subtracting it counts it in its byte
// position of a vector. A window of at most 63 steps of 64 bytes gives each
// of the 16 positions at most 252.
#if defined(__SSE2__)
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline uint16_t sum_counts(__m128i count) {
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    return static_cast<uint16_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// A window without CR: its LFs, but for one right after a CR that ends the
// byte before it.
uint16_t lf_window(const uint8_t* p, uint16_t n) {
    const __m128i lf = _mm_set1_epi8(LF), cr = _mm_set1_epi8(CR);
    __m128i lfs = _mm_setzero_si128(), crs = _mm_setzero_si128();
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (uint16_t i = 0; i < window_step; i += 16) {
            const __m128i v = load16(q + i);
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(v, lf));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
        }
    }
    if (_mm_movemask_epi8(crs) != 0) return unlike;
    return sum_counts(lfs) - (p[-1] == CR && p[0] == LF);
}

// A window whose LFs all follow a CR and whose CRs (but for its last byte)
// all precede an LF: one line end per LF, but for an LF that pairs with the
// CR before the window, and the CR that ends it.
uint16_t cr_lf_window(const uint8_t* p, uint16_t n) {
    const __m128i lf = _mm_set1_epi8(LF), cr = _mm_set1_epi8(CR);
    __m128i lfs = _mm_setzero_si128(), unpaired = _mm_setzero_si128();
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (uint16_t i = 0; i < window_step; i += 16) {
            const __m128i is_lf = _mm_cmpeq_epi8(load16(q + i), lf);
            lfs = _mm_sub_epi8(lfs, is_lf);
            unpaired = _mm_or_si128(unpaired, _mm_xor_si128(is_lf, _mm_cmpeq_epi8(load16(q + i - 1), cr)));
        }
    }
    if (_mm_movemask_epi8(unpaired) != 0) return unlike;
    return sum_counts(lfs) - (p[-1] == CR) + (p[n - 1] == CR);
}

// Any window: its CRs, and its LFs that no CR precedes.
uint16_t any_window(const uint8_t* p, uint16_t n) {
    const __m128i lf = _mm_set1_epi8(LF), cr = _mm_set1_epi8(CR);
    __m128i count = _mm_setzero_si128();
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (uint16_t i = 0; i < window_step; i += 16) {
            const __m128i v = load16(q + i);
            const __m128i lone_lf = _mm_andnot_si128(_mm_cmpeq_epi8(load16(q + i - 1), cr), _mm_cmpeq_epi8(v, lf));
            count = _mm_sub_epi8(count, _mm_or_si128(_mm_cmpeq_epi8(v, cr), lone_lf));
        }
    }
    return sum_counts(count);
}

uint16_t bytes_after_last_end_vectors(const uint8_t* p, uint16_t n) {
    const __m128i lf = _mm_set1_epi8(LF), cr = _mm_set1_epi8(CR);
    for (uint16_t i = n; i > 0; i -= 16) {
        const __m128i v = load16(p + i - 16);
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (mask != 0) return static_cast<uint16_t>(15 - (31 - __builtin_clz(mask)) + (n - i));
    }
    return n;
}
#endif

#if defined(WIDE_VECTORS)
// The same with AVX2, 32 bytes at a time, where the processor has it (each of
// the 32 byte positions then counts at most 126 in a window).


WIDE inline uint16_t sum_counts(__m256i count) {
    const __m256i sums = _mm256_sad_epu8(count, _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
}

WIDE uint16_t lf_window_wide(const uint8_t* p, uint16_t n) {
    const __m256i lf = _mm256_set1_epi8(LF), cr = _mm256_set1_epi8(CR);
    __m256i lfs = _mm256_setzero_si256(), crs = _mm256_setzero_si256();
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (uint16_t i = 0; i < window_step; i += 32) {
            const __m256i v = wide_load(q + i);
            lfs = _mm256_sub_epi8(lfs, _mm256_cmpeq_epi8(v, lf));
            crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, cr));
        }
    }
    if (!_mm256_testz_si256(crs, crs)) return unlike;
    return sum_counts(lfs) - (p[-1] == CR && p[0] == LF);
}

WIDE uint16_t cr_lf_window_wide(const uint8_t* p, uint16_t n) {
    const __m256i lf = _mm256_set1_epi8(LF), cr = _mm256_set1_epi8(CR);
    __m256i lfs = _mm256_setzero_si256(), unpaired = _mm256_setzero_si256();
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (uint16_t i = 0; i < window_step; i += 32) {
            const __m256i is_lf = _mm256_cmpeq_epi8(wide_load(q + i), lf);
            lfs = _mm256_sub_epi8(lfs, is_lf);
            unpaired = _mm256_or_si256(unpaired, _mm256_xor_si256(is_lf, _mm256_cmpeq_epi8(wide_load(q + i - 1), cr)));
        }
    }
    if (!_mm256_testz_si256(unpaired, unpaired)) return unlike;
    return sum_counts(lfs) - (p[-1] == CR) + (p[n - 1] == CR);
}

WIDE uint16_t any_window_wide(const uint8_t* p, uint16_t n) {
    const __m256i lf = _mm256_set1_epi8(LF), cr = _mm256_set1_epi8(CR);
    __m256i count = _mm256_setzero_si256();
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (uint16_t i = 0; i < window_step; i += 32) {
            const __m256i v = wide_load(q + i);
            const __m256i lone_lf =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(wide_load(q + i - 1), cr), _mm256_cmpeq_epi8(v, lf));
            count = _mm256_sub_epi8(count, _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), lone_lf));
        }
    }
    return sum_counts(count);
}

#endif

bool use_wide_vectors() { return processor_has_wide_vectors(); }

}  // namespace

bool wide_vectors_chosen() { return line_scan == LineScan::vectors && use_wide_vectors(); }

namespace {

// The line ends of a window, with vectors (wide ones when `wide`).
uint16_t window_line_ends_vectors(const uint8_t* p, uint16_t n, [[maybe_unused]] bool wide,
                                  [[maybe_unused]] Looks& looks) {
#if defined(__SSE2__)
#if defined(WIDE_VECTORS)
    if (wide) {
        const uint16_t ends = looks == Looks::lf ? lf_window_wide(p, n) : cr_lf_window_wide(p, n);
        if (ends != unlike) return ends;
        looks = other(looks);
        return any_window_wide(p, n);
    }
#endif
    const uint16_t ends = looks == Looks::lf ? lf_window(p, n) : cr_lf_window(p, n);
    if (ends != unlike) return ends;
    looks = other(looks);
    return any_window(p, n);
#else
    return window_line_ends_words(p, n);
#endif
}

uint16_t bytes_after_last_end(const uint8_t* p, uint16_t n, [[maybe_unused]] bool vectors) {
#if defined(__SSE2__)
    if (vectors) return bytes_after_last_end_vectors(p, n);
#endif
    return bytes_after_last_end_words(p, n);
}

// Lines that end in the bytes from read_pos to the end of the load, and the
// bytes since the last line end (`gap`, carried over from the loads before),
// in parts of `part` bytes: a line of t bytes and a line end is t / part + 1
// lines. Where no window can be counted by its line ends alone, a block at a
// time finds each line end that may close a long line.
template <bool vectors>
uint32_t count_in_load(TextStream& s, uint16_t part, uint32_t& gap, bool wide, Looks& looks) {
    const uint16_t fill = s.fill_count;
    const uint8_t* const buffer = s.buffer;
    uint32_t lines = 0;
    Mask cr_before = 0;  // the byte before `base` is a CR of this load
    uint16_t base = s.read_pos;
    while (base < fill) {
        uint16_t n = fill - base < largest_window ? fill - base : largest_window;
        if (gap + n > part) n = gap < part ? static_cast<uint16_t>(part - gap) : 0;
        n -= n % window_step;
        if (n > 0 && base > s.read_pos) {
            const uint8_t* p = buffer + base;
            const uint16_t after = bytes_after_last_end(p, n, vectors);
            if (after < n) {
                lines += vectors ? window_line_ends_vectors(p, n, wide, looks) : window_line_ends_words(p, n);
                gap = after;
            } else {
                gap += n;
            }
            cr_before = p[n - 1] == CR;
            base += n;
            continue;
        }
        n = fill - base < block_bytes ? fill - base : block_bytes;
        const BlockClasses c = classify<Need::line_ends, vectors>(buffer + base, n);
        base += n;
        const Mask ends = c.lf | c.cr;
        if (ends == 0) {
            gap += n;
            cr_before = 0;
            continue;
        }
        // An LF right after a CR is no line end of its own.
        const Mask lf_after_cr = c.lf & ((c.cr << 1) | cr_before);
        cr_before = c.cr >> (block_bytes - 1);
        if (part < block_bytes) {
            // Parts shorter than a block: every line's length counts.
            unsigned from = 0;
            for (Mask each = ends; each != 0; each &= each - 1) {
                const unsigned at = lowest_bit(each);
                if (((lf_after_cr >> at) & 1) == 0) lines += (gap + at - from) / part + 1;
                gap = 0;
                from = at + 1;
            }
            gap = n - from;
            continue;
        }
        // Lines between two line ends of one block are shorter than a part.
        const uint32_t first_text = gap + lowest_bit(ends);
        if (first_text >= part) lines += first_text / part;
        lines += bits_set(ends) - bits_set(lf_after_cr);
        gap = n - 1 - highest_bit(ends);
    }
    s.read_pos = fill;
    s.cr_pending = fill > 0 && s.buffer[fill - 1] == CR;
    return lines;
}

}  // namespace

void set_line_scan(LineScan scan) {
#if !defined(__SSE2__)
    if (scan == LineScan::vectors || scan == LineScan::base_vectors) scan = LineScan::words;
#endif
    line_scan = scan;
}

uint16_t take_line_batch(TextStream& s, uint16_t size, LineCheck check, LineBatch& batch) {
    batch.count = 0;
    batch.any_suspect = false;
    if (line_scan == LineScan::reference || size < 3 || s.read_pos >= s.fill_count) return 0;
    // A line of size - 2 bytes and its LF is the longest that arrives whole.
    const uint16_t max_text = size - 2;
    const bool vectors = line_scan != LineScan::words;
    const bool wide = wide_vectors_chosen();
    switch (check) {
    case LineCheck::none: return batch_lines_of<Need::line_ends>(s, max_text, batch, vectors, wide);
    case LineCheck::nul: return batch_lines_of<Need::nul>(s, max_text, batch, vectors, wide);
    default: return batch_lines_of<Need::pairs>(s, max_text, batch, vectors, wide);
    }
}

CountResult count_lines(TextStream& s, uint16_t size) {
    uint32_t lines = 0;
    if (line_scan == LineScan::reference || size < 3) {
        for (;;) {
            IoResult r = skip_line(s, size);
            if (!r.ok) return {false, lines, r.error};
            if (r.count == 0) return {true, lines, 0};
            ++lines;
        }
    }
    const uint16_t part = size - 1;
    uint32_t gap = 0;
    Looks looks = Looks::lf;
#if defined(__SSE2__)
    const bool vectors = line_scan != LineScan::words;
#else
    const bool vectors = false;  // set_line_scan leaves words alone here: one copy of the code
#endif
    const bool wide = line_scan == LineScan::vectors && use_wide_vectors();
    for (;;) {
        if (s.read_pos < s.fill_count) {
            lines += vectors ? count_in_load<true>(s, part, gap, wide, looks)
                             : count_in_load<false>(s, part, gap, wide, looks);
        }
        uint16_t error = 0;
        Load outcome = load(s, error);
        if (outcome == Load::failed) return {false, lines, error};
        if (outcome == Load::end) break;
    }
    // The last line, without a line end, in parts.
    if (gap > 0) lines += (gap + part - 1) / part;
    s.line_ended = false;
    return {true, lines, 0};
}

void set_eol_sequence(uint8_t first, uint8_t second) {
    eol_sequence.bytes[0] = first;
    eol_sequence.bytes[1] = second;
    eol_sequence.length = second != 0 ? 2 : 1;
}

IoResult write_bytes(dos::Handle handle, const void* bytes, uint16_t count) {
    dos::Result r = dos::write_file(handle, bytes, count);
    if (!r.ok) return {false, 0, r.value};
    return {true, r.value, 0};
}

namespace {

// Writes n bytes of text; when the last of them is an LF that no CR precedes,
// that LF goes out as the line end.
IoResult write_piece(dos::Handle handle, const uint8_t* text, uint16_t n, bool ends_with_lf) {
    if (ends_with_lf && (n == 1 || text[n - 2] != CR)) {
        uint16_t written = 0;
        if (n - 1 > 0) {
            IoResult r = write_bytes(handle, text, n - 1);
            if (!r.ok) return r;
            written = r.count;
        }
        IoResult e = write_bytes(handle, eol_sequence.bytes, eol_sequence.length);
        if (!e.ok) return e;
        // A line end that DOS took only in part is not counted, so that the
        // caller sees the short write.
        return {true, static_cast<uint16_t>(written + (e.count == eol_sequence.length ? 1 : 0)), 0};
    }
    return write_bytes(handle, text, n);
}

}  // namespace

IoResult write_line(dos::Handle handle, const uint8_t* text, uint16_t limit) {
    const void* lf = memchr(text, LF, limit);
    if (lf == nullptr) return write_piece(handle, text, limit, false);
    uint16_t n = static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - text) + 1;
    return write_piece(handle, text, n, true);
}

namespace {

// Copies the n bytes, reading and writing up to copy_slack bytes behind
// them (both places have room for that): most lines in one fixed-size copy,
// without a loop whose length the processor would have to guess.
inline void copy_in_chunks(uint8_t* to, const uint8_t* from, uint16_t n) {
    memcpy(to, from, copy_slack);
    for (uint16_t i = copy_slack; i < n; i = static_cast<uint16_t>(i + copy_slack)) {
        memcpy(to + i, from + i, copy_slack);
    }
}

// Room for `length` bytes, the copy's overrun and a line end.
inline bool make_room(LineGather& g, uint16_t length) {
    if (g.size - g.used >= length + copy_slack + 2) return true;
    return flush_gather(g);
}

// A text too long for the scratch area goes out on its own, after what is
// gathered.
void write_past_gather(LineGather& g, const uint8_t* text, uint16_t length, bool line_end) {
    if (!flush_gather(g)) return;
    IoResult r = write_bytes(g.handle, text, length);
    bool complete = r.ok && r.count == length;
    if (r.ok && line_end) {
        r = write_bytes(g.handle, eol_sequence.bytes, eol_sequence.length);
        complete &= r.ok && r.count == eol_sequence.length;
    }
    g.failed = !r.ok;
    g.complete &= complete;
}

inline bool fits_in(const LineGather& g, uint16_t length) { return length + copy_slack + 2 <= g.size; }

// The loops that gather many lines keep what they need in locals: stores
// into the scratch area could otherwise be taken to change the gather's own
// fields, which would then be read again for every line.
struct LineAppender {
    LineGather& g;
    uint8_t* const scratch;
    const uint16_t room;  // where a text and its line end may still start
    const uint8_t eol[2];
    const uint16_t eol_length;
    uint16_t used;

    explicit LineAppender(LineGather& gather)
        : g(gather), scratch(gather.scratch), room(static_cast<uint16_t>(gather.size - copy_slack - 2)),
          eol{eol_sequence.bytes[0], eol_sequence.bytes[1]}, eol_length(eol_sequence.length), used(gather.used) {}

    // The text and the line end; false when a write failed.
    bool append(const uint8_t* text, uint16_t length) {
        if (used + length > room) {
            g.used = used;
            if (!fits_in(g, length)) {
                write_past_gather(g, text, length, true);
                used = g.used;
                return !g.failed;
            }
            if (!flush_gather(g)) return false;
            used = 0;
        }
        copy_in_chunks(scratch + used, text, length);
        used = static_cast<uint16_t>(used + length);
        memcpy(scratch + used, eol, 2);
        used = static_cast<uint16_t>(used + eol_length);
        return true;
    }

    // What was gathered is the gather's again.
    void finish() {
        if (!g.failed) g.used = used;
    }
};

}  // namespace

void start_gather(LineGather& g, dos::Handle handle, uint8_t* scratch, uint16_t size) {
    g = {handle, scratch, size, 0, false, true};
}

bool flush_gather(LineGather& g) {
    if (g.failed) return false;
    if (g.used == 0) return true;
    const dos::Result r = dos::write_file(g.handle, g.scratch, g.used);
    g.failed = !r.ok;
    g.complete &= r.ok && r.value == g.used;
    g.used = 0;
    return r.ok;
}

void gather_line(LineGather& g, const uint8_t* text, uint16_t length) {
    if (!fits_in(g, length)) return write_past_gather(g, text, length, true);
    uint8_t* to = gather_room(g, length);
    if (to == nullptr) return;
    copy_in_chunks(to, text, length);
    gather_composed_line(g, length);
}

uint8_t* gather_room(LineGather& g, uint16_t size) {
    if (g.failed || !fits_in(g, size) || !make_room(g, size)) return nullptr;
    return g.scratch + g.used;
}

void gather_composed_line(LineGather& g, uint16_t length) {
    g.used = static_cast<uint16_t>(g.used + length);
    memcpy(g.scratch + g.used, eol_sequence.bytes, 2);
    g.used = static_cast<uint16_t>(g.used + eol_sequence.length);
}

void gather_text(LineGather& g, const uint8_t* text, uint16_t length) {
    if (length == 0) return;
    if (!fits_in(g, length)) return write_past_gather(g, text, length, false);
    uint8_t* to = gather_room(g, length);
    if (to == nullptr) return;
    copy_in_chunks(to, text, length);
    g.used = static_cast<uint16_t>(g.used + length);
}

void gather_whole_line(LineGather& g, const uint8_t* text, uint16_t length) {
    if (length == 0) return;
    // As write_piece: a final LF with no CR before it goes out as the line end.
    if (text[length - 1] == LF && (length == 1 || text[length - 2] != CR)) {
        gather_line(g, text, static_cast<uint16_t>(length - 1));
        return;
    }
    gather_text(g, text, length);
}

namespace {

// Whether lines `first` to `end` - 1 of the batch, as they lie with their line
// ends, are already what is written: each line end is the one written, and
// the lines follow each other with nothing between.
bool lines_leave_as_they_lie(const TextStream& s, const LineBatch& batch, uint16_t first, uint16_t end) {
    const uint8_t eol = eol_sequence.bytes[0];
    const uint16_t eol_length = eol_sequence.length;
    for (uint16_t i = first; i < end; ++i) {
        const uint16_t at = static_cast<uint16_t>(batch.start[i] + batch.length[i]);
        if (s.buffer[at] != eol) return false;
        // A CR LF written needs a CR LF read (the LF of a CR that ends the
        // load lies in the next one); a line end of one byte written, one
        // read: the next line starts right behind it.
        if (eol_length == 2 && !(at + 1 < s.fill_count && s.buffer[at + 1] == LF)) return false;
        if (i + 1 < end && batch.start[i + 1] != at + eol_length) return false;
    }
    return true;
}

}  // namespace

bool gather_batch_lines(LineGather& g, const TextStream& s, const LineBatch& batch, uint16_t first, uint16_t end) {
    if (g.failed) return false;
    if (lines_leave_as_they_lie(s, batch, first, end)) {
        // One write straight from the input, after what is gathered.
        if (!flush_gather(g)) return false;
        const uint16_t from = batch.start[first];
        const uint16_t n = static_cast<uint16_t>(batch.start[end - 1] + batch.length[end - 1] + eol_sequence.length - from);
        const dos::Result r = dos::write_file(g.handle, s.buffer + from, n);
        g.failed = !r.ok;
        g.complete &= r.ok && r.value == n;
        return r.ok;
    }
    LineAppender lines(g);
    for (uint16_t i = first; i < end; ++i) {
        if (!lines.append(s.buffer + batch.start[i], batch.length[i])) return false;
    }
    lines.finish();
    return true;
}

IoResult write_text(dos::Handle handle, const uint8_t* text, uint16_t length) {
    uint16_t done = 0;
    while (done < length) {
        const uint8_t* p = text + done;
        uint16_t rest = length - done;
        const void* lf = memchr(p, LF, rest);
        uint16_t n = lf ? static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - p) + 1 : rest;
        IoResult r = write_piece(handle, p, n, lf != nullptr);
        if (!r.ok) return {false, done, r.error};
        if (r.count != n) return {true, static_cast<uint16_t>(done + r.count), 0};
        done += n;
    }
    return {true, done, 0};
}

IoResult write_whole_line(dos::Handle handle, const uint8_t* text, uint16_t length) {
    if (length == 0) return {true, 0, 0};
    return write_piece(handle, text, length, text[length - 1] == LF);
}

IoResult write_string(dos::Handle handle, const char* text) {
    if (text == nullptr) return {true, 0, 0};
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    if (n == 0) return {true, 0, 0};
    return write_bytes(handle, text, n);
}

IoResult write_string_crlf(dos::Handle handle, const char* text) {
    IoResult r = write_string(handle, text);
    if (!r.ok) return r;
    return write_string(handle, "\r\n");
}

IoResult write_char(dos::Handle handle, uint16_t code) {
    uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    if (code <= 0xFF) return write_bytes(handle, bytes + 1, 1);
    return write_bytes(handle, bytes, 2);
}

namespace {

// pass_whole_lines over the current load, with the scan of batches.
template <bool vectors>
[[gnu::always_inline]] inline uint16_t pass_lines_of_load(TextStream& s, LineGather& g, uint16_t part, uint32_t& parts,
                            [[maybe_unused]] bool wide) {
    const uint16_t fill = s.fill_count;
    LineAppender appender(g);
    uint16_t lines = 0;
    uint16_t line_start = s.read_pos;
    for (uint16_t base = s.read_pos; base < fill && !g.failed; base += block_bytes) {
        const uint16_t n = fill - base < block_bytes ? fill - base : block_bytes;
        const LineClasses c = classify_lines<Need::line_ends, vectors>(s.buffer + base, n, wide);
        for (Mask ends = c.ends; ends != 0; ends &= ends - 1) {
            const uint16_t at = static_cast<uint16_t>(base + lowest_bit(ends));
            if (at < line_start) continue;  // the LF of a CR LF, taken with its CR
            const uint16_t length = at - line_start;
            if (!appender.append(s.buffer + line_start, length)) break;
            // read_line delivers a line of `part` bytes or more in parts.
            parts += length < part ? 1u : length / part + 1u;
            ++lines;
            line_start = after_line_end(s, at);
        }
    }
    appender.finish();
    if (lines > 0) move_past_lines(s, line_start);
    return lines;
}

#if defined(WIDE_VECTORS)
// The same compiled for AVX2 as a whole, its copies too.
WIDE uint16_t pass_lines_wide(TextStream& s, LineGather& g, uint16_t part, uint32_t& parts) {
    return pass_lines_of_load<true>(s, g, part, parts, true);
}
#endif

}  // namespace

uint16_t pass_whole_lines(TextStream& s, LineGather& g, uint16_t size, uint32_t& lines) {
    if (line_scan == LineScan::reference || size < 3 || s.read_pos >= s.fill_count || g.failed) return 0;
    const uint16_t part = static_cast<uint16_t>(size - 1);
    if (line_scan == LineScan::words) return pass_lines_of_load<false>(s, g, part, lines, false);
#if defined(WIDE_VECTORS)
    if (wide_vectors_chosen()) return pass_lines_wide(s, g, part, lines);
#endif
    return pass_lines_of_load<true>(s, g, part, lines, false);
}
