// The line filters: each one pass over the line, in place.
//
// With `dbcs` a Shift-JIS lead byte and the byte after it are one unit, so a
// trail byte that looks like ASCII is never taken for a letter, a control
// code or a place to cut.
#include "filters.h"

#include <cstring>

#include "../lib/ascii.h"
#include "../lib/sjis.h"
#include "../lib/vectors.h"

namespace {

using namespace ascii;

// The ideographic space, which trimming takes for a blank.
constexpr uint8_t IDEOGRAPHIC_SPACE_LEAD = 0x81;
constexpr uint8_t IDEOGRAPHIC_SPACE_TRAIL = 0x40;

// The control codes that -c keeps, one bit each.
constexpr uint32_t kept_controls =
    1u << BEL | 1u << TAB | 1u << LF | 1u << FF | 1u << CR | 1u << ESC;

constexpr bool is_control(uint8_t b) { return b < SPACE || b == DEL; }

constexpr bool is_kept_control(uint8_t b) { return b < SPACE && ((kept_controls >> b) & 1u) != 0; }

// A byte that trimming counts as text when double-byte characters are off.
constexpr bool is_single_byte_text(uint8_t b) { return b > SPACE && b != DEL; }

// A byte standing alone that trimming counts as text when double-byte
// characters are on: printable ASCII and half-width katakana.
constexpr bool is_lone_text(uint8_t b) { return (b > SPACE && b < DEL) || (b >= 0xA0 && b <= 0xDF); }

// A double-byte unit that trimming counts as text.
constexpr bool is_pair_text(uint8_t lead, uint8_t trail) {
    return is_sjis_trail(trail) && !(lead == IDEOGRAPHIC_SPACE_LEAD && trail == IDEOGRAPHIC_SPACE_TRAIL);
}

// Line text is mostly ASCII: these look at four bytes at once, in 32-bit
// words. A lane has its high bit set in x - 0x01 when the byte is 0 or above
// 0x80, and in (x - 0x20) | x | (x + 0x01) when it is below 0x20 or above
// 0x7E. A borrow or carry into the next lane only happens from a lane that is
// already marked, so the answer for the whole word is exact.
constexpr uint32_t lanes_01 = 0x01010101u;
constexpr uint32_t lanes_20 = 0x20202020u;
constexpr uint32_t lanes_80 = 0x80808080u;

inline uint32_t load_word(const uint8_t* p) {
    uint32_t word;
    memcpy(&word, p, sizeof word);
    return word;
}

// Four bytes from 0x01 to 0x80: neither a NUL nor a lead byte among them.
inline bool are_plain(const uint8_t* p) {
    return ((load_word(p) - lanes_01) & lanes_80) == 0;
}

// Four bytes from 0x20 to 0x7E: nothing that -c removes among them.
inline bool are_printable(const uint8_t* p) {
    const uint32_t x = load_word(p);
    return (((x - lanes_20) | x | (x + lanes_01)) & lanes_80) == 0;
}

// The bytes before the first NUL among the `length` bytes of a text (a line
// without a NUL byte has them all).
inline uint16_t length_to_nul(const uint8_t* text, uint16_t length) {
    const void* nul = memchr(text, NUL, length);
    return nul == nullptr ? length : static_cast<uint16_t>(static_cast<const uint8_t*>(nul) - text);
}

#if defined(__SSE2__)
// change_case over a text of at least 16 bytes with vectors: the letters
// that are no second byte of a pair flip their case bit. Whole blocks of
// mask_bytes first, their lead bytes paired at once; then the rest sixteen
// bytes at a time, the last 16 loaded so that they end at `length`, and the
// bits of those before the place reached dropped.
struct CaseChange {
    template <class L>
    [[gnu::always_inline]] static bool run(uint8_t* text, uint16_t length, uint8_t first_letter, bool dbcs) {
        constexpr unsigned lanes = mask_bytes / L::size;
        constexpr uint32_t lane_bits = ~uint32_t(0) >> (32 - L::size);
        const uint8_t last_letter = static_cast<uint8_t>(first_letter + 25);
        ByteMask carry = 0;
        uint16_t at = 0;
        for (; length - at >= mask_bytes; at = static_cast<uint16_t>(at + mask_bytes)) {
            typename L::V v[lanes];
            ByteMask change = 0, leads = 0;
            for (unsigned k = 0; k < lanes; ++k) {
                v[k] = L::load(text + at + L::size * k);
                change |= ByteMask(L::bits(L::between(v[k], first_letter, last_letter))) << (L::size * k);
                if (dbcs) leads |= ByteMask(L::bits(L::lead_bytes(v[k]))) << (L::size * k);
            }
            if (dbcs) change &= ~second_bytes(leads, carry);
            for (unsigned k = 0; k < lanes; ++k) {
                const uint32_t bits = static_cast<uint32_t>(change >> (L::size * k)) & lane_bits;
                if (bits != 0) L::store(text + at + L::size * k, L::flip_case(v[k], bits));
            }
        }
        using B = BaseLanes;
        uint32_t carry_16 = static_cast<uint32_t>(carry);
        for (; at < length; at = static_cast<uint16_t>(at + 16)) {
            const uint16_t from = length - at >= 16 ? at : static_cast<uint16_t>(length - 16);
            const unsigned behind = at - from;
            const B::V v = B::load(text + from);
            uint32_t change = B::bits(B::between(v, first_letter, last_letter)) >> behind;
            if (dbcs) {
                const uint32_t leads = B::bits(B::lead_bytes(v)) >> behind;
                if ((leads | carry_16) != 0) change &= ~second_bytes<uint32_t>(leads, carry_16, 16);
            }
            if (change != 0) B::store(text + from, B::flip_case(v, change << behind));
        }
        return true;
    }

    // The byte loops of the callers do it.
    static bool portable(uint8_t*, uint16_t, uint8_t, bool) { return false; }
};
#endif

// Whether the text was changed with vectors.
inline bool change_case_with_vectors([[maybe_unused]] uint8_t* text, [[maybe_unused]] uint16_t length,
                                     [[maybe_unused]] uint8_t first_letter, [[maybe_unused]] bool dbcs) {
#if defined(__SSE2__)
    if constexpr (mask_bytes == 64) {
        if (length >= 16) return run_with_vectors<CaseChange>(text, length, first_letter, dbcs);
    }
#endif
    return false;
}

}  // namespace

LineFault validate_line(const uint8_t* line, uint16_t length, bool dbcs) {
    if (!dbcs) return memchr(line, NUL, length) != nullptr ? LineFault::nul_byte : LineFault::none;
    uint16_t i = 0;
    while (i < length) {
        if (length - i >= 4 && are_plain(line + i)) {
            i += 4;
            continue;
        }
        const uint8_t b = line[i];
        if (b == NUL) return LineFault::nul_byte;
        if (is_sjis_lead(b)) {
            if (i + 1 == length || !is_sjis_trail(line[i + 1])) return LineFault::bad_second_byte;
            i += 2;
        } else {
            ++i;
        }
    }
    return LineFault::none;
}

uint16_t strip_control_codes(uint8_t* line, uint16_t length, bool dbcs) {
    // Nothing moves until the first byte that goes.
    uint16_t kept = 0;
    uint16_t i = 0;
    while (i < length) {
        if (length - i >= 4 && are_printable(line + i)) {
            if (kept != i) {
                const uint32_t word = load_word(line + i);  // the two places may overlap
                memcpy(line + kept, &word, sizeof word);
            }
            kept += 4;
            i += 4;
            continue;
        }
        const uint8_t b = line[i];
        if (is_control(b)) {
            if (is_kept_control(b)) line[kept++] = b;
            ++i;
        } else if (dbcs && is_sjis_lead(b) && i + 1 < length) {
            const uint8_t next = line[i + 1];
            if (is_sjis_trail(next)) {
                line[kept++] = b;
                line[kept++] = next;
                i += 2;
            } else if (next == LF) {
                ++i;  // the lead byte goes; the line's LF stays
            } else {
                i += 2;  // a broken character goes with the byte that broke it
            }
        } else {
            line[kept++] = b;
            ++i;
        }
    }
    line[kept] = NUL;
    return kept;
}

uint16_t delete_leading_bytes(uint8_t* line, uint16_t length, uint16_t count, bool dbcs) {
    length = length_to_nul(line, length);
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
            left = left > 2 ? static_cast<uint16_t>(left - 2) : 0;
        } else {
            ++from;
            --left;
        }
    }
    const uint16_t rest = static_cast<uint16_t>(length - from);
    if (from > 0) memmove(line, line + from, rest + 1u);
    return rest;
}

uint16_t change_case(uint8_t* line, uint16_t length, bool to_upper, bool dbcs) {
    length = length_to_nul(line, length);
    // Letters of the case being replaced lie in 26 bytes from `first`; the
    // other case is 0x20 away.
    const uint8_t first = to_upper ? 'a' : 'A';
    if (change_case_with_vectors(line, length, first, dbcs)) return length;
    uint16_t i = 0;
    for (;;) {
        const uint8_t b = line[i];
        if (b == NUL) break;
        if (dbcs && is_sjis_lead(b)) {
            if (line[i + 1] == NUL) return static_cast<uint16_t>(i + 1);
            i += 2;
            continue;
        }
        const bool is_letter = static_cast<uint8_t>(b - first) < 26;
        line[i] = static_cast<uint8_t>(b ^ (is_letter ? 0x20 : 0));
        ++i;
    }
    return i;
}

void change_case_of_lines(uint8_t* text, uint16_t length, bool to_upper, bool dbcs) {
    const uint8_t first = to_upper ? 'a' : 'A';
    if (change_case_with_vectors(text, length, first, dbcs)) return;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t b = text[i];
        if (dbcs && is_sjis_lead(b)) {
            ++i;  // its second byte is no letter
            continue;
        }
        if (static_cast<uint8_t>(b - first) < 26) text[i] = static_cast<uint8_t>(b ^ 0x20);
    }
}

namespace {

// Single bytes: the text ends after the last byte that is not blank or
// control; an LF that ended the line is put back.
uint16_t trim_single_bytes(uint8_t* line, uint16_t length) {
    uint16_t text_end = length;
    while (text_end > 0 && !is_single_byte_text(line[text_end - 1])) --text_end;
    if (length > 0 && line[length - 1] == LF) line[text_end++] = LF;
    line[text_end] = NUL;
    return text_end;
}

// The start of the unit that ends at `end`, a unit boundary above 0, in a
// line whose units are found by walking from its start.
//
// Behind a byte that is no lead byte a unit always ends: that byte was a unit
// of its own or the second byte of a pair. So the walk is known again behind
// the last such byte before `end` - 1; from there the lead bytes pair off two
// by two, any lead byte being a valid second byte.
uint16_t unit_start(const uint8_t* line, uint16_t end) {
    uint16_t first_lead = static_cast<uint16_t>(end - 1);
    while (first_lead > 0 && is_sjis_lead(line[first_lead - 1])) --first_lead;
    const uint16_t leads_before = static_cast<uint16_t>(end - 1 - first_lead);
    if (leads_before % 2 == 0) return static_cast<uint16_t>(end - 1);
    // end - 2 is a lead byte that starts a unit; it pairs with end - 1 unless
    // that is an LF, which is a unit of its own.
    return line[end - 1] == LF ? static_cast<uint16_t>(end - 1) : static_cast<uint16_t>(end - 2);
}

bool is_text_unit(const uint8_t* line, uint16_t start, uint16_t end) {
    if (end - start == 2) return is_pair_text(line[start], line[start + 1]);
    // Never true for a lead byte, which is broken when it stands alone.
    return is_lone_text(line[start]);
}

// Double-byte units. The last text unit is found from the end, unit by unit,
// so that only the tail is looked at; then the LF and FF units behind it are
// taken in order, and the first and the last of them are put back.
uint16_t trim_double_bytes(uint8_t* line, uint16_t length) {
    uint16_t text_end = length;
    while (text_end > 0) {
        const uint16_t start = unit_start(line, text_end);
        if (is_text_unit(line, start, text_end)) break;
        text_end = start;
    }

    uint8_t first_end = NUL;
    uint8_t last_end = NUL;
    for (uint16_t i = text_end; i < length;) {
        const uint8_t b = line[i];
        if (is_sjis_lead(b) && line[i + 1] != NUL && line[i + 1] != LF) {
            i += 2;  // a junk pair; its second byte is no line end
            continue;
        }
        if (b == LF || b == FF) {
            if (first_end == NUL) {
                first_end = b;
            } else {
                last_end = b;
            }
        }
        ++i;
    }
    uint16_t end = text_end;
    if (first_end != NUL) line[end++] = first_end;
    if (last_end != NUL) line[end++] = last_end;
    line[end] = NUL;
    return end;
}

}  // namespace

TrimmedText trim_text(const uint8_t* text, uint16_t length, bool dbcs) {
    uint16_t text_end = length;
    if (!dbcs) {
        while (text_end > 0 && !is_single_byte_text(text[text_end - 1])) --text_end;
        return {text_end, false};
    }
    while (text_end > 0) {
        const uint16_t start = unit_start(text, text_end);
        if (is_text_unit(text, start, text_end)) break;
        text_end = start;
    }
    for (uint16_t i = text_end; i < length;) {
        if (is_sjis_lead(text[i]) && i + 1 < length) {
            i += 2;  // a junk pair; its second byte is no form feed
            continue;
        }
        if (text[i] == FF) return {text_end, true};
        ++i;
    }
    return {text_end, false};
}

uint16_t trim_line_end(uint8_t* line, uint16_t length, bool dbcs) {
    length = length_to_nul(line, length);
    return dbcs ? trim_double_bytes(line, length) : trim_single_bytes(line, length);
}
