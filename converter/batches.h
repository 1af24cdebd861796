// The ways the lines of an input go through the converter. The plain way
// takes every line alone: read_line, the filters, the line writer. The
// other ways take the lines, and the parts of long lines, that lie whole in
// the current load, and gather them into few writes, with the same bytes,
// warnings and line numbers; a line or part they cannot take (one that
// crosses loads, a last line without a line end) is read the plain way and
// gathered with them. Which way is chosen once per input, from the settings.
#pragma once

#include <cstdint>

#include "../lib/dos/dos.h"
#include "../lib/vectors.h"
#include "lines.h"

enum class LineWay : uint8_t {
    one_at_a_time,  // the plain way, every line
    whole_input,    // nothing but line ends change and nothing is checked: the input as it is, line ends written anew
    in_batches,     // lines as they lie, changed there; a line that must be looked at closer through the filters
    filtered,       // every line copied out of the load and through the filters, one by one
};

// Without vectors, batches do not pay: measured on a build without them, the
// plain way takes fewer instructions for every job of the converter but plain
// conversion, where the two are level (and no faster in time). Such a build
// (DOS) keeps the plain way alone.
inline constexpr bool batches_pay = vectors_built;

// The way the settings allow.
LineWay line_way();

// Converts the input of `stream` to `output` the way given (not the plain
// one); `writes` tells how its writes went.
void convert_in_batches(LineWay way, dos::Handle output, InputWrites& writes);
