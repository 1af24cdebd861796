#include "vectors.h"

#if defined(WIDE_VECTORS)
#include <cpuid.h>
#endif

namespace {

#if defined(WIDE_VECTORS)
// AVX2 with the bit instructions that the wide code is compiled with (BMI1,
// BMI2, POPCNT, LZCNT), and the operating system keeps the upper halves of
// the registers.
bool processor_has_wide_vectors() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0 || (c & bit_POPCNT) == 0) {
        return false;
    }
    unsigned state_low, state_high;
    __asm__("xgetbv" : "=a"(state_low), "=d"(state_high) : "c"(0));
    if ((state_low & 6) != 6) return false;  // the XMM and YMM state
    if (!__get_cpuid(0x80000001, &a, &b, &c, &d) || (c & bit_LZCNT) == 0) return false;
    const unsigned wanted = bit_AVX2 | bit_BMI | bit_BMI2;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & wanted) == wanted;
}
#endif

VectorWidth ask_processor() {
#if defined(WIDE_VECTORS)
    if (processor_has_wide_vectors()) return VectorWidth::wide;
#endif
#if defined(BASE_VECTORS)
    return VectorWidth::base;
#else
    return VectorWidth::none;
#endif
}

bool asked;
VectorWidth widest;
VectorWidth limit = VectorWidth::wide;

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
    // Relies on VectorWidth listing its values from narrowest to widest.
    return limit < w ? limit : w;
}

void use_vectors(VectorWidth width) { limit = width; }
