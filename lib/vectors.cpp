#include "vectors.h"

#if defined(WIDE_VECTORS)
#include <cpuid.h>

namespace {

bool ask_processor() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
    unsigned state_low, state_high;
    __asm__("xgetbv" : "=a"(state_low), "=d"(state_high) : "c"(0));
    if ((state_low & 6) != 6) return false;  // the XMM and YMM state
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

enum class Wide : unsigned char { unknown, absent, present };
Wide wide = Wide::unknown;

}  // namespace

bool processor_has_wide_vectors() {
    if (wide == Wide::unknown) wide = ask_processor() ? Wide::present : Wide::absent;
    return wide == Wide::present;
}
#else
bool processor_has_wide_vectors() { return false; }
#endif
