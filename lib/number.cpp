// Placeholder until the number module lands.
#include "number.h"

ParsedNumber parse_decimal(const char* text) { return {0, text}; }

char* ten_digits(uint32_t value, char* destination) {
    for (int i = 9; i >= 0; --i) {
        destination[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    destination[10] = 0;
    return destination + 10;
}

char* format_number(uint32_t value, uint8_t, uint8_t min_width, uint8_t, char* destination) {
    char digits[11];
    ten_digits(value, digits);
    int first = 0;
    while (first < 9 && digits[first] == '0') ++first;
    int d = 10 - first;
    char* p = destination;
    for (int i = d; i < min_width; ++i) *p++ = ' ';
    for (int i = first; i < 10; ++i) *p++ = digits[i];
    *p = 0;
    return p;
}
