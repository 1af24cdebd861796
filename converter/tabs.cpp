// Placeholder until tab expansion lands.
#include "tabs.h"

bool expand_tabs(const uint8_t*, uint16_t, uint8_t*, uint16_t) { return false; }
bool compress_spaces(uint8_t*, uint16_t, uint16_t, uint16_t) { return false; }
