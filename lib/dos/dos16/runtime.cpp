// The memory functions that the core and the compiler call, for the real-mode
// programs. Compiled with -fno-builtin and -fno-tree-loop-distribute-patterns,
// so that gcc does not turn these loops back into calls of themselves.
//
// Copies and fills use the string instructions: DS = ES and the direction
// flag is clear throughout (start.S). With 16-bit addressing they use SI, DI
// and CX, which holds every count: nothing here is larger than a segment.
#include <cstddef>
#include <cstdint>

namespace {

// A count as CX sees it; no object here reaches 64 KB.
inline size_t in_segment(size_t n) { return n > 0xFFFF ? 0xFFFF : n; }

}  // namespace

extern "C" {

void* memcpy(void* destination, const void* source, size_t n) {
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(n) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t n) {
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    if (d <= s || d >= s + n) return memcpy(destination, source, n);
    // Overlapping with the destination above: copy from the last byte down.
    d += n - 1;
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t n) {
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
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
    if (n == 0) return nullptr;
    n = in_segment(n);
    auto* p = static_cast<const uint8_t*>(text);
    bool found;
    asm volatile("repne scasb"
                 : "=@ccz"(found), "+D"(p), "+c"(n)
                 : "a"(static_cast<uint8_t>(value))
                 : "memory");
    // SCASB steps past the byte it compared.
    return found ? const_cast<uint8_t*>(p - 1) : nullptr;
}

}  // extern "C"
