// Decimal numbers: reading option values, and writing 32-bit numbers with a
// minimum and a maximum width using only divisors that fit in 16 bits.
#pragma once

#include <cstdint>

struct ParsedNumber {
    uint32_t value;   // modulo 2^32; a leading "-" gives the two's complement
    const char* end;  // the first byte after the digits
};

ParsedNumber parse_decimal(const char* text);

// Exactly ten digits with leading zeros, then a NUL; gives the NUL's position.
char* ten_digits(uint32_t value, char* destination);

enum FormatFlags : uint8_t {
    fmt_none = 0,
    fmt_signed = 1,
    fmt_left = 2,
    fmt_zero_fill = 4,
    fmt_plus = 8,
};

// Writes the value and a NUL; gives the NUL's position. Widths of 0 do not limit.
char* format_number(uint32_t value, uint8_t flags, uint8_t min_width, uint8_t max_width,
                    char* destination);
