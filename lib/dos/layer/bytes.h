// Byte strings as the layer handles them: a view of bytes that someone else
// keeps, and small helpers over them. The layer is built freestanding (the
// WebAssembly programs have no C++ library), so it has its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dos::layer {

inline constexpr uint32_t none = 0xFFFFFFFF;

struct Bytes {
    const char* data = nullptr;
    uint32_t size = 0;

    constexpr Bytes() = default;
    constexpr Bytes(const char* d, uint32_t n) : data(d), size(n) {}

    static Bytes of(const char* text) {
        uint32_t n = 0;
        while (text[n] != 0) ++n;
        return {text, n};
    }

    uint8_t operator[](uint32_t i) const { return static_cast<uint8_t>(data[i]); }
    Bytes first(uint32_t n) const { return {data, n < size ? n : size}; }
    Bytes from(uint32_t n) const { return n < size ? Bytes{data + n, size - n} : Bytes{data + size, 0}; }
    bool empty() const { return size == 0; }

    friend bool operator==(Bytes a, Bytes b) { return a.size == b.size && (a.size == 0 || memcmp(a.data, b.data, a.size) == 0); }
    friend bool operator!=(Bytes a, Bytes b) { return !(a == b); }
};

// Byte order, as unsigned bytes, a shorter start first.
inline bool less(Bytes a, Bytes b) {
    const uint32_t n = a.size < b.size ? a.size : b.size;
    const int c = n == 0 ? 0 : memcmp(a.data, b.data, n);
    return c != 0 ? c < 0 : a.size < b.size;
}

// Eight bytes at a time: names are often long and alike in their start.
inline uint32_t hash_of(Bytes b) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = b.size * k;
    uint32_t i = 0;
    for (; i + 8 <= b.size; i += 8) {
        uint64_t w;
        memcpy(&w, b.data + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    uint64_t last = 0;
    for (uint32_t j = 0; i + j < b.size; ++j) last |= uint64_t{b[i + j]} << (8 * j);
    h = (h ^ last) * k;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

// Where the last "." stands, or `none`.
inline uint32_t last_dot(Bytes b) {
    for (uint32_t i = b.size; i > 0; --i) {
        if (b.data[i - 1] == '.') return i - 1;
    }
    return none;
}

// The part before the last "." (all of it without one), and the part after.
inline Bytes stem_of(Bytes name) {
    const uint32_t dot = last_dot(name);
    return dot == none ? name : name.first(dot);
}
inline Bytes extension_of(Bytes name) {
    const uint32_t dot = last_dot(name);
    return dot == none ? Bytes{name.data + name.size, 0} : name.from(dot + 1);
}

// A fixed buffer of bytes, NUL-terminated, that a too long text marks as
// overflowed instead of running past.
template <uint32_t capacity>
struct Text {
    char data[capacity + 1];
    uint32_t size = 0;
    bool overflowed = false;

    Text() { data[0] = 0; }
    explicit Text(Bytes b) : Text() { append(b); }

    Bytes bytes() const { return {data, size}; }
    const char* c_str() const { return data; }
    void clear() {
        size = 0;
        overflowed = false;
        data[0] = 0;
    }
    void append(Bytes b) {
        if (b.size > capacity - size) {
            overflowed = true;
            b.size = capacity - size;
        }
        if (b.size != 0) memcpy(data + size, b.data, b.size);
        size += b.size;
        data[size] = 0;
    }
    void append(char c) { append(Bytes{&c, 1}); }
    void cut(uint32_t length) {
        if (length < size) size = length;
        data[size] = 0;
    }
};

// Host paths: what a walk builds, the longest any host takes.
inline constexpr uint32_t host_path_limit = 4096;
using HostPath = Text<host_path_limit>;

// Names of one directory entry, in the host's spelling or the programs'.
inline constexpr uint32_t name_limit = 1024;
using Name = Text<name_limit>;

}  // namespace dos::layer
