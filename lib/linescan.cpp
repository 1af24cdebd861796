#include "linescan.h"

#include "blocks.h"

using namespace ascii;
using namespace blocks;

namespace {

LineScan line_scan = vectors_built ? LineScan::vectors : LineScan::words;

// The bytes that make a line fail the check: a NUL, or a byte in the place of
// a second byte that is not a valid one.
template <Need need>
inline Mask suspects(const Classes& c, Mask& carry) {
    if constexpr (need == Need::ends) {
        return 0;
    } else if constexpr (need == Need::nul) {
        return c.nul;
    } else {
        return c.nul | (second_bytes(c.lead, carry) & c.bad_trail);
    }
}

// The lines of a batch, up to the first that does not lie whole in the load
// or is longer than `max_text`.
template <Need need>
struct BatchScan {
    template <class L>
    [[gnu::always_inline]] static uint16_t run(TextStream& s, uint16_t max_text, LineBatch& batch) {
        const uint16_t fill = s.fill_count;
        uint16_t count = 0;
        uint16_t line_start = s.read_pos;
        bool line_suspect = false;  // a suspect byte in the blocks before, in this line
        Mask carry = 0;
        for (uint16_t base = s.read_pos; base < fill; base += block_bytes) {
            const uint16_t n = fill - base < block_bytes ? fill - base : block_bytes;
            const Classes c = classify<need, L>(s.buffer + base, n);
            Mask suspect = suspects<need>(c, carry);
            if (n < block_bytes) suspect &= bits_below(n);
            for (Mask ends = c.ends; ends != 0; ends &= ends - 1) {
                const unsigned bit = lowest_bit(ends);
                const uint16_t at = base + bit;
                if (at < line_start) continue;  // the LF of a CR LF, taken with its CR
                const uint16_t length = at - line_start;
                if (length > max_text) goto done;
                batch.start[count] = line_start;
                batch.length[count] = length;
                bool line_is_suspect = false;
                if (line_suspect || suspect != 0) {  // seldom: most blocks hold nothing suspect
                    const Mask through_end = all_bits >> (block_bytes - 1 - bit);
                    line_is_suspect = line_suspect || (suspect & through_end) != 0;
                    batch.any_suspect |= line_is_suspect;
                    suspect &= ~through_end;
                    line_suspect = false;
                }
                batch.suspect[count] = line_is_suspect;
                line_start = after_line_end(s, at);
                if (++count == batch_capacity) goto done;
            }
            line_suspect |= suspect != 0;
            if (line_start < base + n && base + n - line_start > max_text) break;  // no line end in reach
        }
    done:
        if (count > 0) pass_lines_to(s, line_start);
        batch.count = count;
        return count;
    }

    static uint16_t portable(TextStream& s, uint16_t max_text, LineBatch& batch) {
        return run<WordLanes>(s, max_text, batch);
    }
};

// Every line that ends in the load, gathered as it is found.
struct PassScan {
    template <class L>
    [[gnu::always_inline]] static uint16_t run(TextStream& s, LineGather& g, uint16_t part, uint32_t& parts) {
        const uint16_t fill = s.fill_count;
        LineAppender appender(g);
        uint16_t lines = 0;
        uint16_t line_start = s.read_pos;
        for (uint16_t base = s.read_pos; base < fill && !g.failed; base += block_bytes) {
            const uint16_t n = fill - base < block_bytes ? fill - base : block_bytes;
            const Classes c = classify<Need::ends, L>(s.buffer + base, n);
            for (Mask ends = c.ends; ends != 0; ends &= ends - 1) {
                const uint16_t at = static_cast<uint16_t>(base + lowest_bit(ends));
                if (at < line_start) continue;  // the LF of a CR LF, taken with its CR
                const uint16_t length = at - line_start;
                if (!appender.append(s.buffer + line_start, length)) break;
                parts += parts_of_line(length, part);
                ++lines;
                line_start = after_line_end(s, at);
            }
        }
        appender.finish();
        if (lines > 0) pass_lines_to(s, line_start);
        return lines;
    }

    static uint16_t portable(TextStream& s, LineGather& g, uint16_t part, uint32_t& parts) {
        return run<WordLanes>(s, g, part, parts);
    }
};

// Whether lines `first` to `end` - 1 of the batch, as they lie with their line
// ends, are already what is written: each line end is the one written, and
// the lines follow each other with nothing between.
bool lines_leave_as_they_lie(const TextStream& s, const LineBatch& batch, uint16_t first, uint16_t end) {
    const uint8_t eol = eol_sequence.bytes[0];
    const uint16_t eol_length = eol_sequence.length;
    for (uint16_t i = first; i < end; ++i) {
        const uint16_t at = static_cast<uint16_t>(batch.start[i] + batch.length[i]);
        if (s.buffer[at] != eol) return false;
        // A CR LF written needs a CR LF read (the LF of a CR that ends the
        // load lies in the next one); a line end of one byte written, one
        // read: the next line starts right behind it.
        if (eol_length == 2 && !(at + 1 < s.fill_count && s.buffer[at + 1] == LF)) return false;
        if (i + 1 < end && batch.start[i + 1] != at + eol_length) return false;
    }
    return true;
}

}  // namespace

void set_line_scan(LineScan scan) {
    if (!vectors_built && (scan == LineScan::vectors || scan == LineScan::base_vectors)) scan = LineScan::words;
    line_scan = scan;
    switch (scan) {
    case LineScan::words: use_vectors(VectorWidth::none); break;
    case LineScan::base_vectors: use_vectors(VectorWidth::base); break;
    default: use_vectors(VectorWidth::wide); break;
    }
}

LineScan line_scan_in_use() { return line_scan; }

uint16_t take_line_batch(TextStream& s, uint16_t size, LineCheck check, LineBatch& batch) {
    batch.count = 0;
    batch.any_suspect = false;
    if (line_scan == LineScan::reference || size < 3 || s.read_pos >= s.fill_count) return 0;
    // The longest text that comes in one part with its LF.
    const uint16_t max_text = size - 2;
    switch (check) {
    case LineCheck::none: return run_with_vectors<BatchScan<Need::ends>>(s, max_text, batch);
    case LineCheck::nul: return run_with_vectors<BatchScan<Need::nul>>(s, max_text, batch);
    default: return run_with_vectors<BatchScan<Need::pairs>>(s, max_text, batch);
    }
}

uint16_t pass_whole_lines(TextStream& s, LineGather& g, uint16_t size, uint32_t& lines) {
    if (line_scan == LineScan::reference || size < 3 || s.read_pos >= s.fill_count || g.failed) return 0;
    const uint16_t part = static_cast<uint16_t>(size - 1);
    return run_with_vectors<PassScan>(s, g, part, lines);
}

bool gather_batch_lines(LineGather& g, const TextStream& s, const LineBatch& batch, uint16_t first, uint16_t end) {
    if (g.failed) return false;
    if (lines_leave_as_they_lie(s, batch, first, end)) {
        const uint16_t from = batch.start[first];
        const uint16_t to = static_cast<uint16_t>(batch.start[end - 1] + batch.length[end - 1] + eol_sequence.length);
        return write_after_gathered(g, s.buffer + from, static_cast<uint16_t>(to - from));
    }
    LineAppender lines(g);
    for (uint16_t i = first; i < end; ++i) {
        if (!lines.append(s.buffer + batch.start[i], batch.length[i])) return false;
    }
    lines.finish();
    return true;
}
