#include "vectors.h"

#if defined(WIDE_VECTORS)
#include <cpuid.h>
#endif

namespace {

#if defined(WIDE_VECTORS)
// AVX2, and the operating system keeps the upper halves of its registers.
bool processor_has_wide_vectors() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
    unsigned state_low, state_high;
    __asm__("xgetbv" : "=a"(state_low), "=d"(state_high) : "c"(0));
    if ((state_low & 6) != 6) return false;  // the XMM and YMM state
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}
#endif

#if defined(WIDER_VECTORS)
// AVX-512 with byte and word lanes, the compression of bytes, and BMI2; and
// the operating system keeps the mask and upper registers.
bool processor_has_wider_vectors() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const unsigned wanted_b = bit_AVX512F | bit_AVX512BW | bit_AVX512VL | bit_BMI | bit_BMI2;
    const unsigned wanted_c = bit_AVX512VBMI | bit_AVX512VBMI2;
    if ((b & wanted_b) != wanted_b || (c & wanted_c) != wanted_c) return false;
    unsigned state_low, state_high;
    __asm__("xgetbv" : "=a"(state_low), "=d"(state_high) : "c"(0));
    return (state_low & 0xE6) == 0xE6;  // XMM, YMM, the masks and the upper ZMM
}
#endif

VectorWidth ask_processor() {
#if defined(WIDE_VECTORS)
    if (processor_has_wide_vectors()) {
#if defined(WIDER_VECTORS)
        if (processor_has_wider_vectors()) return VectorWidth::wider;
#endif
        return VectorWidth::wide;
    }
#endif
#if defined(__SSE2__)
    return VectorWidth::base;
#else
    return VectorWidth::none;
#endif
}

bool asked;
VectorWidth widest;
VectorWidth limit = VectorWidth::wider;

}  // namespace

VectorWidth widest_vectors() {
    if (!asked) {
        widest = ask_processor();
        asked = true;
    }
    return widest;
}

VectorWidth vectors_in_use() {
    const VectorWidth w = widest_vectors();
    return limit < w ? limit : w;
}

void use_vectors(VectorWidth width) { limit = width; }
