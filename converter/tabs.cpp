// Tab expansion and space compression, one pass each over the line.
//
// Both count columns in bytes from the start of the text they are given: every
// byte but the TAB being expanded is one column, so a double-byte character
// takes two, and neither needs to tell lead bytes from trail bytes because
// TAB and space can never be the second byte of one.
//
// Both look at the text a window at a time, taking one bit for each byte that
// is a TAB (or a space), and then work only where the bits are: the bytes in
// between are moved as whole stretches. A window is one mask of bytes
// (vectors.h: 64 on 64-bit hosts), looked at a lane-full at a time. Columns
// become tab stops by multiplying, never by dividing.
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

using Mask = ByteMask;
constexpr unsigned window = mask_bytes;
// The bytes of the widest copy of a stretch.
constexpr unsigned lane = TextLanes::size;

inline Mask window_bits(const uint8_t* text, unsigned at, unsigned end, ByteSet set) {
    return text_bits(text, at, end, set.a, set.b);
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

// The bytes before the first NUL among the `length` bytes of a text, or all.
inline unsigned length_to_nul(const uint8_t* text, uint16_t length) {
    const void* nul = memchr(text, NUL, length);
    return nul == nullptr ? length : static_cast<unsigned>(static_cast<const uint8_t*>(nul) - text);
}

// The rest of an expansion when it may not fit, byte by byte: `source` is
// where the bytes not yet stored begin and `end` where they end, `out` where
// they go, `last` the latest place for the NUL. A text that needs more is cut
// there.
bool expand_to_the_limit(const uint8_t* source, const uint8_t* const end, const Stops stops, uint8_t* destination,
                         uint8_t* out, uint8_t* const last, uint16_t& length) {
    for (;;) {
        if (source == end) {
            *out = NUL;
            length = static_cast<uint16_t>(out - destination);
            return true;
        }
        const uint8_t b = *source++;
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
                // the stop has been looked at and may be overwritten; a lane-full of
                // bytes from `from` may be read when the NUL is among them.
                const unsigned kept = static_cast<unsigned>(stop - stretch - from);
                move_stretch(write, from, kept, stop - write >= lane && nul - from >= lane - 1);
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
    move_stretch(write, from, rest, rest >= lane - 1);
    write[rest] = NUL;
    return static_cast<unsigned>(write + rest - text);
}

}  // namespace

bool expand_tabs(const uint8_t* source, uint16_t source_length, uint16_t width, uint8_t* destination,
                 uint16_t capacity, uint16_t& length) {
    return expand_tabs_after(source, source_length, width, destination, 0, capacity, length);
}

bool expand_tabs_after(const uint8_t* source, uint16_t source_length, uint16_t width, uint8_t* destination,
                       uint16_t done, uint16_t capacity, uint16_t& length) {
    if (width == 0 || width > max_expand_width || capacity < 2 || done >= capacity) return false;
    const unsigned end = length_to_nul(source, source_length);
    const Stops stops = stops_for(expansion_stops, width);
    // The bytes before `from` are stored, up to `out`. Each window is taken
    // with room for the bytes waiting behind `from`, for a window of TABs of
    // full width and for a whole row of spaces; without it, the rest goes
    // byte by byte.
    uint8_t* out = destination + done;
    uint8_t* const last = destination + (capacity - 1);
    const unsigned widest_window = window * width + max_expand_width;
    unsigned from = 0;
    for (unsigned base = 0; base < end; base += window) {
        if (static_cast<unsigned>(last - out) < base - from + widest_window) {
            return expand_to_the_limit(source + from, source + end, stops, destination, out, last, length);
        }
        for (Mask tabs = window_bits(source, base, end, {TAB, TAB}); tabs != 0; tabs &= tabs - 1) {
            const unsigned at = base + lowest_bit(tabs);
            move_stretch(out, source + from, at - from, end - from >= lane);
            out += at - from;
            memcpy(out, widest_tab, max_expand_width);  // only the first ones count
            out += stops.to_next(static_cast<unsigned>(out - destination));
            from = at + 1;
        }
    }
    move_stretch(out, source + from, end - from, end - from >= lane);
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
