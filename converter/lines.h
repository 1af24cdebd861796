// The state of the input being converted and what the steps of one line
// (steps.h) take and give, shared by the plain way (convert.cpp) and the
// classified way (batches.cpp).
#pragma once

#include <cstdint>

#include "../lib/lineio.h"
#include "../lib/messages.h"

inline constexpr uint16_t read_limit = 1538;  // 1537 bytes of a line and a NUL
inline constexpr uint16_t longest_part = read_limit - 1;
inline constexpr uint16_t max_prefix = 45;  // 16 digits and a 29-byte separator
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

// How a line's text ends.
enum class LineEnd : uint8_t {
    line_end,  // a line end follows
    cut,       // the read limit cut it: the line goes on in the next part
    last,      // the input ends without a line end
};

// A line, or a part of a long one, as read: its text without the line end.
struct Line {
    uint8_t* text;
    uint16_t length;
    LineEnd end;
    bool first_part;  // the first part of its line (every short line is)
};

// What the steps must look at in a line; the plain way looks at everything,
// the classified way skips what a line's record says it does not hold.
struct LineLooks {
    bool faults;       // it may hold a NUL or a broken pair
    bool specials;     // it may hold TABs, blanks or control codes that the steps change
    bool case_change;  // its case is changed here (not on the output gathered)
};
inline constexpr LineLooks look_at_everything{true, true, true};

// A converted line: the text to write behind the prefix at the start of
// line_buffer, or an expansion that holds the prefix, or a faulty line to
// be written exactly as it was read. The line end is not in it.
struct Converted {
    enum class Form : uint8_t { behind_prefix, expanded, as_read } form;
    uint8_t* bytes;
    uint16_t length;
};

// The warning for a read that failed, about the line being read, and the end
// of the run with the DOS code.
[[noreturn]] void fail_read(uint16_t code);

// The bytes before the first NUL of the text.
uint16_t string_length(const char* text);

// The line-number prefix at the start of line_buffer; gives its length.
uint16_t build_prefix();
