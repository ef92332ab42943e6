// The processor-specific hexadecimal kernel bodies behind base/HexKernels.h. One body is built:
// x86/ on x86 processors, generic/ (which offers none of them) everywhere else.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/CpuFeatures.h"

namespace hxw::simd {
// Each may be called only when Cpu() reports its instruction set.
bool DecodePlainPairsSse41(const char* text, size_t pairs, uint8_t* out);
bool DecodePlainPairsAvx2(const char* text, size_t pairs, uint8_t* out);
bool SumPlainPairsSse41(const char* text, size_t pairs, uint8_t& sum);
bool SumPlainPairsAvx2(const char* text, size_t pairs, uint8_t& sum);
}  // namespace hxw::simd

namespace hxw {
// The table decoder; the SIMD decoders finish short tails with it.
bool DecodePlainPairsScalar(const char* text, size_t pairs, uint8_t* out);
bool SumPlainPairsScalar(const char* text, size_t pairs, uint8_t& sum);
}  // namespace hxw
