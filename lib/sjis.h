// Shift-JIS (code page 932) byte classes.
#pragma once

#include <cstdint>

// The first byte of a double-byte character.
constexpr bool is_sjis_lead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that may follow a lead byte.
constexpr bool is_sjis_trail(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
