// Tab expansion and space compression, one pass each over the line.
//
// Both count columns in bytes from the start of the text they are given: every
// byte but the TAB being expanded is one column, so a double-byte character
// takes two, and neither needs to tell lead bytes from trail bytes because
// TAB and space can never be the second byte of one.
#include "tabs.h"

#include <cstring>

namespace {

constexpr uint8_t NUL = 0x00;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t SPACE = 0x20;
constexpr uint8_t DOUBLE_QUOTE = 0x22;
constexpr uint8_t SINGLE_QUOTE = 0x27;
constexpr uint8_t BACKSLASH = 0x5C;

constexpr uint16_t max_expand_width = 16;
constexpr uint16_t max_compress_width = 255;

// The number of bytes before the first NUL. The source is at most a composed
// line, far below the bound.
uint16_t text_length(const uint8_t* text) {
    const void* nul = memchr(text, NUL, 0xFFFF);
    return static_cast<uint16_t>(static_cast<const uint8_t*>(nul) - text);
}

}  // namespace

bool expand_tabs(const uint8_t* source, uint16_t width, uint8_t* destination, uint16_t capacity) {
    if (width == 0 || width > max_expand_width || capacity < 2) return false;

    // The output column is the number of bytes stored so far, so `used` is
    // both. At most `room` bytes of text fit before the NUL.
    const uint16_t room = capacity - 1;
    const uint8_t* const end = source + text_length(source);
    const uint8_t* from = source;
    uint16_t used = 0;
    for (;;) {
        const void* found = memchr(from, TAB, static_cast<size_t>(end - from));
        const uint8_t* tab = found ? static_cast<const uint8_t*>(found) : end;
        const uint16_t plain = static_cast<uint16_t>(tab - from);
        if (plain > room - used) {
            memcpy(destination + used, from, room - used);
            destination[room] = NUL;
            return false;
        }
        memcpy(destination + used, from, plain);
        used += plain;
        if (tab == end) {
            destination[used] = NUL;
            return true;
        }
        const uint16_t spaces = width - used % width;
        if (spaces > room - used) {
            memset(destination + used, SPACE, room - used);
            destination[room] = NUL;
            return false;
        }
        memset(destination + used, SPACE, spaces);
        used += spaces;
        from = tab + 1;
    }
}

bool compress_spaces(uint8_t* text, uint16_t width, uint16_t threshold, uint16_t keep_quoted) {
    if (width == 0 || width > max_compress_width || threshold >= width || keep_quoted > 1) return false;

    // The input column is the read position: a TAB is only stored in place of
    // the spaces it consumes, so the writer never overtakes the reader.
    const uint8_t* read = text;
    uint8_t* write = text;
    uint8_t open_quote = NUL;  // the quote character of the range open, if any
    for (;;) {
        uint8_t b = *read;
        if (b == NUL) break;

        if (open_quote != NUL) {
            // Inside a quoted range nothing is compressed; a backslash carries
            // the byte after it, so an escaped quote does not close the range.
            if (b == BACKSLASH) {
                *write++ = b;
                b = *++read;
                if (b == NUL) break;
            } else if (b == open_quote) {
                open_quote = NUL;
            }
            *write++ = b;
            ++read;
            continue;
        }

        if (b == SPACE) {
            // One stretch of the run: from here to the next tab stop at most.
            const uint16_t column = static_cast<uint16_t>(read - text);
            const uint16_t to_stop = width - column % width;
            uint16_t run = 1;
            while (run < to_stop && read[run] == SPACE) ++run;
            read += run;
            if (run == to_stop && run > threshold) {
                *write++ = TAB;
            } else {
                memset(write, SPACE, run);
                write += run;
            }
            continue;
        }

        if (keep_quoted != 0 && (b == DOUBLE_QUOTE || b == SINGLE_QUOTE)) open_quote = b;
        *write++ = b;
        ++read;
    }
    *write = NUL;
    return true;
}
