// Tab expansion and space compression. Columns are bytes from the start of the
// text given, so a line-number prefix in front of the line counts too.
#pragma once

#include <cstdint>

// Copies the text to the destination with every TAB expanded to the next stop
// of `width`. False when the result does not fit in `capacity` - 1 bytes (the
// destination then holds a cut copy), or for a width outside 1-16 or a
// capacity below 2 (the destination is untouched).
bool expand_tabs(const uint8_t* source, uint16_t width, uint8_t* destination, uint16_t capacity);

// Rewrites the text in place, turning runs of spaces that reach a tab stop of
// `width` into TABs; runs of `threshold` spaces or fewer stay. With
// `keep_quoted` 1, quoted ranges are left alone.
bool compress_spaces(uint8_t* text, uint16_t width, uint16_t threshold, uint16_t keep_quoted);
