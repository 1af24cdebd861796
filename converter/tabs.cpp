// Tab expansion and space compression, one pass each over the line.
//
// Both count columns in bytes from the start of the text they are given: every
// byte but the TAB being expanded is one column, so a double-byte character
// takes two, and neither needs to tell lead bytes from trail bytes because
// TAB and space can never be the second byte of one.
//
// Both look at the text a window at a time, taking one bit for each byte that
// is a TAB (or a space), and then work only where the bits are: the bytes in
// between are moved as whole stretches. A window is 64 bytes, four vector
// compares, where there are vector instructions, and 32 bytes, eight 4-byte
// words, elsewhere. Columns become tab stops by multiplying, never by
// dividing.
#include "tabs.h"

#include <cstring>

#include "../lib/ascii.h"
#include "../lib/vectors.h"

namespace {

using namespace ascii;

constexpr uint8_t BACKSLASH = 0x5C;

constexpr uint16_t max_expand_width = 16;
constexpr uint16_t max_compress_width = 255;

// As many spaces as the widest TAB gives, stored with one fixed-size copy.
constexpr uint8_t widest_tab[max_expand_width] = {
    SPACE, SPACE, SPACE, SPACE, SPACE, SPACE, SPACE, SPACE,
    SPACE, SPACE, SPACE, SPACE, SPACE, SPACE, SPACE, SPACE,
};

// The one or two bytes a scan looks for (the same one twice for one).
struct ByteSet {
    uint8_t a;
    uint8_t b;
};

template <typename Word>
inline Word load(const uint8_t* p) {
    Word w;
    memcpy(&w, p, sizeof w);
    return w;
}

template <typename Word>
inline void store(uint8_t* p, Word w) {
    memcpy(p, &w, sizeof w);
}

#if defined(__SSE2__)
using Mask = uint64_t;
constexpr unsigned block = 16;

inline unsigned lowest_bit(Mask m) { return static_cast<unsigned>(__builtin_ctzll(m)); }
inline unsigned highest_bit(Mask m) { return 63 - static_cast<unsigned>(__builtin_clzll(m)); }

inline uint32_t bits_of(__m128i v, ByteSet set) {
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set.a))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set.b))));
    return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}


inline uint32_t block_bits(const uint8_t* p, ByteSet set) { return bits_of(BaseLanes::load(p), set); }

// The bits of the n bytes at p, n from 1 to 15, reading no byte behind them:
// two loads of 8 or of 4 bytes that overlap in the middle, or three single
// bytes of which two may be the same.
inline uint32_t short_bits(const uint8_t* p, unsigned n, ByteSet set) {
    if (n >= 8) {
        const uint32_t low = bits_of(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), set) & 0xFF;
        const uint32_t high = bits_of(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8)), set) & 0xFF;
        return low | high << (n - 8);
    }
    if (n >= 4) {
        const uint32_t low = bits_of(_mm_cvtsi32_si128(load<int32_t>(p)), set) & 0xF;
        const uint32_t high = bits_of(_mm_cvtsi32_si128(load<int32_t>(p + n - 4)), set) & 0xF;
        return low | high << (n - 4);
    }
    const uint32_t three = p[0] | static_cast<uint32_t>(p[n >> 1]) << 8 | static_cast<uint32_t>(p[n - 1]) << 16;
    const uint32_t bits = bits_of(_mm_cvtsi32_si128(static_cast<int>(three)), set);
    return (bits & 1) | (bits >> 1 & 1) << (n >> 1) | (bits >> 2 & 1) << (n - 1);
}

// Moves n bytes to `to`, in another buffer or below them in the same one,
// storing exactly n bytes: each piece is loaded before the stores that could
// reach it, and the last 16 before all of them.
inline void move_bytes(uint8_t* to, const uint8_t* from, unsigned n) {
    if (n > 16) {
        const __m128i tail = BaseLanes::load(from + n - 16);
        for (unsigned i = 0; i < n - 16; i += 16) BaseLanes::store(to + i, BaseLanes::load(from + i));
        BaseLanes::store(to + n - 16, tail);
    } else if (n >= 8) {
        const uint64_t head = load<uint64_t>(from), tail = load<uint64_t>(from + n - 8);
        store(to, head);
        store(to + n - 8, tail);
    } else if (n >= 4) {
        const uint32_t head = load<uint32_t>(from), tail = load<uint32_t>(from + n - 4);
        store(to, head);
        store(to + n - 4, tail);
    } else if (n >= 2) {
        const uint16_t head = load<uint16_t>(from), tail = load<uint16_t>(from + n - 2);
        store(to, head);
        store(to + n - 2, tail);
    } else if (n == 1) {
        *to = *from;
    }
}

// As move_bytes, where the 16 bytes from `from` may be read and the 16 from
// `to` overwritten (`whole`): then a stretch of up to 16 goes in one copy.
inline void move_stretch(uint8_t* to, const uint8_t* from, unsigned n, bool whole) {
    if (n <= 16 && whole) {
        BaseLanes::store(to, BaseLanes::load(from));
    } else {
        move_bytes(to, from, n);
    }
}
#else
using Mask = uint32_t;
constexpr unsigned block = 4;

inline unsigned lowest_bit(Mask m) { return static_cast<unsigned>(__builtin_ctzl(m)); }
inline unsigned highest_bit(Mask m) { return 8 * sizeof(long) - 1 - static_cast<unsigned>(__builtin_clzl(m)); }

// The high bit of each byte of x that is 0, and of no other: no lane carries
// into the next.
inline uint32_t zero_bytes(uint32_t x) {
    constexpr uint32_t lanes_7F = 0x7F7F7F7Fu;
    return ~(((x & lanes_7F) + lanes_7F) | x | lanes_7F);
}

// One bit for each byte of a little-endian word in the set: the four high
// bits go to bits 21 to 24 by one multiplication, in which no two of the
// products meet.
inline uint32_t word_bits(uint32_t x, ByteSet set) {
    constexpr uint32_t lanes_01 = 0x01010101u;
    const uint32_t hits = zero_bytes(x ^ set.a * lanes_01) | zero_bytes(x ^ set.b * lanes_01);
    return ((hits >> 7) * 0x00204081u) >> 21 & 0xF;
}

inline uint32_t block_bits(const uint8_t* p, ByteSet set) { return word_bits(load<uint32_t>(p), set); }

// The bits of the n bytes at p, n from 1 to 3.
inline uint32_t short_bits(const uint8_t* p, unsigned n, ByteSet set) {
    uint32_t bits = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (p[i] == set.a || p[i] == set.b) bits |= 1u << i;
    }
    return bits;
}

inline void move_stretch(uint8_t* to, const uint8_t* from, unsigned n, bool) { memmove(to, from, n); }
#endif

constexpr unsigned window = 8 * sizeof(Mask);

// The bits of the bytes from `at` on, a window of them or as many as there
// are before `end`; the bits from `end` on are 0. The last block of a text
// that holds a whole block before `end` is looked at as the block that ends
// there, its bits moved down: no byte from `end` on is read.
inline Mask window_bits(const uint8_t* text, unsigned at, unsigned end, ByteSet set) {
    Mask bits = 0;
    if (end - at >= window) {
        for (unsigned i = 0; i < window; i += block) bits |= static_cast<Mask>(block_bits(text + at + i, set)) << i;
        return bits;
    }
    unsigned i = 0;
    for (; end - at - i >= block; i += block) bits |= static_cast<Mask>(block_bits(text + at + i, set)) << i;
    const unsigned left = end - at - i;
    if (left == 0) return bits;
    const uint32_t tail = end >= block ? block_bits(text + end - block, set) >> (block - left)
                                       : short_bits(text + at + i, left, set);
    return bits | static_cast<Mask>(tail) << i;
}

// The first byte of the set from `at` on, or `end`.
inline unsigned find_first(const uint8_t* text, unsigned at, unsigned end, ByteSet set) {
    for (; at < end; at += window) {
        const Mask bits = window_bits(text, at, end, set);
        if (bits != 0) return at + lowest_bit(bits);
    }
    return end;
}

// The tab stops of one width. The stretch between stops that a column lies
// in, column / width, is (column * multiplier) >> 24, with multiplier the
// smallest at or above 2^24 / width: as 2^24 is at least 65536 * width, what
// the rounding up adds to the quotient stays below 1 / width for every column
// below 65536, too little to carry it past the next whole number.
class Stops {
public:
    constexpr explicit Stops(unsigned width)
        : width_(width), multiplier_(((uint32_t(1) << shift) + width - 1) / width) {
        for (unsigned span = width; span < window; span *= 2) every_width_ |= every_width_ << span;
    }

    constexpr unsigned width() const { return width_; }

    // One bit every width, from bit 0.
    constexpr Mask every_width() const { return every_width_; }

    unsigned stretch(unsigned column) const {
        return static_cast<unsigned>((static_cast<uint64_t>(column) * multiplier_) >> shift);
    }

    // The columns from `column` to the next stop after it: 1 to the width.
    unsigned to_next(unsigned column) const { return width_ - (column - stretch(column) * width_); }

private:
    static constexpr unsigned shift = 24;
    static_assert((uint32_t(1) << shift) >= 65536u * max_compress_width, "exact for every column and width");

    unsigned width_;
    uint32_t multiplier_;
    Mask every_width_ = 1;
};

// The stops of the width each function had the last time: the converter
// gives every line the same widths, so they are worked out once, not once a
// line.
constinit Stops expansion_stops{8};
constinit Stops compression_stops{8};

inline Stops stops_for(Stops& kept, unsigned width) {
    if (kept.width() != width) kept = Stops(width);
    return kept;
}

// The bytes before the first NUL of a text of `length` bytes and a NUL.
inline unsigned length_to_nul(const uint8_t* text, uint16_t length) {
    return static_cast<unsigned>(static_cast<const uint8_t*>(memchr(text, NUL, length + 1u)) - text);
}

// The rest of an expansion when it may not fit, byte by byte: `source` is
// where the bytes not yet stored begin, `out` where they go, `last` the latest
// place for the NUL. A text that needs more is cut there.
bool expand_to_the_limit(const uint8_t* source, const Stops stops, uint8_t* destination, uint8_t* out,
                         uint8_t* const last, uint16_t& length) {
    for (;;) {
        const uint8_t b = *source++;
        if (b == NUL) {
            *out = NUL;
            length = static_cast<uint16_t>(out - destination);
            return true;
        }
        if (b != TAB) {
            if (out == last) break;
            *out++ = b;
            continue;
        }
        const unsigned spaces = stops.to_next(static_cast<unsigned>(out - destination));
        const unsigned room = static_cast<unsigned>(last - out);
        if (spaces > room) {
            memset(out, SPACE, room);
            break;
        }
        memset(out, SPACE, spaces);
        out += spaces;
    }
    *last = NUL;
    length = static_cast<uint16_t>(last - destination);
    return false;
}

// Compression in place, `quoting` being the -b switch, fixed per call (the
// loops without it are quicker for carrying no quote state). The text up to
// `from` has been looked at and its result stored up to `write`; a TAB is
// only stored in place of the spaces it stands for, so `write` never passes
// `from`, and the bytes between are moved down only once a TAB has been
// stored before them. Everything before `from` may be overwritten: the
// bytes behind the new end are left as they come.
//
// A stretch of spaces reaches its tab stop exactly when it holds the space
// just before the stop, so only those spaces are looked at: each ends a
// stretch that begins a width before it, or where its run begins if that is
// later. Runs that reach no stop cost nothing.
//
// A quoted range runs from a quote to the same quote again, or to the end;
// inside it a backslash carries the byte after it along, so an escaped quote
// does not close it. Nothing in the range changes.
template <bool quoting>
unsigned compress_text(uint8_t* const text, const unsigned length, const Stops stops, const unsigned threshold) {
    const unsigned width = stops.width();
    const uint8_t* const nul = text + length;
    uint8_t* from = text;
    uint8_t* write = text;
    unsigned begin = 0;  // of the text outside quotes
    for (;;) {
        const unsigned end = quoting ? find_first(text, begin, length, {DOUBLE_QUOTE, SINGLE_QUOTE}) : length;
        uint8_t* run_start = text + begin;  // of the run going on at the start of the window
        for (unsigned at = begin; at < end; at += window) {
            uint8_t* const base = text + at;
            const Mask spaces = window_bits(text, at, end, {SPACE, SPACE});
            const unsigned first = stops.to_next(at) - 1;  // the first bit before a stop
            for (Mask before_stops = first < window ? spaces & (stops.every_width() << first) : 0; before_stops != 0;
                 before_stops &= before_stops - 1) {
                const unsigned bit = lowest_bit(before_stops);
                const Mask others_below = ~(spaces | (~Mask(0) << bit));
                uint8_t* const stop = base + bit + 1;
                uint8_t* const start = others_below != 0 ? base + highest_bit(others_below) + 1 : run_start;
                const unsigned run = static_cast<unsigned>(stop - start);
                const unsigned stretch = run < width ? run : width;
                if (stretch <= threshold) continue;
                // The bytes before the stretch kept, then the TAB. All before
                // the stop has been looked at and may be overwritten; 16
                // bytes from `from` may be read when the NUL is among them.
                const unsigned kept = static_cast<unsigned>(stop - stretch - from);
                move_stretch(write, from, kept, stop - write >= 16 && nul - from >= 15);
                write += kept;
                *write++ = TAB;
                from = stop;
            }
            if ((spaces >> (window - 1)) == 0) {
                run_start = base + window;
            } else if (~spaces != 0) {
                run_start = base + highest_bit(~spaces) + 1;
            }
        }
        if (!quoting || end == length) break;
        const ByteSet closing = {text[end], BACKSLASH};
        unsigned at = end + 1;
        while ((at = find_first(text, at, length, closing)) < length && text[at] == BACKSLASH) at += 2;
        if (at >= length) break;
        begin = at + 1;
    }
    // The rest; the NUL is stored behind it, so the old one may be overwritten.
    const unsigned rest = static_cast<unsigned>(nul - from);
    move_stretch(write, from, rest, rest >= 15);
    write[rest] = NUL;
    return static_cast<unsigned>(write + rest - text);
}

}  // namespace

bool expand_tabs(const uint8_t* source, uint16_t source_length, uint16_t width, uint8_t* destination,
                 uint16_t capacity, uint16_t& length) {
    if (width == 0 || width > max_expand_width || capacity < 2) return false;
    const unsigned end = length_to_nul(source, source_length);
    const Stops stops = stops_for(expansion_stops, width);
    // The bytes before `from` are stored, up to `out`. Each window is taken
    // with room for the bytes waiting behind `from`, for a window of TABs of
    // full width and for a whole row of spaces; without it, the rest goes
    // byte by byte.
    uint8_t* out = destination;
    uint8_t* const last = destination + (capacity - 1);
    const unsigned widest_window = window * width + max_expand_width;
    unsigned from = 0;
    for (unsigned base = 0; base < end; base += window) {
        if (static_cast<unsigned>(last - out) < base - from + widest_window) {
            return expand_to_the_limit(source + from, stops, destination, out, last, length);
        }
        for (Mask tabs = window_bits(source, base, end, {TAB, TAB}); tabs != 0; tabs &= tabs - 1) {
            const unsigned at = base + lowest_bit(tabs);
            move_stretch(out, source + from, at - from, end - from >= 15);  // the NUL may be read
            out += at - from;
            memcpy(out, widest_tab, max_expand_width);  // only the first ones count
            out += stops.to_next(static_cast<unsigned>(out - destination));
            from = at + 1;
        }
    }
    move_stretch(out, source + from, end - from, end - from >= 15);
    out += end - from;
    *out = NUL;
    length = static_cast<uint16_t>(out - destination);
    return true;
}

bool compress_spaces(uint8_t* text, uint16_t& length, uint16_t width, uint16_t threshold, uint16_t keep_quoted) {
    if (width == 0 || width > max_compress_width || threshold >= width || keep_quoted > 1) return false;
    const Stops stops = stops_for(compression_stops, width);
    length = static_cast<uint16_t>(keep_quoted != 0 ? compress_text<true>(text, length, stops, threshold)
                                                    : compress_text<false>(text, length, stops, threshold));
    return true;
}
