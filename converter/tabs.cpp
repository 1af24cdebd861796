// Tab expansion and space compression, one pass each over the line.
//
// Both count columns in bytes from the start of the text they are given: every
// byte but the TAB being expanded is one column, so a double-byte character
// takes two, and neither needs to tell lead bytes from trail bytes because
// TAB and space can never be the second byte of one.
//
// The byte loops never divide. The next tab stop is kept as a column and
// moved on by the width only when a TAB or a space is met behind it, so a
// plain byte costs a compare and a store. Where there are vector
// instructions, expansion finds the TABs sixteen bytes at a time and copies
// the stretches between them whole.
#include "tabs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../lib/ascii.h"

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

// The first tab stop after `column`, given a stop at or before the last one
// asked for (stops only move forward along a line).
inline uint16_t stop_after(uint16_t& stop, uint16_t column, uint16_t width) {
    while (stop <= column) stop = static_cast<uint16_t>(stop + width);
    return stop;
}

inline uint8_t* put_spaces(uint8_t* to, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) to[i] = SPACE;
    return to + count;
}

// Compression of one text; `quoting` is the -b switch, fixed per call, so the
// loop without it carries no quote checks.
template <bool quoting>
void compress_text(uint8_t* text, uint16_t width, uint16_t threshold) {
    // Columns count the bytes read. A TAB is only stored in place of the
    // spaces it consumes, so the writer never overtakes the reader.
    const uint8_t* read = text;
    uint8_t* write = text;
    uint16_t stop = 0;
    uint8_t open_quote = NUL;  // the quote character of the range open, if any
    for (;;) {
        uint8_t b = *read;
        if (b == SPACE && (!quoting || open_quote == NUL)) {
            // One stretch of a run: from here to the next tab stop at most.
            const uint16_t column = static_cast<uint16_t>(read - text);
            const uint16_t to_stop = static_cast<uint16_t>(stop_after(stop, column, width) - column);
            // The spaces are copied while they are counted; the writer only
            // overwrites bytes already read.
            uint16_t run = 0;
            do {
                write[run] = SPACE;
                ++run;
            } while (run < to_stop && read[run] == SPACE);
            read += run;
            if (run == to_stop && run > threshold) {
                *write++ = TAB;
            } else {
                write += run;
            }
            continue;
        }
        if (b == NUL) break;
        if (quoting) {
            if (open_quote == NUL) {
                if (b == DOUBLE_QUOTE || b == SINGLE_QUOTE) open_quote = b;
            } else if (b == open_quote) {
                open_quote = NUL;
            } else if (b == BACKSLASH) {
                // The byte after a backslash is carried along unchanged, so an
                // escaped quote does not close the range.
                *write++ = b;
                b = *++read;
                if (b == NUL) break;
            }
        }
        *write++ = b;
        ++read;
    }
    *write = NUL;
}

#if defined(__SSE2__)
// The bytes before the NUL of a text: memchr stops at the first match, so it
// reads no byte behind it.
inline uint16_t length_to_nul(const uint8_t* text) {
    return static_cast<uint16_t>(static_cast<const uint8_t*>(memchr(text, NUL, 0xFFFF)) - text);
}

// One bit for each byte equal to `byte` among the 16 from `at` on, of a text
// of `length` bytes (at least 16): near the end the last 16 bytes are
// looked at and the bits moved into place, so no byte behind it is read.
inline uint32_t bytes_equal(const uint8_t* text, uint16_t at, uint16_t length, uint8_t byte) {
    const bool whole = length - at >= 16;
    const uint8_t* from = whole ? text + at : text + length - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)))));
    return whole ? bits : bits >> (16 - (length - at));
}

// Expansion of a text of `length` bytes (at least 16) that fits whatever its
// TABs: the stretches between TABs are copied whole.
void expand_in_stretches(const uint8_t* source, uint16_t length, uint16_t width, uint8_t* destination) {
    uint8_t* out = destination;
    uint16_t from = 0;
    for (uint16_t base = 0; base < length; base = static_cast<uint16_t>(base + 16)) {
        for (uint32_t tabs = bytes_equal(source, base, length, TAB); tabs != 0; tabs &= tabs - 1) {
            const uint16_t at = static_cast<uint16_t>(base + __builtin_ctz(tabs));
            memcpy(out, source + from, at - from);
            out += at - from;
            const uint16_t column = static_cast<uint16_t>(out - destination);
            memcpy(out, widest_tab, max_expand_width);  // only the first ones count
            out += width - column % width;
            from = static_cast<uint16_t>(at + 1);
        }
    }
    memcpy(out, source + from, length - from);
    out[length - from] = NUL;
}
#endif

}  // namespace

bool expand_tabs(const uint8_t* source, uint16_t width, uint8_t* destination, uint16_t capacity) {
    if (width == 0 || width > max_expand_width || capacity < 2) return false;
#if defined(__SSE2__)
    // A text that fits even when every byte is a TAB of full width, with room
    // for a whole row of spaces behind the last place.
    const uint16_t length = length_to_nul(source);
    if (length >= 16 && static_cast<uint32_t>(length) * width + max_expand_width <= capacity) {
        expand_in_stretches(source, length, width, destination);
        return true;
    }
#endif

    // `last` is the latest place for the NUL: at most capacity - 1 bytes of
    // text fit. A text that needs more is cut there. The output column is
    // the number of bytes stored.
    uint8_t* out = destination;
    uint8_t* const last = destination + (capacity - 1);
    uint16_t stop = 0;
    for (;;) {
        const uint8_t b = *source++;
        if (b > TAB || (b != TAB && b != NUL)) {
            if (out == last) {
                *out = NUL;
                return false;
            }
            *out++ = b;
            continue;
        }
        if (b == NUL) break;

        const uint16_t column = static_cast<uint16_t>(out - destination);
        const uint16_t spaces = static_cast<uint16_t>(stop_after(stop, column, width) - column);
        const uint16_t room = static_cast<uint16_t>(last - out);
        if (spaces > room) {
            put_spaces(out, room);
            *last = NUL;
            return false;
        }
        if (room >= max_expand_width) {
            memcpy(out, widest_tab, max_expand_width);  // only `spaces` of them count
            out += spaces;
        } else {
            out = put_spaces(out, spaces);
        }
    }
    *out = NUL;
    return true;
}

bool compress_spaces(uint8_t* text, uint16_t width, uint16_t threshold, uint16_t keep_quoted) {
    if (width == 0 || width > max_compress_width || threshold >= width || keep_quoted > 1) return false;
    if (keep_quoted != 0) {
        compress_text<true>(text, width, threshold);
    } else {
        compress_text<false>(text, width, threshold);
    }
    return true;
}
