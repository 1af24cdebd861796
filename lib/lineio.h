// Buffered line input over a DOS handle, and the line and string writers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

inline constexpr uint16_t stream_buffer_size = 20480;
// Bytes behind the buffer that a copy copy_slack bytes at a time may read
// past the end of a load; they are never delivered.
inline constexpr uint16_t copy_slack = 64;

struct TextStream {
    dos::Handle handle;
    uint16_t read_pos;    // next byte of `buffer` to deliver
    uint16_t fill_count;  // valid bytes in `buffer`
    bool at_end;          // no further read is made
    bool line_ended;      // the last line delivered ends with the LF of a line end
    bool cr_pending;      // the last load ended with a CR that ended a line
    bool mark_held;       // the last load ended with 0x1A, held back until the
                          // next read shows whether it was the last byte of the input
    uint16_t buffer_size;
    uint8_t buffer[stream_buffer_size + copy_slack];
};

// A count of bytes, or a failure. `error` is the DOS code of a failed call
// (0 for a failure that DOS did not report, such as a too small destination).
struct [[nodiscard]] IoResult {
    bool ok;
    uint16_t count;
    uint16_t error;
};

void init_stream(TextStream& stream, dos::Handle handle);

// The next line, its line end folded into one LF, NUL-terminated. At most
// size - 1 bytes; count 0 at the end of the input.
IoResult read_line(TextStream& stream, uint8_t* destination, uint16_t size);

// Exactly what read_line would deliver, without storing it: the count, and
// `line_ended`, for a destination of `size` bytes.
IoResult skip_line(TextStream& stream, uint16_t size);

// Bytes looked at a block at a time: one bit per byte, bit i for the i-th.
using ByteMask = size_t;
inline constexpr uint16_t mask_bytes = sizeof(ByteMask) * 8;

// The second bytes of Shift-JIS pairs in a block, from its lead-class bytes
// (is_sjis_lead). A pair starts at a lead byte that is not itself a second
// byte, so a run of lead-class bytes pairs up from its start, and the byte
// after an odd run is a second byte too. `carry` says whether the block's
// first byte is one, and gives the same for the next block. The subtraction
// finds every run's parity at once: its borrow runs through each run of
// unpaired lead bytes.
inline ByteMask second_bytes(ByteMask lead, ByteMask& carry) {
    constexpr ByteMask odd = static_cast<ByteMask>(-1) / 3 << 1;
    const ByteMask unpaired = lead & ~carry;
    const ByteMask code = (((unpaired << 1) | odd) - unpaired) ^ odd;
    const ByteMask second = code ^ (lead | carry);
    carry = (code & lead) >> (mask_bytes - 1);
    return second;
}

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
// as each is whole in the load and ends with a line end within size - 1
// bytes. Gives the number taken (the stream moves past them), 0 when the
// next line must come from read_line: it crosses the load, is too long, is
// the last one without a line end, or nothing is loaded.
uint16_t take_line_batch(TextStream& stream, uint16_t size, LineCheck check, LineBatch& batch);

// The number of lines read_line would deliver with a destination of `size`
// bytes, up to the end of the input, without a call per line.
struct [[nodiscard]] CountResult {
    bool ok;
    uint32_t lines;
    uint16_t error;  // the DOS code of a failed read
};
CountResult count_lines(TextStream& stream, uint16_t size);

// How take_line_batch and count_lines look at the bytes: `reference` takes
// no batch and counts with skip_line, `words` classifies bytes with portable
// code, `vectors` with the host's vector instructions where there are any
// (for counting, the widest the processor has), `base_vectors` with those
// that every processor of the host's kind has. The tests compare them; a
// program keeps the fastest, the default.
enum class LineScan : uint8_t { reference, words, vectors, base_vectors };
void set_line_scan(LineScan scan);

// Whether the scans (and the filters) use the widest vectors the processor
// has beyond those every processor of the host's kind has: `vectors` is
// chosen and the processor has them.
bool wide_vectors_chosen();

void set_eol_sequence(uint8_t first, uint8_t second);

// Writes the text up to and including its first LF within `limit` bytes, the
// LF written as the line end unless a CR stands before it; with no LF, exactly
// `limit` bytes. The count is the text bytes DOS took, plus 1 for a line end.
IoResult write_line(dos::Handle handle, const uint8_t* text, uint16_t limit);

// Writes all `length` bytes of the text, each LF in it as the line end, through
// write_line. The count is below `length` when DOS took fewer bytes.
IoResult write_text(dos::Handle handle, const uint8_t* text, uint16_t length);

// Lines gathered in a scratch area and written with one write per
// scratch-full instead of one or two per line: the same bytes as write_line
// writes for each. The area needs room for the longest line gathered and
// copy_slack + 2 bytes more (at least min_gather_scratch bytes); every text
// gathered must be followed by copy_slack readable bytes, which are not
// written.
inline constexpr uint16_t min_gather_scratch = 2048;

struct LineGather {
    dos::Handle handle;
    uint8_t* scratch;
    uint16_t size;
    uint16_t used;
    bool failed;    // a write failed; nothing is gathered or written after it
    bool complete;  // every byte written went out
};

void start_gather(LineGather& gather, dos::Handle handle, uint8_t* scratch, uint16_t size);

// The text and the line end behind it.
void gather_line(LineGather& gather, const uint8_t* text, uint16_t length);

// The bytes of the text as they are, no line end.
void gather_text(LineGather& gather, const uint8_t* text, uint16_t length);

// A text that holds no LF but perhaps as its last byte, as write_whole_line
// writes it.
void gather_whole_line(LineGather& gather, const uint8_t* text, uint16_t length);

// Room for `size` bytes and a line end behind what is gathered, written
// out first when needed: where a caller may compose a line in place, to be
// taken with gather_composed_line. nullptr when a write failed, or `size`
// leaves no room for copy_slack bytes in the scratch area.
uint8_t* gather_room(LineGather& gather, uint16_t size);

// The `length` bytes composed at gather_room, and the line end behind them.
void gather_composed_line(LineGather& gather, uint16_t length);

// Writes what is gathered; false when a write failed, now or before.
bool flush_gather(LineGather& gather);

// Every line that ends in the current load, whatever its length, gathered
// as its text and the line end, for callers that change nothing but line
// ends: the bytes that write_line writes for the parts read_line delivers
// with a destination of `size` bytes. Gives the number of lines taken (the
// stream moves past them), 0 when the next line must come from read_line:
// it crosses the load, is the last one without a line end, or nothing is
// loaded. `lines` goes up by the number of parts read_line would deliver.
uint16_t pass_whole_lines(TextStream& stream, LineGather& gather, uint16_t size, uint32_t& lines);

// Writes lines `first` to `end` - 1 of a batch taken from the stream, each
// its text and then the line end, gathered; false when a write failed.
bool gather_batch_lines(LineGather& gather, const TextStream& stream, const LineBatch& batch, uint16_t first,
                        uint16_t end);

// write_text for a text that holds no LF but perhaps as its last byte, as a
// line does: one line, without looking for the LF.
IoResult write_whole_line(dos::Handle handle, const uint8_t* text, uint16_t length);

IoResult write_string(dos::Handle handle, const char* text);
IoResult write_string_crlf(dos::Handle handle, const char* text);
IoResult write_char(dos::Handle handle, uint16_t code);

// One write of `count` bytes; a short count is no failure.
IoResult write_bytes(dos::Handle handle, const void* bytes, uint16_t count);
