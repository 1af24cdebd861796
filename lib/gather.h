// Lines gathered in a scratch area and written with one write per
// scratch-full instead of one or two per line: the same bytes as write_line
// writes for each. The area needs room for the longest line gathered and
// copy_slack + 2 bytes more (at least min_gather_scratch bytes); every text
// gathered must be followed by copy_slack readable bytes, which are not
// written.
#pragma once

#include <cstdint>
#include <cstring>

#include "lineio.h"
#include "vectors.h"

inline constexpr uint16_t min_gather_scratch = 2048;

struct LineGather {
    dos::Handle handle;
    uint8_t* scratch;
    uint16_t size;
    uint16_t used;
    bool failed;    // a write failed; nothing is gathered or written after it
    bool complete;  // every byte written went out
    // A change made to what is gathered before it is written (none: nullptr),
    // and where the bytes it has not seen yet start.
    void (*change)(uint8_t* bytes, uint16_t length);
    uint16_t fresh;
    uint8_t eols[copy_slack + 1];  // the line end written, one after another
};

void start_gather(LineGather& gather, dos::Handle handle, uint8_t* scratch, uint16_t size,
                  void (*change)(uint8_t*, uint16_t) = nullptr);

// The change made to the bytes gathered so far, before bytes that must not
// be changed are gathered behind them.
void seal_gather(LineGather& gather);

// The text and the line end behind it.
void gather_line(LineGather& gather, const uint8_t* text, uint16_t length);

// The bytes of the text as they are, no line end.
void gather_text(LineGather& gather, const uint8_t* text, uint16_t length);

// A text that holds no LF but perhaps as its last byte, as write_whole_line
// writes it.
void gather_whole_line(LineGather& gather, const uint8_t* text, uint16_t length);

// Room for `size` bytes and a line end behind what is gathered, written
// out first when needed: where a caller may compose a line in place, to be
// taken with gather_composed_line. nullptr when a write failed, or `size`
// leaves no room for copy_slack bytes in the scratch area.
uint8_t* gather_room(LineGather& gather, uint16_t size);

// The `length` bytes composed at gather_room, and the line end behind them.
void gather_composed_line(LineGather& gather, uint16_t length);

// Writes what is gathered; false when a write failed, now or before.
bool flush_gather(LineGather& gather);

// Writes all but the last `keep` bytes gathered, which are kept.
bool flush_gather_but(LineGather& gather, uint16_t keep);

// Copies the n bytes, reading and writing up to copy_slack bytes behind
// them (both places have room for that): most lines in one fixed-size copy,
// without a loop whose length the processor would have to guess.
inline void copy_in_chunks(uint8_t* to, const uint8_t* from, uint16_t n) {
    memcpy(to, from, copy_slack);
    for (uint16_t i = copy_slack; i < n; i = static_cast<uint16_t>(i + copy_slack)) {
        memcpy(to + i, from + i, copy_slack);
    }
}

// The n bytes copied a block of lanes at a time, reading and writing up to
// copy_slack bytes behind them, as copy_in_chunks does.
template <class L>
[[gnu::always_inline]] inline void copy_lanes(uint8_t* to, const uint8_t* from, unsigned n) {
    unsigned i = 0;
    do {
        for (unsigned k = 0; k < copy_slack; k += L::size) L::store(to + i + k, L::load(from + i + k));
        i += copy_slack;
    } while (i < n);
}

// A text too long for the scratch area, written on its own after what is
// gathered, with the line end when `line_end`.
void write_alone(LineGather& gather, const uint8_t* text, uint16_t length, bool line_end);

inline bool fits_in(const LineGather& g, uint16_t length) { return length + copy_slack + 2 <= g.size; }

// `count` line ends.
void gather_line_ends(LineGather& gather, uint16_t count);

// Writes what is gathered, `used` bytes, to make room for a text of `length`
// bytes and a line end; a text too long for the area is written on its own
// here, with its line end. Nothing is gathered afterwards; false when a write
// failed.
bool make_room_for_text(LineGather& gather, uint16_t used, const uint8_t* text, uint16_t length);

// Many lines gathered in a loop: what the loop needs is kept in locals, since
// stores into the scratch area could otherwise be taken to change the
// gather's own fields, which would then be read again for every line. An
// appender is copied freely, so that a loop may keep it in registers; it
// hands its count of bytes back to the gather (finish) before anything else
// gathers, and takes it again (resume) after.
struct LineAppender {
    LineGather* g;
    uint8_t* scratch;
    uint16_t room;  // where a text and its line end may still start
    uint8_t eol[2];
    uint16_t eol_length;
    uint16_t used;

    explicit LineAppender(LineGather& gather)
        : g(&gather), scratch(gather.scratch), room(static_cast<uint16_t>(gather.size - copy_slack - 2)),
          eol{eol_sequence.bytes[0], eol_sequence.bytes[1]}, eol_length(eol_sequence.length), used(gather.used) {}

    // The text and the line end; false when a write failed.
    [[gnu::always_inline]] bool append(const uint8_t* text, uint16_t length) {
        if (used + length > room) {
            if (!make_room_for_text(*g, used, text, length)) return false;
            used = 0;
            if (!fits_in(*g, length)) return true;  // written on its own
        }
        copy_in_chunks(scratch + used, text, length);
        used = static_cast<uint16_t>(used + length);
        memcpy(scratch + used, eol, 2);
        used = static_cast<uint16_t>(used + eol_length);
        return true;
    }

    // The lines that end in a block, each with the line end written: those
    // that end at `starts` (bits from `base`, one for each line end's first
    // byte, a CR LF's CR marked in `pairs`; `ends` marks every CR and LF),
    // each from behind the one before, the first from `from`, which may lie
    // in an earlier block; all in the area at `area`, no longer than a part,
    // with copy_slack readable bytes behind. A stretch of line ends is a run
    // of empty lines, their line ends written a block at a time. False when
    // a write failed.
    template <class L>
    [[gnu::always_inline]] bool append_lines_of_block(const uint8_t* area, unsigned from, unsigned base,
                                                      ByteMask starts, ByteMask pairs, ByteMask ends) {
        // The lines take at most the first one's text, a block more, two
        // bytes of line end for each of its bytes, and what the copies
        // overrun.
        if (!room_for(static_cast<uint16_t>(base - from + 4 * mask_bytes))) return false;
        // In locals: the stores of the bytes could be taken to change them.
        uint8_t* out = scratch + used;
        const uint8_t* text = area + from;
        const uint8_t* const block = area + base;
        uint16_t line_end;
        memcpy(&line_end, eol, 2);
        const unsigned line_end_length = eol_length;
        const uint8_t* const line_ends_run = g->eols;
        do {
            const unsigned bit = lowest_bit(starts);
            starts &= starts - 1;
            const uint8_t* at = block + bit;
            const unsigned length = static_cast<unsigned>(at - text);
            copy_lanes<L>(out, text, length);
            out += length;
            memcpy(out, &line_end, 2);
            out += line_end_length;
            const unsigned next = bit + 1 + static_cast<unsigned>((pairs >> bit) & 1);
            text = block + next;
            if (next < mask_bytes && ((ends >> next) & 1) != 0) {
                // Empty lines: as many as line ends start in the stretch.
                const ByteMask rest = ends >> next;
                const unsigned stretch = rest == (all_bits >> next) ? mask_bytes - next : lowest_bit(~rest);
                const ByteMask run = bits_below(next + stretch) & ~bits_below(next);
                const unsigned lines = bits_set(starts & run);
                starts &= ~run;
                copy_lanes<L>(out, line_ends_run, copy_slack);
                copy_lanes<L>(out + copy_slack, line_ends_run, copy_slack);
                out += lines * line_end_length;
                const unsigned last = next + stretch - 1;
                text = block + next + stretch + ((pairs >> last) & 1);
            }
        } while (starts != 0);
        used = static_cast<uint16_t>(out - scratch);
        return true;
    }

    // The text alone, no line end; false when a write failed.
    bool append_text(const uint8_t* text, uint16_t length) {
        if (!room_for(length)) return false;
        copy_in_chunks(scratch + used, text, length);
        used = static_cast<uint16_t>(used + length);
        return true;
    }

    // A prefix of at most copy_slack bytes (at whose start a word begins
    // each 8 bytes), then the text, and the line end when `line_end`; false
    // when a write failed.
    bool append_behind(const uint8_t* prefix, uint16_t prefix_length, const uint8_t* text, uint16_t length,
                       bool line_end) {
        if (!room_for(prefix_length + length)) return false;
        copy_prefix(prefix, prefix_length);
        return line_end ? append(text, length) : append_text(text, length);
    }

    // The same prefix and the line end alone; false when a write failed.
    bool append_prefix_and_end(const uint8_t* prefix, uint16_t prefix_length) {
        if (!room_for(prefix_length)) return false;
        copy_prefix(prefix, prefix_length);
        memcpy(scratch + used, eol, 2);
        used = static_cast<uint16_t>(used + eol_length);
        return true;
    }

    // `count` line ends, a block of them at a time; false when a write failed.
    bool line_ends(uint16_t count) {
        for (;;) {
            const uint16_t lines = count < copy_slack / 2 ? count : copy_slack / 2;
            const uint16_t bytes = static_cast<uint16_t>(lines * eol_length);
            if (!room_for(bytes)) return false;
            memcpy(scratch + used, g->eols, copy_slack);
            used = static_cast<uint16_t>(used + bytes);
            count = static_cast<uint16_t>(count - lines);
            if (count == 0) return true;
        }
    }

    // Room for `length` bytes and what the copies may overrun; false when
    // the write that made it failed.
    bool room_for(uint16_t length) {
        if (used + length <= room) return true;
        g->used = used;
        if (!flush_gather(*g)) return false;
        used = 0;
        return true;
    }

    // The prefix a word at a time, as it was last changed.
    void copy_prefix(const uint8_t* prefix, uint16_t prefix_length) {
        for (uint16_t i = 0; i < prefix_length; i = static_cast<uint16_t>(i + 8)) {
            uint64_t w;
            memcpy(&w, prefix + i, sizeof w);
            memcpy(scratch + used + i, &w, sizeof w);
        }
        used = static_cast<uint16_t>(used + prefix_length);
    }

    // What was gathered is the gather's again.
    void finish() {
        if (!g->failed) g->used = used;
    }

    // What others gathered meanwhile is the loop's.
    void resume() { used = g->used; }
};
