#include "lineio.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t EOF_MARK = 0x1A;

struct EolSequence {
    uint8_t bytes[2];
    uint16_t length;
};
EolSequence eol_sequence = {{CR, LF}, 2};

// Position of the first CR or LF among the n bytes at p, or n. Lines are
// short, so a word at a time beats calling memchr twice per line: each word
// gets a high bit in every byte that equals LF or CR, exactly (the hosts are
// little-endian, so the lowest set bit marks the first such byte).
using Word = size_t;
constexpr Word ones = static_cast<Word>(-1) / 0xFF;
constexpr Word low7 = ones * 0x7F;
constexpr Word high = ones * 0x80;

inline Word zero_bytes(Word v) { return ~(((v & low7) + low7) | v) & high; }

inline uint16_t first_marked_byte(Word mask) {
    if constexpr (sizeof(Word) == 8) {
        return static_cast<uint16_t>(__builtin_ctzll(mask) / 8);
    } else {
        return static_cast<uint16_t>(__builtin_ctzl(mask) / 8);
    }
}

uint16_t find_line_end(const uint8_t* p, uint16_t n) {
    uint16_t i = 0;
    for (; i + sizeof(Word) <= n; i += sizeof(Word)) {
        Word w;
        memcpy(&w, p + i, sizeof w);
        Word mask = zero_bytes(w ^ (ones * LF)) | zero_bytes(w ^ (ones * CR));
        if (mask != 0) return i + first_marked_byte(mask);
    }
    for (; i < n; ++i) {
        if (p[i] == LF || p[i] == CR) return i;
    }
    return n;
}

enum class Load { data, end, failed };

// Refills the buffer. A 0x1A that ends a load is held back: it is dropped only
// when the next read shows that the input ends there, and otherwise goes in
// front of the new data.
Load load(TextStream& s, uint16_t& error) {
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
        if (start == 0 && s.cr_pending && s.buffer[0] == LF) s.read_pos = 1;
        s.cr_pending = false;
        s.fill_count = n;
        return Load::data;
    }
    return Load::end;
}

}  // namespace

void init_stream(TextStream& stream, dos::Handle handle) {
    stream.handle = handle;
    stream.read_pos = 0;
    stream.fill_count = 0;
    stream.at_end = false;
    stream.line_ended = false;
    stream.cr_pending = false;
    stream.mark_held = false;
    stream.buffer_size = stream_buffer_size;
}

namespace {

// The one line reader behind read_line and skip_line: with `copy` the line
// goes to the destination, without it only its length is found.
template <bool copy>
IoResult take_line(TextStream& s, uint8_t* destination, uint16_t size) {
    if (copy) destination[0] = 0;
    s.line_ended = false;
    if (size < 3) {
        s.at_end = true;
        s.cr_pending = false;
        return {false, 0, 0};
    }
    const uint16_t room = size - 1;
    uint16_t count = 0;
    while (count < room) {
        if (s.read_pos >= s.fill_count) {
            uint16_t error = 0;
            Load outcome = load(s, error);
            if (outcome == Load::failed) {
                if (copy) destination[0] = 0;
                return {false, 0, error};
            }
            if (outcome == Load::end) break;
            continue;
        }
        const uint8_t* p = s.buffer + s.read_pos;
        uint16_t n = s.fill_count - s.read_pos;
        if (n > room - count) n = room - count;
        uint16_t k = find_line_end(p, n);
        if (copy) memcpy(destination + count, p, k);
        count += k;
        s.read_pos += k;
        if (k > 0) s.cr_pending = false;
        if (k == n) continue;

        // A line end: CR LF, LF or CR, delivered as one LF.
        uint8_t end = s.buffer[s.read_pos++];
        s.cr_pending = false;
        if (end == CR) {
            if (s.read_pos == s.fill_count) {
                s.cr_pending = true;
            } else if (s.buffer[s.read_pos] == LF) {
                ++s.read_pos;
            }
        }
        if (copy) destination[count] = LF;
        ++count;
        s.line_ended = true;
        break;
    }
    if (copy) destination[count] = 0;
    return {true, count, 0};
}

}  // namespace

IoResult read_line(TextStream& s, uint8_t* destination, uint16_t size) {
    return take_line<true>(s, destination, size);
}

IoResult skip_line(TextStream& s, uint16_t size) { return take_line<false>(s, nullptr, size); }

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

// Writes n bytes of text; when the last of them is an LF that no CR precedes,
// that LF goes out as the line end.
IoResult write_piece(dos::Handle handle, const uint8_t* text, uint16_t n, bool ends_with_lf) {
    if (ends_with_lf && (n == 1 || text[n - 2] != CR)) {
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
    return write_bytes(handle, text, n);
}

}  // namespace

IoResult write_line(dos::Handle handle, const uint8_t* text, uint16_t limit) {
    const void* lf = memchr(text, LF, limit);
    if (lf == nullptr) return write_piece(handle, text, limit, false);
    uint16_t n = static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - text) + 1;
    return write_piece(handle, text, n, true);
}

IoResult write_text(dos::Handle handle, const uint8_t* text, uint16_t length) {
    uint16_t done = 0;
    while (done < length) {
        const uint8_t* p = text + done;
        uint16_t rest = length - done;
        const void* lf = memchr(p, LF, rest);
        uint16_t n = lf ? static_cast<uint16_t>(static_cast<const uint8_t*>(lf) - p) + 1 : rest;
        IoResult r = write_piece(handle, p, n, lf != nullptr);
        if (!r.ok) return {false, done, r.error};
        if (r.count != n) return {true, static_cast<uint16_t>(done + r.count), 0};
        done += n;
    }
    return {true, done, 0};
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
