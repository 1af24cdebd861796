// The steps of one line, in their order, written once for both ways through
// the lines: inlined where each way calls them, so that the classified way,
// which knows what a line does not hold, skips what cannot change it.
#pragma once

#include "filters.h"
#include "lines.h"
#include "settings.h"

// Checks the `length` bytes of a line's text and warns about its fault;
// true when it has one.
bool warn_if_invalid(const uint8_t* text, uint16_t length);

// Tab expansion (and compression) of the prefix at the start of line_buffer
// and the text behind it into `to`: false when the line does not fit in
// expand_size bytes with its line end, and goes as it is.
bool expand_line(uint16_t prefix, const uint8_t* text, uint16_t length, bool ended, uint8_t* to, uint16_t& expanded);

// The steps of one line behind a prefix of `prefix` bytes, in place: cleaned
// or checked (a fault warned about), leading bytes deleted, case changed,
// end trimmed, and its tabs (prefix and all) expanded into `expansion`,
// which has room for expand_size bytes. A line that `looks` says holds no
// fault holds no NUL either: the steps take it whole.
[[gnu::always_inline]] inline Converted convert_line(uint16_t prefix, const Line& line, const LineLooks& looks,
                                                      uint8_t* expansion) {
    const bool dbcs = settings.dbcs_aware;
    const bool ended = line.end == LineEnd::line_end;
    uint8_t* text = line.text;
    uint16_t length = line.length;
    if (settings.strip_controls) {
        if (looks.faults || looks.specials) length = strip_control_codes(text, length, ended, dbcs);
    } else if (settings.validate_lines && looks.faults && warn_if_invalid(text, length)) {
        if (!settings.numbering) return {Converted::Form::as_read, text, length};
        length = strip_control_codes(text, length, ended, dbcs);
    }
    // The start of a line is in its first part only; a part cut by the read
    // limit has no end to trim: its line goes on.
    if (settings.delete_leading > 0 && line.first_part) {
        const Deleted d = looks.faults ? delete_leading_bytes(text, length, settings.delete_leading, dbcs)
                                       : delete_leading(text, length, settings.delete_leading, dbcs);
        text = d.text;
        length = d.length;
    }
    if (settings.case_mode != CaseMode::unchanged && looks.case_change) {
        const bool to_upper = settings.case_mode == CaseMode::to_upper;
        if (looks.faults) {
            length = change_case(text, length, to_upper, dbcs);
        } else {
            change_case_of_lines(text, length, to_upper, dbcs);
        }
    }
    if (settings.trim_trailing && line.end != LineEnd::cut) {
        length = looks.faults ? trim_line_end(text, length, ended, dbcs) : trim_end(text, length, ended, dbcs);
    }
    uint16_t expanded = 0;
    // A line whose expansion does not fit is written as it is.
    if (settings.expand_width > 0 && looks.specials && expand_line(prefix, text, length, ended, expansion, expanded)) {
        return {Converted::Form::expanded, expansion, expanded};
    }
    return {Converted::Form::behind_prefix, text, length};
}
