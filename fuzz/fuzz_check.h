// What the fuzz targets share: reading the fuzzer's bytes as fields, and a
// check that stops the run with a readable reason (libFuzzer then saves the
// input that broke it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "\n*** check failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool condition, const char* what, const std::string& detail = {}) {
    if (!condition) fail(what, detail);
}

// Bytes shown with C escapes, for the reasons above.
inline std::string shown(const std::string& bytes, size_t limit = 400) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > limit) out += "...(" + std::to_string(bytes.size()) + " bytes)";
    return out + "\"";
}

// The fuzzer's input taken from the front: fixed fields first, the rest as
// text. Reading past the end gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }

    uint32_t u32() {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }

    // The bytes up to the next NUL (which is consumed), at most `limit`.
    std::string until_nul(size_t limit = SIZE_MAX) {
        std::string out;
        while (pos_ < size_ && data_[pos_] != 0 && out.size() < limit) out += static_cast<char>(data_[pos_++]);
        while (pos_ < size_ && data_[pos_] != 0) ++pos_;  // the part beyond the limit is dropped
        if (pos_ < size_) ++pos_;
        return out;
    }

    std::string rest() {
        std::string out(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return out;
    }

    bool empty() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The input as the line reader delivers it: an 0x1A that is the very last
// byte dropped, and CR LF, LF and CR each folded into one LF.
inline std::string folded_lines(const std::string& input) {
    std::string bytes = input;
    if (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += '\n';
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace fuzz
