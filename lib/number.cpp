// Decimal numbers in and out. The writer divides only by constants below
// 65536 with quotients below 65536, so that a 16-bit machine does each step
// with one 32-by-16-bit division and never needs a 64-bit helper.
#include "number.h"

#include <cstring>

namespace {

constexpr uint16_t half_digits = 5;
constexpr uint16_t all_digits = 10;

[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The last five decimal digits of v, with leading zeros. v stays below
// 655360, so each quotient by 10 fits in 16 bits.
void five_digits(uint32_t v, char* destination) {
    for (uint16_t i = half_digits; i > 0; --i) {
        const uint32_t quotient = v / 10u;
        destination[i - 1] = static_cast<char>('0' + (v - quotient * 10u));
        v = quotient;
    }
}

}  // namespace

ParsedNumber parse_decimal(const char* text) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    } else if (*text == '+') {
        ++text;
    }
    uint32_t value = 0;
    while (is_digit(*text)) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
        ++text;
    }
    if (negative) value = 0u - value;
    return {value, text};
}

char* ten_digits(uint32_t value, char* destination) {
    uint32_t high = 0;
    uint32_t low = value;
    if (value >= 0x10000u) {
        // 100000 does not fit in 16 bits, so split the halved value at 50000
        // instead: its quotient (at most 42949) is value / 100000, and twice
        // its remainder plus the bit shifted out is value % 100000.
        const uint32_t lowest_bit = value & 1u;
        const uint32_t halved = value >> 1;
        high = halved / 50000u;
        low = 2u * (halved - high * 50000u) + lowest_bit;
    }
    five_digits(high, destination);
    five_digits(low, destination + half_digits);
    destination[all_digits] = 0;
    return destination + all_digits;
}

char* format_number(uint32_t value, uint8_t flags, uint8_t min_width, uint8_t max_width,
                    char* destination) {
    char sign = 0;
    if ((flags & fmt_signed) != 0 && (value & 0x80000000u) != 0) {
        sign = '-';
        value = 0u - value;
    } else if ((flags & fmt_plus) != 0 && value != 0) {
        sign = '+';
    }
    // The sign takes one character of each width.
    if (sign != 0) {
        if (min_width != 0) --min_width;
        if (max_width != 0) --max_width;
    }
    if (max_width != 0 && min_width > max_width) min_width = max_width;

    char scratch[all_digits + 1];
    ten_digits(value, scratch);
    uint16_t first = 0;
    while (first < all_digits - 1 && scratch[first] == '0') ++first;
    uint16_t digits = static_cast<uint16_t>(all_digits - first);
    if (max_width != 0 && digits > max_width) {
        // Too long: the number is cut on the left.
        first = static_cast<uint16_t>(all_digits - max_width);
        digits = max_width;
    }
    const uint16_t fill = min_width > digits ? static_cast<uint16_t>(min_width - digits) : 0;

    char* p = destination;
    if ((flags & fmt_left) != 0) {
        if (sign != 0) *p++ = sign;
        memcpy(p, scratch + first, digits);
        p += digits;
        memset(p, ' ', fill);
        p += fill;
    } else if ((flags & fmt_zero_fill) != 0) {
        if (sign != 0) *p++ = sign;
        memset(p, '0', fill);
        p += fill;
        memcpy(p, scratch + first, digits);
        p += digits;
    } else {
        memset(p, ' ', fill);
        p += fill;
        if (sign != 0) *p++ = sign;
        memcpy(p, scratch + first, digits);
        p += digits;
    }
    *p = 0;
    return p;
}
