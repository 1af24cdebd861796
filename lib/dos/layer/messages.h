// The layer's own messages, in code page 932 (messages.cpp is compiled from
// a copy whose texts are spelled in those bytes).
#pragma once

#include <cstdint>

namespace dos::layer {

struct Notice {
    const char* text;
    uint16_t length;
};

extern const Notice command_line_cut;  // the command line was longer than a DOS tail holds
extern const Notice out_of_memory;     // the tables of the run did not fit

// Writes the notice to standard error, as the programs write there.
void tell(const Notice& notice);

}  // namespace dos::layer
