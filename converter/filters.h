// The line filters. Each takes a line's text without its line end and the
// text's length, `ended` saying whether a line end follows it, and never
// reads or writes behind the text. With `dbcs` a Shift-JIS lead byte and the
// byte after it are one unit.
#pragma once

#include <cstdint>

enum class LineFault : uint8_t {
    none = 0,
    nul_byte = 1,
    bad_second_byte = 2,
};

// The first fault among the `length` bytes; the text is not changed. A lead
// byte that ends the text is broken, whether a line end follows or not.
LineFault validate_line(const uint8_t* text, uint16_t length, bool dbcs);

// Removes control codes (but TAB, LF, FF, CR, BEL, ESC) and broken double-byte
// characters from the `length` bytes; gives the new length. A lead byte that
// ends the text goes when a line end follows it and stays otherwise.
uint16_t strip_control_codes(uint8_t* text, uint16_t length, bool ended, bool dbcs);

// These three end the text at its first NUL, if it has one; the cores
// behind them, named below, take a text known to hold none.

// The text with `count` bytes deleted at its start (a character that
// straddles the count goes whole; a lead byte before the end goes too).
struct Deleted {
    uint8_t* text;
    uint16_t length;
};
Deleted delete_leading_bytes(uint8_t* text, uint16_t length, uint16_t count, bool dbcs);
Deleted delete_leading(uint8_t* text, uint16_t length, uint16_t count, bool dbcs);

// Changes the case of the ASCII letters that are no second byte; gives the
// length. The core is change_case_of_lines.
uint16_t change_case(uint8_t* text, uint16_t length, bool to_upper, bool dbcs);

// Removes blanks and control codes at the end; a form feed among them stays
// (with `dbcs` on: the first, and the last after it, of the form feeds and
// line ends there, the line end that follows when `ended` counted among
// them and put back by the writer). Gives the new length.
uint16_t trim_line_end(uint8_t* text, uint16_t length, bool ended, bool dbcs);
uint16_t trim_end(uint8_t* text, uint16_t length, bool ended, bool dbcs);

// change_case over `length` bytes of whole lines, each with its line end (LF,
// CR or CR LF) and no NUL among them, as they are gathered for output: the
// same letters change as when each line is changed on its own, since no
// line-end byte is a lead byte, so that pairs start afresh behind every line
// end.
void change_case_of_lines(uint8_t* text, uint16_t length, bool to_upper, bool dbcs);
