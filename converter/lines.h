// The state of the input being converted and the steps of one line, shared
// by the line loop (convert.cpp) and the batch ways (batches.cpp).
#pragma once

#include <cstdint>

#include "../lib/lineio.h"
#include "../lib/messages.h"

inline constexpr uint16_t read_limit = 1538;  // 1537 bytes of a line and a NUL
inline constexpr uint16_t max_prefix = 45;    // 16 digits and a 29-byte separator
inline constexpr uint16_t expand_size = 6152;

// The composed line: the line-number prefix, then the line as read. The
// gathering of lines reads a little behind their texts (copy_slack).
extern uint8_t line_buffer[max_prefix + read_limit + copy_slack];
extern TextStream stream;
extern uint32_t line_number;  // of the line being converted

// What the writes of an input came to: one failed (the input ends there),
// and whether every byte went out.
struct InputWrites {
    bool failed;
    bool complete;
};

struct Text {
    const uint8_t* bytes;
    uint16_t length;
};

// The bytes before the first NUL of the text.
uint16_t string_length(const char* text);

// The line-number prefix at the start of line_buffer; gives its length.
uint16_t build_prefix();

// Checks the `length` bytes of a line and warns about its fault; true when
// it has one.
bool warn_if_invalid(const uint8_t* line, uint16_t length);

// The line that stands in line_buffer behind a prefix of `prefix` bytes,
// `length` bytes with its LF, cleaned or checked, filtered and with its tabs
// converted: the text to write (a faulty line as it was read, when it is to
// be written so). `may_be_faulty` is false for a line that the reader's scan
// found free of what the check looks for.
Text convert_line(uint16_t prefix, uint16_t length, bool may_be_faulty);

// Tab expansion (and compression) of a composed line of `length` bytes at
// `text` into `to`, which has room for `capacity` bytes and a NUL: false,
// when it does not fit, and the line goes as it is.
bool convert_tabs_into(const uint8_t* text, uint16_t length, uint8_t* to, uint16_t capacity, uint16_t& converted);
