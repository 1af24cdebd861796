#include "terminal.h"

#include "../../sjis.h"

namespace dos::layer {

namespace {

// The text on its way out, gathered a few KB at a time.
class Shown {
public:
    Shown(TerminalText::Take take, void* context) : take_(take), context_(context) {}
    ~Shown() { flush(); }

    void put(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (size_ == sizeof text_) flush();
            text_[size_++] = static_cast<char>(bytes[i]);
        }
    }

    // As much of the bytes as converts; gives how many that is.
    size_t converted(const uint8_t* bytes, size_t count) {
        size_t taken = 0;
        while (taken < count) {
            if (sizeof text_ - size_ < 16) flush();
            size_t written = 0;
            const size_t n =
                host::utf8_from_cp932(bytes + taken, count - taken, text_ + size_, sizeof text_ - size_, written);
            size_ += written;
            taken += n;
            if (n == 0) break;
        }
        return taken;
    }

    // One character, converted or as it is; gives its length, or 0 for a
    // lead byte that ends the bytes.
    size_t character(const uint8_t* bytes, size_t count) {
        size_t length = 1;
        if (is_sjis_lead(bytes[0])) {
            if (count < 2) return 0;
            if (is_sjis_trail(bytes[1])) length = 2;
        }
        if (converted(bytes, length) < length) put(bytes, length);
        return length;
    }

private:
    void flush() {
        if (size_ != 0) take_(context_, text_, size_);
        size_ = 0;
    }

    TerminalText::Take take_;
    void* context_;
    char text_[8192];
    size_t size_ = 0;
};

// Whether a standard handle is a terminal to convert for, asked at its first
// send and again after it is closed (an open may then take its number), not
// with a call to the host for every send.
enum class Converts : uint8_t { unknown, yes, no };
Converts converts[3];
TerminalText shown[3];

bool converts_for(Handle handle, host::File file) {
    if (handle != stdout_handle && handle != stderr_handle) return false;
    if (converts[handle] == Converts::unknown) converts[handle] = host::shows_utf8(file) ? Converts::yes : Converts::no;
    return converts[handle] == Converts::yes;
}

// Where converted text goes: the host's file, until a write fails.
struct Sending {
    host::File file;
    unsigned long& error;
    Sent outcome = Sent::all;

    static void take(void* context, const char* bytes, size_t count) {
        auto& s = *static_cast<Sending*>(context);
        if (s.outcome != Sent::all) return;
        uint16_t code = 0;
        s.outcome = host::write_file(s.file, reinterpret_cast<const uint8_t*>(bytes), count, code);
        if (s.outcome == Sent::failed) s.error = code;
    }
};

}  // namespace

void TerminalText::convert(const uint8_t* bytes, size_t count, Take take, void* context) {
    Shown out(take, context);
    size_t at = 0;
    if (holding_ && count > 0) {
        holding_ = false;
        const uint8_t pair[2] = {held_, bytes[0]};
        at = out.character(pair, 2) - 1;  // 1 when the first byte completed the held one
    }
    while (at < count) {
        at += out.converted(bytes + at, count - at);
        if (at == count) break;
        const size_t length = out.character(bytes + at, count - at);
        if (length == 0) {
            held_ = bytes[at];
            holding_ = true;
            break;
        }
        at += length;
    }
}

void TerminalText::finish(Take take, void* context) {
    if (holding_) take(context, reinterpret_cast<const char*>(&held_), 1);
    holding_ = false;
}

Sent send_shown(Handle handle, host::File file, const uint8_t* bytes, size_t count, unsigned long& error) {
    Sending sending{file, error};
    if (!converts_for(handle, file)) {
        Sending::take(&sending, reinterpret_cast<const char*>(bytes), count);
        return sending.outcome;
    }
    shown[handle].convert(bytes, count, Sending::take, &sending);
    return sending.outcome;
}

Sent send_held_back(Handle handle, host::File file, unsigned long& error) {
    if (handle >= 3) return Sent::all;
    converts[handle] = Converts::unknown;
    Sending sending{file, error};
    shown[handle].finish(Sending::take, &sending);
    return sending.outcome;
}

void forget_terminals() {
    for (Handle h = 0; h < 3; ++h) {
        converts[h] = Converts::unknown;
        shown[h] = TerminalText{};
    }
}

}  // namespace dos::layer
