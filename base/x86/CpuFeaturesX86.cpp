// What an x86 processor and its operating system offer, found with CPUID and XGETBV.
#include <cpuid.h>

#include <cstdint>

#include "base/CpuFeatures.h"

namespace hxw::simd {
namespace {

// Extended register state the operating system saves on a task switch (XCR0).
uint64_t EnabledState() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t{high} << 32 | low;
}

Features Detect() {
    Features f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    f.Sse2 = (d & bit_SSE2) != 0;
    f.Sse41 = f.Sse2 && (c & bit_SSSE3) && (c & bit_SSE4_1);
    f.Pclmul = f.Sse41 && (c & bit_PCLMUL);
    // AVX2 needs the processor's support and the system's saving of the 256-bit registers.
    const bool avx = (c & bit_OSXSAVE) && (c & bit_AVX) && (EnabledState() & 6) == 6;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (avx && f.Sse41 && __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7)) f.Avx2 = (b7 & bit_AVX2) != 0;
    return f;
}

}  // namespace

const Features& Cpu() {
    static const Features features = Detect();
    return features;
}

}  // namespace hxw::simd
