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

// A text too long for the scratch area, written on its own after what is
// gathered, with the line end when `line_end`.
void write_alone(LineGather& gather, const uint8_t* text, uint16_t length, bool line_end);

inline bool fits_in(const LineGather& g, uint16_t length) { return length + copy_slack + 2 <= g.size; }

// `count` line ends.
void gather_line_ends(LineGather& gather, uint16_t count);

// Many lines gathered in a loop: what the loop needs is kept in locals, since
// stores into the scratch area could otherwise be taken to change the
// gather's own fields, which would then be read again for every line.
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
                write_alone(g, text, length, true);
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

    // A prefix of at most copy_slack bytes (at whose start a word begins
    // each 8 bytes), then the text and the line end; false when a write
    // failed.
    bool append_behind(const uint8_t* prefix, uint16_t prefix_length, const uint8_t* text, uint16_t length) {
        if (!room_for(prefix_length + length)) return false;
        copy_prefix(prefix, prefix_length);
        return append(text, length);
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
            memcpy(scratch + used, g.eols, copy_slack);
            used = static_cast<uint16_t>(used + bytes);
            count = static_cast<uint16_t>(count - lines);
            if (count == 0) return true;
        }
    }

    // Room for `length` bytes and what the copies may overrun; false when
    // the write that made it failed.
    bool room_for(uint16_t length) {
        if (used + length <= room) return true;
        g.used = used;
        if (!flush_gather(g)) return false;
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
        if (!g.failed) g.used = used;
    }

    // What others gathered meanwhile is the loop's.
    void resume() { used = g.used; }
};
