// Buffered line input over a DOS handle, and the line and string writers.
#pragma once

#include <cstdint>

#include "dos/dos.h"

inline constexpr uint16_t stream_buffer_size = 20480;

struct TextStream {
    dos::Handle handle;
    uint16_t read_pos;    // next byte of `buffer` to deliver
    uint16_t fill_count;  // valid bytes in `buffer`
    bool at_end;          // no further read is made
    bool line_ended;      // the last line delivered ends with the LF of a line end
    bool cr_pending;      // the last load ended with a CR that ended a line
    bool mark_held;       // the last load ended with 0x1A, held back until the
                          // next read shows whether it was the last byte of the input
    uint16_t buffer_size;
    uint8_t buffer[stream_buffer_size];
};

// A count of bytes, or a failure. `error` is the DOS code of a failed call
// (0 for a failure that DOS did not report, such as a too small destination).
struct [[nodiscard]] IoResult {
    bool ok;
    uint16_t count;
    uint16_t error;
};

void init_stream(TextStream& stream, dos::Handle handle);

// The next line, its line end folded into one LF, NUL-terminated. At most
// size - 1 bytes; count 0 at the end of the input.
IoResult read_line(TextStream& stream, uint8_t* destination, uint16_t size);

// Exactly what read_line would deliver, without storing it: the count, and
// `line_ended`, for a destination of `size` bytes.
IoResult skip_line(TextStream& stream, uint16_t size);

void set_eol_sequence(uint8_t first, uint8_t second);

// Writes the text up to and including its first LF within `limit` bytes, the
// LF written as the line end unless a CR stands before it; with no LF, exactly
// `limit` bytes. The count is the text bytes DOS took, plus 1 for a line end.
IoResult write_line(dos::Handle handle, const uint8_t* text, uint16_t limit);

// Writes all `length` bytes of the text, each LF in it as the line end, through
// write_line. The count is below `length` when DOS took fewer bytes.
IoResult write_text(dos::Handle handle, const uint8_t* text, uint16_t length);

IoResult write_string(dos::Handle handle, const char* text);
IoResult write_string_crlf(dos::Handle handle, const char* text);
IoResult write_char(dos::Handle handle, uint16_t code);

// One write of `count` bytes; a short count is no failure.
IoResult write_bytes(dos::Handle handle, const void* bytes, uint16_t count);
