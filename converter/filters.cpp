// Placeholder until the line filters land.
#include "filters.h"

LineFault validate_line(const uint8_t*, uint16_t, bool) { return LineFault::none; }
uint16_t strip_control_codes(uint8_t*, uint16_t length, bool) { return length; }
uint16_t delete_leading_bytes(uint8_t* line, uint16_t, bool) { uint16_t n = 0; while (line[n]) ++n; return n; }
uint16_t change_case(uint8_t* line, bool, bool) { uint16_t n = 0; while (line[n]) ++n; return n; }
uint16_t trim_line_end(uint8_t* line, bool) { uint16_t n = 0; while (line[n]) ++n; return n; }
