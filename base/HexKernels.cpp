/*
 * Picks the fastest hexadecimal pair decoder and pair summer this processor runs, and routes calls
 * to it. BestHex asks KernelAvailable once, preferring AVX2, then SSE4.1, then the table form.
 * DecodePlainPairs and SumPlainPairs fix their function pointer on their first call, while the
 * ...With forms run whichever kernel the caller names. The table forms read each pair's entry from
 * PairTable, where a non-digit sets bit 0x100, so OR-ing every entry answers validity with one
 * test at the end.
 */
#include "base/HexKernels.h"

#include "base/HexKernelsSimd.h"
#include "base/HexText.h"

namespace hxw {
namespace {

HexKernel BestHex() {
    // A function-local static is initialised once, so the processor is asked only on the first
    // call.
    static const HexKernel best = KernelAvailable(HexKernel::Avx2)    ? HexKernel::Avx2
                                  : KernelAvailable(HexKernel::Sse41) ? HexKernel::Sse41
                                                                      : HexKernel::Scalar;
    return best;
}

using DecodeFunction = bool (*)(const char*, size_t, uint8_t*);
using SumFunction = bool (*)(const char*, size_t, uint8_t&);

// Any kernel other than the two SIMD ones gets the table form.
DecodeFunction DecodeFor(HexKernel kernel) {
    if (kernel == HexKernel::Avx2) return simd::DecodePlainPairsAvx2;
    if (kernel == HexKernel::Sse41) return simd::DecodePlainPairsSse41;
    return DecodePlainPairsScalar;
}

SumFunction SumFor(HexKernel kernel) {
    if (kernel == HexKernel::Avx2) return simd::SumPlainPairsAvx2;
    if (kernel == HexKernel::Sse41) return simd::SumPlainPairsSse41;
    return SumPlainPairsScalar;
}

}  // namespace

// Every pair is written even after a bad one; a bad pair stores the low byte of 0x100, that is 0.
// For "1G" the flags hold 0x100, so the result is false. Zero pairs writes nothing and gives true.
bool DecodePlainPairsScalar(const char* text, size_t pairs, uint8_t* out) {
    const uint16_t* table = PairTable();
    unsigned flags = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const unsigned v = table[PairIndex(text + 2 * i)];
        out[i] = static_cast<uint8_t>(v);
        flags |= v;
    }
    return (flags & 0x100) == 0;
}

// Bad pairs add 0x100 to total, but the result is then false anyway. For "FF01" the total is 255 +
// 1 = 256, which the cast cuts to a sum of 0.
bool SumPlainPairsScalar(const char* text, size_t pairs, uint8_t& sum) {
    const uint16_t* table = PairTable();
    unsigned total = 0, flags = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const unsigned v = table[PairIndex(text + 2 * i)];
        total += v;
        flags |= v;
    }
    sum = static_cast<uint8_t>(total);
    return (flags & 0x100) == 0;
}

// Scalar, and any other value, needs no instruction set.
bool KernelAvailable(HexKernel kernel) {
    if (kernel == HexKernel::Sse41) return simd::Cpu().Sse41;
    if (kernel == HexKernel::Avx2) return simd::Cpu().Avx2;
    return true;
}

const char* KernelName(HexKernel kernel) {
    return kernel == HexKernel::Avx2 ? "avx2" : kernel == HexKernel::Sse41 ? "sse4.1" : "scalar";
}

bool DecodePlainPairsWith(HexKernel kernel, const char* text, size_t pairs, uint8_t* out) {
    return DecodeFor(kernel)(text, pairs, out);
}

bool DecodePlainPairs(const char* text, size_t pairs, uint8_t* out) {
    // The choice is made once; KernelAvailable is not asked again on later calls.
    static const DecodeFunction decode = DecodeFor(BestHex());
    return decode(text, pairs, out);
}

bool SumPlainPairsWith(HexKernel kernel, const char* text, size_t pairs, uint8_t& sum) {
    return SumFor(kernel)(text, pairs, sum);
}

bool SumPlainPairs(const char* text, size_t pairs, uint8_t& sum) {
    static const SumFunction add = SumFor(BestHex());
    return add(text, pairs, sum);
}

}  // namespace hxw
