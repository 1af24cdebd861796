// The classified way through the lines of an input: each load classified a
// block at a time (blocks.h), and its lines handed out as records, the
// same lines and parts of long lines as read_line delivers (lineio.h), with
// what each holds; or only counted. A part that the load does not hold whole
// is carried in front of the next load, so that every record lies whole in
// the stream's area and no line is read any other way.
#pragma once

#include <cstdint>

#include "blocks.h"
#include "lineio.h"

// How the lines are looked at: `reference` reads every line with read_line
// (the plain way; the converter then takes no record), `words` classifies
// with portable code, `vectors` with the widest vectors the processor has,
// `base_vectors` with those that every processor of the host's kind has,
// `wide_vectors` with AVX2 at most. The tests compare them; a program keeps
// the default: vectors, or words where the host has none.
enum class LineScan : uint8_t { reference, words, vectors, base_vectors, wide_vectors };
void set_line_scan(LineScan scan);
LineScan line_scan_in_use();

inline constexpr uint16_t record_capacity = 128;

// How a record's text ends and what it holds. A record that neither ends
// its line nor is cut is the input's last line, without a line end.
enum RecordKind : uint8_t {
    ends_line = 1,    // a line end follows the text (LF, CR or CR LF; not part of the text)
    cut_here = 2,     // a part cut by the read limit: the line goes on
    later_part = 4,   // not the first part of its line
    empty_run = 8,    // `length` lines of nothing but a line end
    suspect = 16,     // it holds a NUL or a broken pair, as the marks asked
    special = 32,     // it holds one of the special bytes of the marks
};

struct LineRecords {
    uint16_t count;
    bool load_done;  // the scan reached the end of the load: what is left is the part in progress
    uint16_t start[record_capacity];   // position of the text in the stream's area
    uint16_t length[record_capacity];  // bytes of text (of an empty_run: lines)
    uint8_t kind[record_capacity];     // RecordKind bits
};

// The next records of the current load, up to record_capacity, for parts of
// `part` bytes at most (read_line's size - 1), cut as read_line cuts them
// (with the stream's pairs_whole). With `marks.nul` a NUL makes its record
// suspect, with `marks.pairs` a broken pair does (a lead byte and a byte
// that cannot follow it, a line end included); a record holding a special
// byte of the marks is special. The input's last line without a line end is
// always suspect and special: the caller looks at it closer. scan_load
// (record_scan.h) hands the same records to a sink of the caller's as it
// finds them.
void scan_records(TextStream& stream, uint16_t part, const blocks::Marks& marks, LineRecords& records);

// The next load, read behind what is left of the current one (the part in
// progress, carried in front of it): data to scan; the end of the input,
// with the last line (when it had no line end) as the one record; or a
// failed read (its DOS code in `error`), the part in progress lost, as
// read_line loses what it stored.
Load next_load(TextStream& stream, LineRecords& records, uint16_t& error);

// The number of lines of the input from where the stream stands: one per
// line end, and one for a last line without one. With the `reference` scan
// read_line counts them, into the `size` bytes at `destination`.
struct [[nodiscard]] CountResult {
    bool ok;
    uint32_t lines;
    uint16_t error;  // the DOS code of a failed read
};
CountResult count_lines(TextStream& stream, uint8_t* destination, uint16_t size);
