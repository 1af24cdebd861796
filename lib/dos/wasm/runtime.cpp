// The memory functions that the core and the compiler call, for the
// WebAssembly programs, which have no C library. Built with bulk memory
// operations, the compiler turns the copies and fills into the single
// instructions memory.copy and memory.fill (which also handle overlap), never
// into calls of these functions; the comparisons stay loops (-fno-builtin
// keeps the compiler from making them calls of themselves).
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t n) {
    __builtin_memmove(destination, source, n);
    return destination;
}

void* memmove(void* destination, const void* source, size_t n) {
    __builtin_memmove(destination, source, n);
    return destination;
}

void* memset(void* destination, int value, size_t n) {
    __builtin_memset(destination, value, n);
    return destination;
}

int memcmp(const void* a, const void* b, size_t n) {
    auto* p = static_cast<const uint8_t*>(a);
    auto* q = static_cast<const uint8_t*>(b);
    for (; n != 0; --n, ++p, ++q) {
        if (*p != *q) return *p < *q ? -1 : 1;
    }
    return 0;
}

void* memchr(const void* text, int value, size_t n) {
    auto* p = static_cast<const uint8_t*>(text);
    const auto wanted = static_cast<uint8_t>(value);
    for (; n != 0; --n, ++p) {
        if (*p == wanted) return const_cast<uint8_t*>(p);
    }
    return nullptr;
}

}  // extern "C"
