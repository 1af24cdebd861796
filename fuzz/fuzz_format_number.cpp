// format_number, ten_digits and parse_decimal against references built on the
// host's own decimal conversion and 64-bit arithmetic.
//
// Input: [value: 4 bytes] [flags] [min width] [max width] text to parse...
#include <cstring>

#include "fuzz_check.h"
#include "lib/number.h"

namespace {

// The widths as the flags leave them: a sign takes one character of each,
// and a minimum above the maximum counts as the maximum.
std::string reference_format(uint32_t value, uint8_t flags, unsigned min_width, unsigned max_width) {
    std::string sign;
    uint64_t magnitude = value;
    if ((flags & fmt_signed) && static_cast<int32_t>(value) < 0) {
        sign = "-";
        // Negated in 64 bits, because the lowest value has no positive 32-bit counterpart:
        // 0x80000000 gives 2147483648.
        magnitude = static_cast<uint64_t>(-static_cast<int64_t>(static_cast<int32_t>(value)));
    } else if ((flags & fmt_plus) && value != 0) {
        sign = "+";
    }
    // A maximum of 1 drops to 0 here, and 0 means no limit below, so -25 with that maximum keeps
    // both digits.
    if (!sign.empty()) {
        if (min_width != 0) --min_width;
        if (max_width != 0) --max_width;
    }
    if (max_width != 0 && min_width > max_width) min_width = max_width;
    std::string digits = std::to_string(magnitude);
    // The low digits are the ones kept: 12345 with a maximum of 3 gives 345.
    if (max_width != 0 && digits.size() > max_width) digits = digits.substr(digits.size() - max_width);
    const size_t fill = min_width > digits.size() ? min_width - digits.size() : 0;
    // Left alignment wins over zero fill. For -42 with a minimum of 6 the fill is 3: it goes
    // behind the digits, as zeros between sign and digits ("-00042"), or as spaces before the
    // sign.
    if (flags & fmt_left) return sign + digits + std::string(fill, ' ');
    if (flags & fmt_zero_fill) return sign + std::string(fill, '0') + digits;
    return std::string(fill, ' ') + sign + digits;
}

struct Parsed {
    // Already reduced modulo 2^32, a negative number as its two's complement.
    uint32_t value;
    size_t end;
};

Parsed reference_parse(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    // A sign is consumed even when no digit follows: "-" gives 0 with end 1.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t value = 0;
    // Reducing at every step keeps the product well inside 64 bits however many digits come;
    // 4294967297 gives 1.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = (value * 10 + (text[i] - '0')) % (1ull << 32);
    // The outer remainder matters for zero, where the subtraction gives 2^32 itself.
    if (negative) value = ((1ull << 32) - value) % (1ull << 32);
    return {static_cast<uint32_t>(value), i};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint32_t value = in.u32();
    const uint8_t flags = in.byte();
    const uint8_t min_width = in.byte();
    const uint8_t max_width = in.byte();
    const std::string text = in.until_nul(64);

    // Widths come from single bytes, so the longest expected text is 255 characters and a NUL.
    char buffer[300];
    // A nonzero filling, so that a NUL found at the end must have been written by the call.
    memset(buffer, 0x55, sizeof buffer);
    const char* end = format_number(value, flags, min_width, max_width, buffer);
    const std::string expected = reference_format(value, flags, min_width, max_width);
    fuzz::check(end == buffer + expected.size() && *end == 0 && std::string(buffer) == expected,
                "format_number writes the reference's text and gives its end",
                std::to_string(value) + " flags " + std::to_string(flags) + " widths " + std::to_string(min_width) +
                    "," + std::to_string(max_width) + ": " + fuzz::shown(buffer) + " expected " +
                    fuzz::shown(expected));

    char digits[11];
    char reference[16];
    std::snprintf(reference, sizeof reference, "%010u", static_cast<unsigned>(value));
    fuzz::check(ten_digits(value, digits) == digits + 10 && strcmp(digits, reference) == 0,
                "ten_digits gives ten digits with leading zeros", reference);

    const ParsedNumber parsed = parse_decimal(text.c_str());
    const Parsed wanted = reference_parse(text);
    fuzz::check(parsed.value == wanted.value && parsed.end == text.c_str() + wanted.end,
                "parse_decimal reads a sign and digits modulo 2^32", fuzz::shown(text));
    return 0;
}
