// The single bytes that the reader, the writers and the filters give a
// meaning to. None of them can be the second byte of a double-byte character.
#pragma once

#include <cstdint>

namespace ascii {

inline constexpr uint8_t NUL = 0x00;
inline constexpr uint8_t BEL = 0x07;
inline constexpr uint8_t TAB = 0x09;
inline constexpr uint8_t LF = 0x0A;
inline constexpr uint8_t FF = 0x0C;
inline constexpr uint8_t CR = 0x0D;
inline constexpr uint8_t EOF_MARK = 0x1A;  // the DOS end-of-file mark
inline constexpr uint8_t ESC = 0x1B;
inline constexpr uint8_t SPACE = 0x20;
inline constexpr uint8_t DOUBLE_QUOTE = 0x22;
inline constexpr uint8_t SINGLE_QUOTE = 0x27;
inline constexpr uint8_t DEL = 0x7F;

// Control codes: the bytes below the space, and DEL. Removing them (-c)
// keeps six of them; `kept_controls` has one bit for each.
inline constexpr uint8_t kept_control_bytes[6] = {BEL, TAB, LF, FF, CR, ESC};

constexpr uint32_t bits_of_bytes(const uint8_t (&bytes)[6]) {
    uint32_t bits = 0;
    for (uint8_t b : bytes) bits |= 1u << b;
    return bits;
}
inline constexpr uint32_t kept_controls = bits_of_bytes(kept_control_bytes);

constexpr bool is_control(uint8_t b) { return b < SPACE || b == DEL; }
constexpr bool is_kept_control(uint8_t b) { return b < SPACE && ((kept_controls >> b) & 1u) != 0; }
constexpr bool is_removed_control(uint8_t b) { return is_control(b) && !is_kept_control(b); }

}  // namespace ascii
