// Tab expansion and space compression. Columns are bytes from the start of the
// text given, so a line-number prefix in front of the line counts too.
#pragma once

#include <cstdint>

// Copies the text (the `source_length` bytes at `source`, or those before a
// NUL among them; no byte behind them is read) to the destination with every
// TAB expanded to the next stop of `width`, stores a NUL behind, and gives
// the length of what it stored before the NUL in `length`. False when the
// result does not fit in `capacity` - 1 bytes (the destination then holds a
// cut copy of capacity - 1 bytes), or for a width outside 1-16 or a capacity
// below 2 (the destination and `length` are untouched).
bool expand_tabs(const uint8_t* source, uint16_t source_length, uint16_t width, uint8_t* destination,
                 uint16_t capacity, uint16_t& length);

// The same, the text going on behind the `done` bytes already at the start
// of the destination: columns count from the destination's start, and
// `length` and `capacity` take those bytes in.
bool expand_tabs_after(const uint8_t* source, uint16_t source_length, uint16_t width, uint8_t* destination,
                       uint16_t done, uint16_t capacity, uint16_t& length);

// Rewrites the text of `length` bytes before its NUL in place (as
// expand_tabs leaves it: the NUL behind it is read), turning runs of
// spaces that reach a tab stop of `width` into TABs, and gives the new length
// in `length`; runs of `threshold` spaces or fewer stay. With `keep_quoted` 1,
// quoted ranges are left alone. False, and nothing changed, for a width
// outside 1-255, a threshold not below the width or `keep_quoted` above 1.
bool compress_spaces(uint8_t* text, uint16_t& length, uint16_t width, uint16_t threshold, uint16_t keep_quoted);
