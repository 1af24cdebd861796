#include "lineio.h"

#include <cstring>

#include "vectors.h"

using namespace ascii;

EolSequence eol_sequence = {{CR, LF}, 2};

void init_stream(TextStream& stream, dos::Handle handle, bool pairs_whole) {
    stream.handle = handle;
    stream.read_pos = 0;
    stream.fill_count = 0;
    stream.at_end = false;
    stream.line_ended = false;
    stream.cr_pending = false;
    stream.mark_held = false;
    stream.pairs_whole = pairs_whole;
    stream.line_cut = false;
    stream.carried = 0;
    stream.buffer_size = stream_buffer_size;
    stream.buffer = stream.area + carry_room;
}

// A 0x1A that ends a load is held back: it is dropped only when the next read
// shows that the input ends there, and otherwise goes in front of the new data.
Load load_next(TextStream& s, uint16_t& error) {
    s.read_pos = 0;
    s.fill_count = 0;
    while (!s.at_end) {
        uint16_t start = 0;
        if (s.mark_held) {
            s.buffer[0] = EOF_MARK;
            start = 1;
        }
        dos::Result r = dos::read_file(s.handle, s.buffer + start, s.buffer_size - start);
        if (!r.ok) {
            s.at_end = true;
            s.cr_pending = false;
            s.mark_held = false;
            error = r.value;
            return Load::failed;
        }
        if (r.value == 0) {
            s.at_end = true;
            s.mark_held = false;
            return Load::end;
        }
        uint16_t n = start + r.value;
        s.mark_held = s.buffer[n - 1] == EOF_MARK;
        if (s.mark_held) --n;
        if (n == 0) continue;  // the load held nothing but the mark
        // The LF of a CR LF whose CR ended the last load.
        if (start == 0 && s.cr_pending && s.buffer[0] == LF) s.read_pos = 1;
        s.cr_pending = false;
        s.fill_count = n;
        return Load::data;
    }
    return Load::end;
}

namespace {

// Position of the first CR or LF among the n bytes at p, or n: a word at a
// time, since lines are short and calling memchr twice per line costs more.
uint16_t find_line_end(const uint8_t* p, uint16_t n) {
    using W = WordLanes;
    uint16_t i = 0;
    for (; i + W::size <= n; i += W::size) {
        const W::V v = W::load(p + i);
        const W::V ends = W::either(W::equal(v, LF), W::equal(v, CR));
        if (W::any(ends)) return static_cast<uint16_t>(i + lowest_bit(ends) / 8);  // little-endian lanes
    }
    while (i < n && !is_line_end(p[i])) ++i;
    return i;
}

}  // namespace

IoResult read_line(TextStream& s, uint8_t* destination, uint16_t size) {
    destination[0] = 0;
    s.line_ended = false;
    s.line_cut = false;
    if (size < 3) {
        s.at_end = true;
        s.cr_pending = false;
        return {false, 0, 0};
    }
    // The rest of a line that does not fit comes with the next call.
    const uint16_t room = size - 1;
    uint16_t count = 0;
    while (count < room) {
        if (s.read_pos >= s.fill_count) {
            uint16_t error = 0;
            const Load outcome = load_next(s, error);
            if (outcome == Load::failed) {
                destination[0] = 0;
                return {false, 0, error};
            }
            if (outcome == Load::end) break;
            continue;
        }
        const uint8_t* p = s.buffer + s.read_pos;
        uint16_t n = s.fill_count - s.read_pos;
        if (n > room - count) n = room - count;
        const uint16_t k = find_line_end(p, n);
        memcpy(destination + count, p, k);
        count += k;
        s.read_pos += k;
        if (k > 0) s.cr_pending = false;
        if (k == n) continue;
        // A line end, delivered as one LF.
        pass_line_end(s, s.read_pos);
        destination[count++] = LF;
        break;
    }
    if (count == room && !s.line_ended) {
        // Cut at the read limit. The last byte stored came from this load,
        // so a lead byte that must begin the next part is given back to it.
        s.line_cut = true;
        const uint16_t kept = cut_part(destination, room, s.pairs_whole);
        s.read_pos -= room - kept;
        count = kept;
    }
    destination[count] = 0;
    return {true, count, 0};
}

void set_eol_sequence(uint8_t first, uint8_t second) {
    eol_sequence.bytes[0] = first;
    eol_sequence.bytes[1] = second;
    eol_sequence.length = second != 0 ? 2 : 1;
}

IoResult write_bytes(dos::Handle handle, const void* bytes, uint16_t count) {
    dos::Result r = dos::write_file(handle, bytes, count);
    if (!r.ok) return {false, 0, r.value};
    return {true, r.value, 0};
}

namespace {

// Writes n bytes of text, a final lone LF as the line end.
IoResult write_piece(dos::Handle handle, const uint8_t* text, uint16_t n) {
    if (!ends_with_lone_lf(text, n)) return write_bytes(handle, text, n);
    uint16_t written = 0;
    if (n - 1 > 0) {
        IoResult r = write_bytes(handle, text, n - 1);
        if (!r.ok) return r;
        written = r.count;
    }
    IoResult e = write_bytes(handle, eol_sequence.bytes, eol_sequence.length);
    if (!e.ok) return e;
    // A line end that DOS took only in part is not counted, so that the
    // caller sees the short write.
    return {true, static_cast<uint16_t>(written + (e.count == eol_sequence.length ? 1 : 0)), 0};
}

// The bytes up to and including the first LF among the n at p, or n.
uint16_t through_first_lf(const uint8_t* p, uint16_t n) {
    const void* lf = memchr(p, LF, n);
    return lf != nullptr ? static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - p + 1) : n;
}

}  // namespace

IoResult write_line(dos::Handle handle, const uint8_t* text, uint16_t limit) {
    return write_piece(handle, text, through_first_lf(text, limit));
}

IoResult write_text(dos::Handle handle, const uint8_t* text, uint16_t length) {
    uint16_t done = 0;
    while (done < length) {
        const uint8_t* p = text + done;
        const uint16_t n = through_first_lf(p, length - done);
        IoResult r = write_piece(handle, p, n);
        if (!r.ok) return {false, done, r.error};
        if (r.count != n) return {true, static_cast<uint16_t>(done + r.count), 0};
        done += n;
    }
    return {true, done, 0};
}

IoResult write_whole_line(dos::Handle handle, const uint8_t* text, uint16_t length) {
    if (length == 0) return {true, 0, 0};
    return write_piece(handle, text, length);
}

IoResult write_string(dos::Handle handle, const char* text) {
    if (text == nullptr) return {true, 0, 0};
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    if (n == 0) return {true, 0, 0};
    return write_bytes(handle, text, n);
}

IoResult write_string_crlf(dos::Handle handle, const char* text) {
    IoResult r = write_string(handle, text);
    if (!r.ok) return r;
    return write_string(handle, "\r\n");
}

IoResult write_char(dos::Handle handle, uint16_t code) {
    uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    if (code <= 0xFF) return write_bytes(handle, bytes + 1, 1);
    return write_bytes(handle, bytes, 2);
}
