// The classified way through the lines of an input: each load classified
// into records of lines (records.h), the records converted where they lie in
// the stream's area and gathered into few writes, with the same bytes,
// warnings and line numbers as the plain way, which reads every line with
// read_line and writes it with write_line. Which way an input takes is
// chosen once, here.
#pragma once

#include <cstdint>

#include "../lib/dos/dos.h"
#include "../lib/vectors.h"
#include "lines.h"

// Without vectors the classified way does not pay: measured on a build
// without them, the plain way takes fewer instructions for every job of the
// converter but plain conversion, where the two are level. Such a build (DOS,
// WebAssembly) keeps the plain way alone.
inline constexpr bool classifying_pays = vectors_built;

// Whether the input goes the classified way: not with the reference scan,
// and not when the number separator holds a line-end byte, whose lines the
// plain way writes piece by piece.
bool takes_classified_way();

// Converts the input of `stream` to `output` the classified way; `writes`
// tells how its writes went.
void convert_classified(dos::Handle output, InputWrites& writes);
