// The faster ways through the lines of a load: the same lines, and parts of
// long lines, as read_line delivers (lineio.h), found a block of bytes at a
// time with the lanes of vectors.h, for callers that need no copy of each
// line: batches of lines as they lie in the buffer, whole inputs gathered as
// they are, and counting without looking at each line.
#pragma once

#include <cstdint>

#include "blocks.h"
#include "gather.h"
#include "lineio.h"

// How the scans look at the bytes: `reference` takes no batch and counts
// with skip_line (the line-by-line reader alone), `words` with portable code,
// `vectors` with the widest vectors the processor has, `base_vectors` with
// those that every processor of the host's kind has, `wide_vectors` with
// AVX2 at most. The tests compare them; a program keeps the default: vectors,
// or words where the host has none.
enum class LineScan : uint8_t { reference, words, vectors, base_vectors, wide_vectors };
void set_line_scan(LineScan scan);
LineScan line_scan_in_use();

// The lines of a load as they lie in a stream's buffer, for callers that
// write a line's bytes straight from there: what read_line would deliver
// with a destination of `size` bytes, each entry one line with its line end
// behind it (LF, CR or CR LF), one part of a long line, or a run of empty
// lines.
inline constexpr uint16_t batch_capacity = 128;

enum LineKind : uint8_t {
    line_ended = 1,    // a line end follows the text; else a part of a long line, cut as read_line cuts it
    line_suspect = 2,  // the text holds a NUL or a broken pair, as `marks` asked
    line_special = 4,  // the text holds one of the special bytes of `marks`
    line_rough = 8,    // a part of a long line with NUL or lead bytes: looked at alone, by the caller
    empty_lines = 16,  // `length` lines with nothing but their line end
};

struct LineBatch {
    uint16_t count;
    uint16_t start[batch_capacity];   // position of the text in the buffer
    uint16_t length[batch_capacity];  // bytes of text (of an empty_lines entry: lines)
    uint8_t kind[batch_capacity];     // LineKind bits
};

// The next entries of the current load, up to batch_capacity, as long as
// each lies whole in the load. Gives the number taken (the stream moves past
// them), 0 when the next line must come from read_line: it (or the part of
// it to come) crosses the load, is the last one without a line end, or
// nothing is loaded; always 0 with the `reference` scan. With `marks.pairs`
// the bytes of broken pairs are marked, with `marks.nul` NUL bytes; every
// line with such a byte is suspect, and every part of a long line with one,
// or with a lead byte when `leads_matter`, is rough.
uint16_t take_line_batch(TextStream& stream, uint16_t size, const blocks::Marks& marks, bool leads_matter,
                         LineBatch& batch);

// Every line of the input from where the stream stands, each line end
// gathered as the line end written: the bytes that write_line writes for the
// parts read_line delivers with a destination of `size` bytes, written where
// the line-by-line way writes them (before a read, all but the part read_line
// would still hold). `parts` goes up by the number of parts read_line
// delivers; after a failed read it counts the one being read as well.
struct [[nodiscard]] PassResult {
    bool ok;         // false: a read failed
    uint16_t error;  // its DOS code
};
PassResult pass_input(TextStream& stream, LineGather& gather, uint16_t size, uint32_t& parts);

// The lines and parts of the current load that pass_input would gather, as
// long as the check of `check` (NUL bytes, and broken pairs with
// `check.pairs`) finds nothing in them, and no part of a long line holds a
// NUL or a lead byte: those must be looked at closer. Gives the parts taken
// (the stream moves past them), 0 when the next line must come from a batch
// or read_line: it is one of those, or it (or the part of it to come)
// crosses the load.
uint32_t pass_lines(TextStream& stream, LineGather& gather, uint16_t size, const blocks::Marks& check);

// The number of lines read_line would deliver with a destination of `size`
// bytes, up to the end of the input, without a call per line.
struct [[nodiscard]] CountResult {
    bool ok;
    uint32_t lines;
    uint16_t error;  // the DOS code of a failed read
};
CountResult count_lines(TextStream& stream, uint16_t size);
