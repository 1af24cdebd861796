// The line filters: each one pass over the line, in place.
//
// With `dbcs` a Shift-JIS lead byte and the byte after it are one unit, so a
// trail byte that looks like ASCII is never taken for a letter, a control
// code or a place to cut.
#include "filters.h"

#include <cstring>

#include "../lib/sjis.h"

namespace {

constexpr uint8_t NUL = 0x00;
constexpr uint8_t BEL = 0x07;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t SPACE = 0x20;
constexpr uint8_t DEL = 0x7F;

// The second byte of the ideographic space (0x81 0x40), which trimming takes
// for a blank.
constexpr uint8_t IDEOGRAPHIC_SPACE_LEAD = 0x81;
constexpr uint8_t IDEOGRAPHIC_SPACE_TRAIL = 0x40;

uint16_t text_length(const uint8_t* text) {
    const void* nul = memchr(text, NUL, 0xFFFF);
    return static_cast<uint16_t>(static_cast<const uint8_t*>(nul) - text);
}

// The control codes that -c keeps, one bit each.
constexpr uint32_t kept_controls =
    1u << BEL | 1u << TAB | 1u << LF | 1u << FF | 1u << CR | 1u << ESC;

constexpr bool is_control(uint8_t b) { return b < SPACE || b == DEL; }

constexpr bool is_kept_control(uint8_t b) { return b < SPACE && ((kept_controls >> b) & 1u) != 0; }

// A byte that trimming counts as text when double-byte characters are off.
constexpr bool is_single_byte_text(uint8_t b) { return b > SPACE && b != DEL; }

// A lone byte that trimming counts as text when double-byte characters are
// on: printable ASCII and half-width katakana. Lead bytes are looked at with
// the byte after them.
constexpr bool is_dbcs_single_text(uint8_t b) {
    return (b > SPACE && b < DEL) || (b >= 0xA0 && b <= 0xDF);
}

}  // namespace

LineFault validate_line(const uint8_t* line, uint16_t length, bool dbcs) {
    if (!dbcs) return memchr(line, NUL, length) != nullptr ? LineFault::nul_byte : LineFault::none;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t b = line[i];
        if (b == NUL) return LineFault::nul_byte;
        if (is_sjis_lead(b)) {
            if (i + 1 == length || !is_sjis_trail(line[i + 1])) return LineFault::bad_second_byte;
            ++i;
        }
    }
    return LineFault::none;
}

uint16_t strip_control_codes(uint8_t* line, uint16_t length, bool dbcs) {
    uint16_t kept = 0;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t b = line[i];
        if (is_control(b)) {
            if (is_kept_control(b)) line[kept++] = b;
        } else if (dbcs && is_sjis_lead(b) && i + 1 < length) {
            const uint8_t next = line[i + 1];
            if (is_sjis_trail(next)) {
                line[kept++] = b;
                line[kept++] = next;
                ++i;
            } else if (next != LF) {
                ++i;  // a broken character goes with the byte that broke it
            }
            // A lead byte before the line's LF goes alone; the LF stays.
        } else {
            line[kept++] = b;
        }
    }
    line[kept] = NUL;
    return kept;
}

uint16_t delete_leading_bytes(uint8_t* line, uint16_t count, bool dbcs) {
    uint16_t from = 0;
    uint16_t left = count;
    while (left > 0) {
        const uint8_t b = line[from];
        if (b == NUL || b == LF) break;
        if (dbcs && is_sjis_lead(b)) {
            const uint8_t next = line[from + 1];
            if (next == NUL || next == LF) {
                ++from;  // a lead byte with nothing to pair with goes, the end stays
                break;
            }
            // The whole character goes, even when only one byte of the count
            // was left for it.
            from += 2;
            left = left > 2 ? left - 2 : 0;
        } else {
            ++from;
            --left;
        }
    }
    const uint16_t rest = text_length(line + from);
    if (from > 0) memmove(line, line + from, rest + 1u);
    return rest;
}

uint16_t change_case(uint8_t* line, bool to_upper, bool dbcs) {
    // The letters that change, as an offset range from `first`, and the step.
    const uint8_t first = to_upper ? 'a' : 'A';
    const uint8_t flip = 0x20;
    uint16_t i = 0;
    for (;;) {
        const uint8_t b = line[i];
        if (b == NUL) break;
        if (dbcs && is_sjis_lead(b)) {
            if (line[i + 1] == NUL) {
                ++i;
                break;
            }
            i += 2;
            continue;
        }
        if (static_cast<uint8_t>(b - first) < 26) line[i] = b ^ flip;
        ++i;
    }
    return i;
}

namespace {

// Single bytes: the text ends after the last byte that is not blank or control.
uint16_t trim_single_bytes(uint8_t* line) {
    const uint16_t length = text_length(line);
    uint16_t end = length;
    while (end > 0 && !is_single_byte_text(line[end - 1])) --end;
    if (length > 0 && line[length - 1] == LF) line[end++] = LF;
    line[end] = NUL;
    return end;
}

// Double-byte units: a forward walk, since only the walk from the start tells
// a trail byte from a lone byte. Of the line-end bytes (LF, FF) that follow
// the last text unit, the first and the last are put back.
uint16_t trim_double_bytes(uint8_t* line) {
    uint16_t text_end = 0;
    uint8_t first_end = NUL;
    uint8_t last_end = NUL;
    uint16_t i = 0;
    for (;;) {
        const uint8_t b = line[i];
        if (b == NUL) break;
        bool is_text;
        if (is_sjis_lead(b)) {
            const uint8_t next = line[i + 1];
            if (next == NUL || next == LF) {
                is_text = false;  // the lead byte alone; the LF is looked at next
                ++i;
            } else {
                is_text = is_sjis_trail(next) &&
                          !(b == IDEOGRAPHIC_SPACE_LEAD && next == IDEOGRAPHIC_SPACE_TRAIL);
                i += 2;
            }
        } else {
            is_text = is_dbcs_single_text(b);
            ++i;
            if (!is_text && (b == LF || b == FF)) {
                if (first_end == NUL) {
                    first_end = b;
                } else {
                    last_end = b;
                }
            }
        }
        if (is_text) {
            text_end = i;
            first_end = NUL;
            last_end = NUL;
        }
    }
    uint16_t end = text_end;
    if (first_end != NUL) line[end++] = first_end;
    if (last_end != NUL) line[end++] = last_end;
    line[end] = NUL;
    return end;
}

}  // namespace

uint16_t trim_line_end(uint8_t* line, bool dbcs) {
    return dbcs ? trim_double_bytes(line) : trim_single_bytes(line);
}
