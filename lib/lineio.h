// Line input and output: the buffered line reader over a DOS handle, and the
// line and string writers. The rules of lines are here, each written once:
// CR LF, LF and CR each end one line, arriving as one LF; a CR LF split
// between two loads is one line end; a 0x1A that ends the input is dropped;
// a line longer than the destination comes in parts, and with pairs kept
// whole no part ends with the first byte of a character; a lone LF goes out
// as the chosen line end. The classified way through the same lines
// (records.h) is built on the pieces at the end of this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ascii.h"
#include "dos/dos.h"
#include "sjis.h"
#include "vectors.h"

inline constexpr uint16_t stream_buffer_size = 20480;
// Bytes behind the buffer that a copy copy_slack bytes at a time may read
// past the end of a load; they are never delivered.
inline constexpr uint16_t copy_slack = 64;
// Room before the buffer for the part of a line that the classified way was
// reading when its load ran out, carried in front of the next load: less
// than the longest part. Hosts without vectors read line by line only.
inline constexpr uint16_t carry_room = vectors_built ? 2048 : 0;

struct TextStream {
    dos::Handle handle;
    uint16_t read_pos;    // next byte of `buffer` to deliver
    uint16_t fill_count;  // valid bytes in `buffer`
    bool at_end;          // no further read is made
    bool line_ended;      // the last line delivered ends with the LF of a line end
    bool cr_pending;      // the last load ended with a CR that ended a line
    bool mark_held;       // the last load ended with 0x1A, held back until the
                          // next read shows whether it was the last byte of the input
    bool pairs_whole;     // Shift-JIS pairs are kept whole when a long line is cut
    bool line_cut;        // the last line delivered was cut at the read limit: it goes on
    uint16_t carried;     // bytes of a part in progress, carried in front of the buffer
    uint16_t buffer_size;
    uint8_t* buffer;  // the current load: `area` behind the carrying room
    uint8_t area[carry_room + stream_buffer_size + copy_slack];
};

// A count of bytes, or a failure. `error` is the DOS code of a failed call
// (0 for a failure that DOS did not report, such as a too small destination).
struct [[nodiscard]] IoResult {
    bool ok;
    uint16_t count;
    uint16_t error;
};

// A fresh stream over the handle; with `pairs_whole`, parts of long lines
// never split a Shift-JIS character.
void init_stream(TextStream& stream, dos::Handle handle, bool pairs_whole = false);

// The next line, its line end folded into one LF, NUL-terminated. At most
// size - 1 bytes; count 0 at the end of the input. `line_ended` tells whether
// it ends with the LF of a line end, `line_cut` whether the read limit cut it.
IoResult read_line(TextStream& stream, uint8_t* destination, uint16_t size);

// The bytes of a part cut by the read limit from a line that goes on: `part`
// bytes from `text`, or one less when pairs are kept whole and the last of
// them begins a character (a lead byte that the walk from `text`, where a
// character begins, reaches as a first byte), which then begins the next
// part. In a run of lead bytes the roles alternate from the run's start.
inline uint16_t cut_part(const uint8_t* text, uint16_t part, bool pairs_whole) {
    if (!pairs_whole) return part;
    uint16_t run = 0;
    while (run < part && is_sjis_lead(text[part - 1 - run])) ++run;
    return run % 2 == 1 ? static_cast<uint16_t>(part - 1) : part;
}

void set_eol_sequence(uint8_t first, uint8_t second);

// Writes the text up to and including its first LF within `limit` bytes, the
// LF written as the line end unless a CR stands before it; with no LF, exactly
// `limit` bytes. The count is the text bytes DOS took, plus 1 for a line end.
IoResult write_line(dos::Handle handle, const uint8_t* text, uint16_t limit);

// Writes all `length` bytes of the text, each LF in it as the line end, through
// write_line. The count is below `length` when DOS took fewer bytes.
IoResult write_text(dos::Handle handle, const uint8_t* text, uint16_t length);

// write_text for a text that holds no LF but perhaps as its last byte, as a
// line does: one line, without looking for the LF.
IoResult write_whole_line(dos::Handle handle, const uint8_t* text, uint16_t length);

IoResult write_string(dos::Handle handle, const char* text);
IoResult write_string_crlf(dos::Handle handle, const char* text);
IoResult write_char(dos::Handle handle, uint16_t code);

// One write of `count` bytes; a short count is no failure.
IoResult write_bytes(dos::Handle handle, const void* bytes, uint16_t count);

// ---- The pieces of the rules that the faster ways share ----

// The next load of the buffer, read_pos at its start: data, the end of the
// input, or a failed read (with its DOS code in `error`).
enum class Load : uint8_t { data, end, failed };
Load load_next(TextStream& stream, uint16_t& error);

inline bool is_line_end(uint8_t b) { return b == ascii::LF || b == ascii::CR; }

// Where the line after the line end at `at` (a CR or an LF of the load)
// starts: a CR LF is one line end.
inline uint16_t after_line_end(const TextStream& s, uint16_t at) {
    const uint16_t next = static_cast<uint16_t>(at + 1);
    return s.buffer[at] == ascii::CR && next < s.fill_count && s.buffer[next] == ascii::LF
               ? static_cast<uint16_t>(next + 1)
               : next;
}

// A CR that ends the load ends a line; an LF at the start of the next load
// belongs to it.
inline bool ends_with_cr(const TextStream& s) { return s.fill_count > 0 && s.buffer[s.fill_count - 1] == ascii::CR; }

// The stream moved to `line_start`, the start of the line after a line end
// that ends the line delivered.
inline void pass_lines_to(TextStream& s, uint16_t line_start) {
    s.read_pos = line_start;
    s.line_ended = true;
    s.cr_pending = line_start == s.fill_count && ends_with_cr(s);
}

// The stream moved past the line end at `at`.
inline void pass_line_end(TextStream& s, uint16_t at) { pass_lines_to(s, after_line_end(s, at)); }

// The stream moved past every byte of its load.
inline void pass_load(TextStream& s) {
    s.read_pos = s.fill_count;
    s.cr_pending = ends_with_cr(s);
}

// The line end that write_line puts in place of a lone LF: CR LF until
// set_eol_sequence sets it.
struct EolSequence {
    uint8_t bytes[2];
    uint16_t length;
};
extern EolSequence eol_sequence;

// Whether the n bytes end with an LF that no CR precedes (an LF that is the
// only byte counts as alone): that LF goes out as the line end.
inline bool ends_with_lone_lf(const uint8_t* text, uint16_t n) {
    return n > 0 && text[n - 1] == ascii::LF && (n == 1 || text[n - 2] != ascii::CR);
}
