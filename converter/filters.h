// The line filters. With `dbcs` a Shift-JIS lead byte and the byte after it
// are one unit. The line ends with its LF (when it had a line end) and a NUL.
#pragma once

#include <cstdint>

enum class LineFault : uint8_t {
    none = 0,
    nul_byte = 1,
    bad_second_byte = 2,
};

// The first fault among the `length` bytes; the line is not changed.
LineFault validate_line(const uint8_t* line, uint16_t length, bool dbcs);

// Removes control codes (but TAB, LF, FF, CR, BEL, ESC) and broken double-byte
// characters from the `length` bytes; gives the new length.
uint16_t strip_control_codes(uint8_t* line, uint16_t length, bool dbcs);

// These three take a text of `length` bytes with a NUL behind them, stop at
// its first NUL, and give the new length (the NUL stays behind the text).
uint16_t delete_leading_bytes(uint8_t* line, uint16_t length, uint16_t count, bool dbcs);
uint16_t change_case(uint8_t* line, uint16_t length, bool to_upper, bool dbcs);
uint16_t trim_line_end(uint8_t* line, uint16_t length, bool dbcs);

// trim_line_end for the text of a line that had a line end, without it and
// with no NUL among its `length` bytes: the bytes it keeps, and whether a
// form feed stays behind them (before the line end).
struct TrimmedText {
    uint16_t length;
    bool form_feed;
};
TrimmedText trim_text(const uint8_t* text, uint16_t length, bool dbcs);

// change_case over `length` bytes of whole lines, each with its line end (LF,
// CR or CR LF) and no NUL among them, as they lie in the input: the same
// letters change as when each line is changed on its own, since no line-end
// byte is a lead byte, so that pairs start afresh behind every line end.
void change_case_of_lines(uint8_t* text, uint16_t length, bool to_upper, bool dbcs);
