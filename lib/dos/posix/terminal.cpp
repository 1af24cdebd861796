#include "terminal.h"

#include <unistd.h>

#include "../../sjis.h"
#include "charset.h"

namespace dos::posix {

namespace {

// One character at the start of the bytes, converted or as it is; gives its
// length, or 0 for a lead byte that ends the bytes.
size_t one_character(const uint8_t* bytes, size_t count, std::string& out) {
    size_t length = 1;
    if (is_sjis_lead(bytes[0])) {
        if (count < 2) return 0;
        if (is_sjis_trail(bytes[1])) length = 2;
    }
    if (utf8_from_cp932(bytes, length, out) < length) out.append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

TerminalText shown[3];  // by standard handle: 1 and 2 are used

// Whether a standard handle is a terminal to convert for, asked at its first
// send and again after it is closed (an open may then take its number), not
// with a system call for every send.
enum class Converts : uint8_t { unknown, yes, no };
Converts converts[3];

bool converts_for(Handle handle) {
    if (handle != stdout_handle && handle != stderr_handle) return false;
    if (converts[handle] == Converts::unknown) {
        converts[handle] = system_speaks_utf8() && ::isatty(handle) == 1 ? Converts::yes : Converts::no;
    }
    return converts[handle] == Converts::yes;
}

}  // namespace

void TerminalText::convert(const uint8_t* bytes, size_t count, std::string& out) {
    size_t at = 0;
    if (holding_ && count > 0) {
        holding_ = false;
        const uint8_t pair[2] = {held_, bytes[0]};
        at = one_character(pair, 2, out) - 1;  // 1 when the first byte completed the held one
    }
    while (at < count) {
        at += utf8_from_cp932(bytes + at, count - at, out);
        if (at == count) break;
        const size_t length = one_character(bytes + at, count - at, out);
        if (length == 0) {
            held_ = bytes[at];
            holding_ = true;
            break;
        }
        at += length;
    }
}

void TerminalText::finish(std::string& out) {
    if (holding_) out += static_cast<char>(held_);
    holding_ = false;
}

Sent send_shown(Handle handle, const uint8_t* bytes, size_t count, unsigned long& error, SendBytes send) {
    if (!converts_for(handle)) return send(handle, bytes, count, error);
    std::string text;
    text.reserve(count + count / 2);
    shown[handle].convert(bytes, count, text);
    return send(handle, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

Sent send_held_back(Handle handle, unsigned long& error, SendBytes send) {
    if (handle >= 3) return Sent::all;
    converts[handle] = Converts::unknown;
    std::string rest;
    shown[handle].finish(rest);
    if (rest.empty()) return Sent::all;
    return send(handle, reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), error);
}

}  // namespace dos::posix
