// The ways the lines of an input go through the converter. The plain way
// takes every line alone: read_line, the filters, the line writer. The
// other ways take the lines that lie whole in the current load in batches
// and gather them into few writes, with the same bytes, warnings and line
// numbers; a line they cannot take (the first of a load, one that crosses
// loads, a part of a long line, a last line without a line end) goes the
// plain way. Which way is chosen once per input, from the settings.
#pragma once

#include <cstdint>

#include "../lib/dos/dos.h"
#include "../lib/vectors.h"
#include "lines.h"

enum class LineWay : uint8_t {
    one_at_a_time,        // the plain way, every line
    whole_loads,          // nothing but line ends change and nothing is checked: lines as they lie, long ones too
    checked_as_they_lie,  // nothing but line ends change: sound lines as they lie, faulty ones warned first
    changed_in_place,     // case, trimming, tabs or a prefix: sound lines changed where they lie
    filtered,             // lines copied out of the load and through the filters, one by one
};

// Without vectors, batches do not pay: measured on a build without them, the
// plain way takes fewer instructions for every job of the converter but plain
// conversion, where the two are level (and no faster in time). Such a build
// (DOS) keeps the plain way alone.
inline constexpr bool batches_pay = vectors_built;

// The way the settings allow.
LineWay line_way();

// Before the first batch of an input that goes to `output`.
void start_batches(dos::Handle output);

// The lines that `way` takes from the current load, converted and written;
// 0 when the next line must go the plain way.
uint16_t take_lines(LineWay way, InputWrites& writes);
