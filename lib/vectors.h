// Vector instructions beyond those that every processor of the host's kind
// has: AVX2 on x86-64, used where the processor has it, chosen at run time.
// Functions that use it carry WIDE, their own target, so the programs still
// run on any processor of the kind.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTORS 1
#define WIDE __attribute__((target("avx2")))
#endif

// Whether the processor has AVX2 and the operating system keeps the upper
// halves of its registers (false where WIDE_VECTORS is not defined).
bool processor_has_wide_vectors();
