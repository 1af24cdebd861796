// Shift-JIS (code page 932) byte classes, and the one upper-casing of names
// that the whole tree uses: ASCII a-z to A-Z, never a byte of a double-byte
// character.
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte of a double-byte character.
constexpr bool is_sjis_lead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that may follow a lead byte.
constexpr bool is_sjis_trail(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// An ASCII letter in upper case; every other byte as it is.
constexpr uint8_t ascii_upper(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 0x20) : b; }

// Upper-cases `length` bytes of a name as DOS does, from `in` to `out` (they
// may be the same): a lead byte and the byte after it stay as they are.
constexpr void upper_case_name(const char* in, char* out, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<uint8_t>(in[i]);
        if (is_sjis_lead(b) && i + 1 < length) {
            out[i] = in[i];
            out[i + 1] = in[i + 1];
            ++i;
        } else {
            out[i] = static_cast<char>(ascii_upper(b));
        }
    }
}

// Whether two names are one for DOS: equal once upper-cased as above.
constexpr bool same_dos_name(const char* a, size_t a_length, const char* b, size_t b_length) {
    if (a_length != b_length) return false;
    for (size_t i = 0; i < a_length; ++i) {
        const auto x = static_cast<uint8_t>(a[i]);
        const auto y = static_cast<uint8_t>(b[i]);
        if (is_sjis_lead(x) && i + 1 < a_length) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (ascii_upper(x) != ascii_upper(y)) {
            return false;
        }
    }
    return true;
}
