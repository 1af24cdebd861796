// Output to a terminal on a UTF-8 system: the programs write code page 932,
// the terminal shows UTF-8. Standard output and standard error are converted
// while they are terminals; a file, a pipe, any other handle, and every
// handle on any other system get their bytes exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../output_buffer.h"

namespace dos::posix {

// Writes every byte to the file behind a handle, as the output buffer's
// `send` does.
using SendBytes = Sent (*)(Handle, const uint8_t*, size_t, unsigned long&);

// Sends the bytes through `send`, converted when the handle is a terminal
// to convert for.
Sent send_shown(Handle handle, const uint8_t* bytes, size_t count, unsigned long& error, SendBytes send);

// Sends, as it is, what the conversion for a handle still holds back (a lead
// byte whose second byte has not come yet): before the handle is closed and
// at the end of the run. Whether it is a terminal is asked anew after.
Sent send_held_back(Handle handle, unsigned long& error, SendBytes send);

// The conversion of one stream of code page 932 text to UTF-8, in pieces
// as it is written.
class TerminalText {
public:
    // Appends to `out` the UTF-8 form of the bytes, continuing the ones
    // before: a character that converts, converted; a byte or a double-byte
    // character that does not, as it is; a lead byte that ends the bytes,
    // held back for the second byte that the next piece brings.
    void convert(const uint8_t* bytes, size_t count, std::string& out);
    // Appends what is held back, as it is.
    void finish(std::string& out);

private:
    uint8_t held_ = 0;
    bool holding_ = false;
};

}  // namespace dos::posix
