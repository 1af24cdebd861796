// The faster ways through the lines of a load: the same lines as read_line
// delivers (lineio.h), found a block of bytes at a time with the lanes of
// vectors.h, for callers that need no copy of each line: batches of whole
// lines as they lie in the buffer, whole loads gathered as they are, and
// counting without looking at each line.
#pragma once

#include <cstdint>

#include "gather.h"
#include "lineio.h"

// How the scans look at the bytes: `reference` takes no batch and counts
// with skip_line (the line-by-line reader alone), `words` with portable code,
// `vectors` with the widest vectors the processor has, `base_vectors` with
// those that every processor of the host's kind has. The tests compare them;
// a program keeps the default: vectors, or words where the host has none.
enum class LineScan : uint8_t { reference, words, vectors, base_vectors };
void set_line_scan(LineScan scan);
LineScan line_scan_in_use();

// Complete lines as they lie in a stream's buffer, for callers that write a
// line's bytes straight from there. Each line's text is followed in the
// buffer by its line end (LF, CR or CR LF).
inline constexpr uint16_t batch_capacity = 128;

struct LineBatch {
    uint16_t count;
    uint16_t start[batch_capacity];   // position of the line's text in the buffer
    uint16_t length[batch_capacity];  // bytes of text, the line end not included
    bool suspect[batch_capacity];     // the line may hold what `check` looks for
    bool any_suspect;                 // some line of the batch is suspect
};

// What take_line_batch marks as suspect: nothing, lines with a NUL byte, or
// lines with a NUL byte or a Shift-JIS lead byte not followed by a valid
// second byte. Every line that has such a fault is marked.
enum class LineCheck : uint8_t { none, nul, nul_and_pairs };

// The next lines of the current load, up to batch_capacity, exactly as
// read_line with a destination of `size` bytes would deliver them, as long
// as each is whole in the load and comes in one part. Gives the number taken
// (the stream moves past them), 0 when the next line must come from
// read_line: it crosses the load, is too long, is the last one without a
// line end, or nothing is loaded; always 0 with the `reference` scan.
uint16_t take_line_batch(TextStream& stream, uint16_t size, LineCheck check, LineBatch& batch);

// Writes lines `first` to `end` - 1 of a batch taken from the stream, each
// its text and then the line end, gathered; false when a write failed.
bool gather_batch_lines(LineGather& gather, const TextStream& stream, const LineBatch& batch, uint16_t first,
                        uint16_t end);

// Every line that ends in the current load, whatever its length, gathered
// as its text and the line end, for callers that change nothing but line
// ends: the bytes that write_line writes for the parts read_line delivers
// with a destination of `size` bytes. Gives the number of lines taken (the
// stream moves past them), 0 when the next line must come from read_line:
// it crosses the load, is the last one without a line end, or nothing is
// loaded. `lines` goes up by the number of parts read_line would deliver.
uint16_t pass_whole_lines(TextStream& stream, LineGather& gather, uint16_t size, uint32_t& lines);

// The number of lines read_line would deliver with a destination of `size`
// bytes, up to the end of the input, without a call per line.
struct [[nodiscard]] CountResult {
    bool ok;
    uint32_t lines;
    uint16_t error;  // the DOS code of a failed read
};
CountResult count_lines(TextStream& stream, uint16_t size);
