// Output to a terminal that shows UTF-8 (a UTF-8 system's terminal): the
// programs write code page 932, the terminal gets UTF-8. Standard output and
// standard error are converted while the host says they are such terminals;
// a file, a pipe, any other handle, and every handle elsewhere get their
// bytes exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

namespace dos::layer {

// The conversion of one stream of code page 932 text, in pieces as it is
// written, handed to `take` a few KB at a time.
class TerminalText {
public:
    using Take = void (*)(void* context, const char* bytes, size_t count);

    // The UTF-8 form of the bytes, continuing the ones before: a character
    // that converts, converted; a byte or a double-byte character that does
    // not, as it is; a lead byte that ends the bytes, held back for the
    // second byte that the next piece brings.
    void convert(const uint8_t* bytes, size_t count, Take take, void* context);
    // What is held back, as it is.
    void finish(Take take, void* context);

private:
    uint8_t held_ = 0;
    bool holding_ = false;
};

// Sends the bytes to the host's file, converted when it is a terminal to
// convert for.
Sent send_shown(Handle handle, host::File file, const uint8_t* bytes, size_t count, unsigned long& error);

// Sends, as it is, what the conversion for a handle still holds back (a lead
// byte whose second byte has not come yet): before the handle is closed and
// at the end of the run. Whether it is a terminal is asked anew after.
Sent send_held_back(Handle handle, host::File file, unsigned long& error);

}  // namespace dos::layer
