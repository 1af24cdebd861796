// The line filters: each one pass over the text, in place.
//
// With `dbcs` a Shift-JIS lead byte and the byte after it are one unit, so a
// trail byte that looks like ASCII is never taken for a letter, a control
// code or a place to cut.
#include "filters.h"

#include <cstring>

#include "../lib/ascii.h"
#include "../lib/blocks.h"
#include "../lib/sjis.h"
#include "../lib/vectors.h"

namespace {

using namespace ascii;

// The ideographic space, which trimming takes for a blank.
constexpr uint8_t IDEOGRAPHIC_SPACE_LEAD = 0x81;
constexpr uint8_t IDEOGRAPHIC_SPACE_TRAIL = 0x40;

// A byte that trimming counts as text when double-byte characters are off.
constexpr bool is_single_byte_text(uint8_t b) { return b > SPACE && b != DEL; }

// A byte standing alone that trimming counts as text when double-byte
// characters are on: printable ASCII and half-width katakana.
constexpr bool is_lone_text(uint8_t b) { return (b > SPACE && b < DEL) || (b >= 0xA0 && b <= 0xDF); }

// A double-byte unit that trimming counts as text.
constexpr bool is_pair_text(uint8_t lead, uint8_t trail) {
    return is_sjis_trail(trail) && !(lead == IDEOGRAPHIC_SPACE_LEAD && trail == IDEOGRAPHIC_SPACE_TRAIL);
}

// The bytes before the first NUL among the `length` bytes of a text.
inline uint16_t length_to_nul(const uint8_t* text, uint16_t length) {
    const void* nul = memchr(text, NUL, length);
    return nul == nullptr ? length : static_cast<uint16_t>(static_cast<const uint8_t*>(nul) - text);
}

#if defined(BASE_VECTORS)
// A lane-full of the text (the last one, when it is short, loaded so that it
// ends at the text's end): its bits from `at` on, those before dropped.
template <class L, class Marked>
[[gnu::always_inline]] inline uint32_t lane_bits_from(const uint8_t* text, uint16_t length, uint16_t at,
                                                      Marked marked, typename L::V& v, uint16_t& from) {
    from = length - at >= static_cast<int>(L::size) ? at : static_cast<uint16_t>(length - L::size);
    v = L::load(text + from);
    return L::bits(marked(v)) >> (at - from);
}

// change_case over a text of at least 16 bytes with vectors: the letters
// that are no second byte of a pair flip their case bit. Whole blocks of
// mask_bytes first, their lead bytes paired at once; then the rest sixteen
// bytes at a time, the last 16 loaded so that they end at `length`, and the
// bits of those before the place reached dropped.
struct CaseChange {
    template <class L>
    [[gnu::always_inline]] static void run(uint8_t* text, uint16_t length, uint8_t first_letter, bool dbcs) {
        constexpr unsigned lanes = mask_bytes / L::size;
        constexpr ByteMask lane_bits = bits_below(L::size);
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
                const ByteMask bits = (change >> (L::size * k)) & lane_bits;
                if (bits != 0) L::store(text + at + L::size * k, L::flip_case(v[k], static_cast<uint32_t>(bits)));
            }
        }
        using B = BaseLanes;
        uint32_t carry_16 = static_cast<uint32_t>(carry);
        for (; at < length; at = static_cast<uint16_t>(at + 16)) {
            B::V v;
            uint16_t from;
            uint32_t change = lane_bits_from<B>(text, length, at, [&](B::V x) { return B::between(x, first_letter, last_letter); }, v, from);
            if (dbcs) {
                const uint32_t leads = B::bits(B::lead_bytes(v)) >> (at - from);
                if ((leads | carry_16) != 0) change &= ~second_bytes<uint32_t>(leads, carry_16, 16);
            }
            if (change != 0) B::store(text + from, B::flip_case(v, change << (at - from)));
        }
    }
};

// strip_control_codes a block of mask_bytes at a time: the bytes that go
// are marked for the whole block at once, pairs found as the walk pairs them
// (a lead byte in the last place looks at the byte after the block), and the
// stretches between them moved down whole. The bytes that do not fill a last
// block are looked at in a padded copy. Gives whether a lead byte that
// begins a character ends the text.
struct StripScan {
    static constexpr blocks::Marks controls{false, false, false, true, 0, 0};
    static constexpr blocks::Marks controls_and_pairs{false, true, false, true, 0, 0};

    template <class L>
    [[gnu::always_inline]] static ByteMask going(const uint8_t* block, uint16_t n, bool dbcs, bool more,
                                                 uint8_t next, ByteMask& carry, bool& open_lead) {
        if (!dbcs) return blocks::classify<L, controls>(block, n).special;
        const blocks::Classes c = blocks::classify<L, controls_and_pairs>(block, n);
        const ByteMask second = second_bytes(c.lead, carry) & bits_below(n);
        if (!more) open_lead = ((c.lead & ~second) >> (n - 1) & 1) != 0;
        return removed_bytes(c.special, second, c.bad_trail, c.lf, carry, more, next) & bits_below(n);
    }

    template <class L>
    [[gnu::always_inline]] static bool run(uint8_t* text, uint16_t& length, bool dbcs) {
        uint16_t kept = 0, from = 0;
        ByteMask carry = 0;
        bool open_lead = false;
        for (uint16_t base = 0; base < length; base = static_cast<uint16_t>(base + mask_bytes)) {
            const uint16_t n = length - base < mask_bytes ? static_cast<uint16_t>(length - base) : mask_bytes;
            uint8_t padded[mask_bytes];
            const uint8_t* block = text + base;
            if (n < mask_bytes) {
                memcpy(padded, block, n);
                memset(padded + n, 'x', mask_bytes - n);
                block = padded;
            }
            const bool more = base + mask_bytes < length;
            const ByteMask gone = going<L>(block, n, dbcs, more, more ? text[base + mask_bytes] : 0, carry, open_lead);
            for (ByteMask each = gone; each != 0; each &= each - 1) {
                const uint16_t at = static_cast<uint16_t>(base + lowest_bit(each));
                if (kept != from) memmove(text + kept, text + from, at - from);
                kept = static_cast<uint16_t>(kept + (at - from));
                from = static_cast<uint16_t>(at + 1);
            }
        }
        if (kept != from) memmove(text + kept, text + from, length - from);
        length = static_cast<uint16_t>(kept + (length - from));
        return open_lead;
    }
};
#endif

// Line text is mostly ASCII: the walks look at a word of it at a time.
using W = WordLanes;

// The walk of -c, byte by byte; gives the new length.
uint16_t strip_walk(uint8_t* text, uint16_t length, bool ended, bool dbcs) {
    // Nothing moves until the first byte that goes.
    uint16_t kept = 0;
    uint16_t i = 0;
    while (i < length) {
        if (length - i >= static_cast<int>(W::size) && W::all_printable(W::load(text + i))) {
            if (kept != i) W::store(text + kept, W::load(text + i));  // the two places may overlap
            kept = static_cast<uint16_t>(kept + W::size);
            i = static_cast<uint16_t>(i + W::size);
            continue;
        }
        const uint8_t b = text[i];
        if (is_control(b)) {
            if (is_kept_control(b)) text[kept++] = b;
            ++i;
        } else if (dbcs && is_sjis_lead(b) && i + 1 == length) {
            // A lead byte before the line end goes; one that ends the input stays.
            if (!ended) text[kept++] = b;
            ++i;
        } else if (dbcs && is_sjis_lead(b)) {
            const uint8_t next = text[i + 1];
            if (is_sjis_trail(next)) {
                text[kept++] = b;
                text[kept++] = next;
                i += 2;
            } else if (next == LF) {
                ++i;  // the lead byte goes; the LF stays
            } else {
                i += 2;  // a broken character goes with the byte that broke it
            }
        } else {
            text[kept++] = b;
            ++i;
        }
    }
    return kept;
}

// The start of the unit that ends at `end`, a unit boundary above 0, in a
// text whose units are found by walking from its start.
//
// Behind a byte that is no lead byte a unit always ends: that byte was a unit
// of its own or the second byte of a pair. So the walk is known again behind
// the last such byte before `end` - 1; from there the lead bytes pair off two
// by two, any lead byte being a valid second byte.
uint16_t unit_start(const uint8_t* text, uint16_t end) {
    uint16_t first_lead = static_cast<uint16_t>(end - 1);
    while (first_lead > 0 && is_sjis_lead(text[first_lead - 1])) --first_lead;
    const uint16_t leads_before = static_cast<uint16_t>(end - 1 - first_lead);
    if (leads_before % 2 == 0) return static_cast<uint16_t>(end - 1);
    // end - 2 is a lead byte that starts a unit; it pairs with end - 1 unless
    // that is an LF, which is a unit of its own.
    return text[end - 1] == LF ? static_cast<uint16_t>(end - 1) : static_cast<uint16_t>(end - 2);
}

bool is_text_unit(const uint8_t* text, uint16_t start, uint16_t end) {
    if (end - start == 2) return is_pair_text(text[start], text[start + 1]);
    // Never true for a lead byte, which is broken when it stands alone.
    return is_lone_text(text[start]);
}

// Single bytes: the text ends after the last byte that is not blank or
// control.
uint16_t trim_single_bytes(const uint8_t* text, uint16_t length) {
    uint16_t text_end = length;
    while (text_end > 0 && !is_single_byte_text(text[text_end - 1])) --text_end;
    return text_end;
}

// Double-byte units. The last text unit is found from the end, unit by unit,
// so that only the tail is looked at; then the LF and FF units behind it are
// taken in order (the line end that follows the text last), and the first
// and the last of them are put back.
uint16_t trim_double_bytes(uint8_t* text, uint16_t length, bool ended) {
    uint16_t text_end = length;
    while (text_end > 0) {
        const uint16_t start = unit_start(text, text_end);
        if (is_text_unit(text, start, text_end)) break;
        text_end = start;
    }
    uint8_t first_end = NUL;
    uint8_t last_end = NUL;
    const auto remember = [&](uint8_t b) {
        if (first_end == NUL) {
            first_end = b;
        } else {
            last_end = b;
        }
    };
    for (uint16_t i = text_end; i < length;) {
        const uint8_t b = text[i];
        if (is_sjis_lead(b) && i + 1 < length && text[i + 1] != LF) {
            i += 2;  // a junk pair; its second byte is no line end
            continue;
        }
        if (b == LF || b == FF) remember(b);
        ++i;
    }
    // The line end that follows comes last, and is the writer's to put back.
    if (ended) remember(LF);
    uint8_t back[2] = {first_end, last_end};
    const uint16_t kept = static_cast<uint16_t>((first_end != NUL) + (last_end != NUL) - (ended ? 1 : 0));
    for (uint16_t i = 0; i < kept; ++i) text[text_end + i] = back[i];
    return static_cast<uint16_t>(text_end + kept);
}

}  // namespace

LineFault validate_line(const uint8_t* text, uint16_t length, bool dbcs) {
    if (!dbcs) return memchr(text, NUL, length) != nullptr ? LineFault::nul_byte : LineFault::none;
    uint16_t i = 0;
    while (i < length) {
        if (length - i >= static_cast<int>(W::size) && W::all_plain(W::load(text + i))) {
            i = static_cast<uint16_t>(i + W::size);
            continue;
        }
        const uint8_t b = text[i];
        if (b == NUL) return LineFault::nul_byte;
        if (is_sjis_lead(b)) {
            if (i + 1 == length || !is_sjis_trail(text[i + 1])) return LineFault::bad_second_byte;
            i += 2;
        } else {
            ++i;
        }
    }
    return LineFault::none;
}

uint16_t strip_control_codes(uint8_t* text, uint16_t length, bool ended, bool dbcs) {
#if defined(BASE_VECTORS)
    if constexpr (mask_bytes == 64) {
        if (length >= 16) {
            // A lead byte that ends the text is kept by the blocks; it goes
            // when a line end follows.
            const bool lead_at_end = run_with_vectors<StripScan>(text, length, dbcs);
            if (lead_at_end && ended) --length;
            return length;
        }
    }
#endif
    return strip_walk(text, length, ended, dbcs);
}

Deleted delete_leading_bytes(uint8_t* text, uint16_t length, uint16_t count, bool dbcs) {
    return delete_leading(text, length_to_nul(text, length), count, dbcs);
}

Deleted delete_leading(uint8_t* text, uint16_t length, uint16_t count, bool dbcs) {
    uint16_t from = 0;
    uint16_t left = count;
    while (left > 0 && from < length) {
        const uint8_t b = text[from];
        if (b == LF) break;
        if (dbcs && is_sjis_lead(b)) {
            if (from + 1 == length || text[from + 1] == LF) {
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
    return {text + from, static_cast<uint16_t>(length - from)};
}

uint16_t change_case(uint8_t* text, uint16_t length, bool to_upper, bool dbcs) {
    length = length_to_nul(text, length);
    change_case_of_lines(text, length, to_upper, dbcs);
    return length;
}

void change_case_of_lines(uint8_t* text, uint16_t length, bool to_upper, bool dbcs) {
    // Letters of the case being replaced lie in 26 bytes from `first`; the
    // other case is 0x20 away.
    const uint8_t first = to_upper ? 'a' : 'A';
#if defined(BASE_VECTORS)
    if constexpr (mask_bytes == 64) {
        if (length >= 16) return run_with_vectors<CaseChange>(text, length, first, dbcs);
    }
#endif
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t b = text[i];
        if (dbcs && is_sjis_lead(b)) {
            ++i;  // its second byte is no letter
            continue;
        }
        if (static_cast<uint8_t>(b - first) < 26) text[i] = static_cast<uint8_t>(b ^ 0x20);
    }
}

uint16_t trim_line_end(uint8_t* text, uint16_t length, bool ended, bool dbcs) {
    return trim_end(text, length_to_nul(text, length), ended, dbcs);
}

uint16_t trim_end(uint8_t* text, uint16_t length, bool ended, bool dbcs) {
    if (length == 0) return 0;
    // Most lines end in a letter, or a character whose second byte is one,
    // or a half-width katakana: text, whatever stands before it.
    const uint8_t last = text[length - 1];
    if ((last > 0x40 && last < DEL) || (last >= 0xA0 && last <= 0xDF)) return length;
    return dbcs ? trim_double_bytes(text, length, ended) : trim_single_bytes(text, length);
}
