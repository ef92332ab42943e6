// What the processor offers the SIMD kernels (hexadecimal text here, sums and CRCs in checksum/).
// One body is built: x86/ on x86 processors, generic/ (which reports nothing) everywhere else.
#pragma once

namespace hxw::simd {

struct Features {
    bool Sse2 = false;
    bool Sse41 = false;
    bool Pclmul = false;
    bool Avx2 = false;
};
// What this processor and operating system support; asked once.
const Features& Cpu();

}  // namespace hxw::simd
