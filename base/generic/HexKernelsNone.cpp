// Processors without the x86 kernels: none is offered, so only the table forms are ever chosen.
#include "base/HexKernelsSimd.h"

namespace hxw::simd {

bool DecodePlainPairsSse41(const char* text, size_t pairs, uint8_t* out) {
    return DecodePlainPairsScalar(text, pairs, out);
}

bool DecodePlainPairsAvx2(const char* text, size_t pairs, uint8_t* out) {
    return DecodePlainPairsScalar(text, pairs, out);
}

bool SumPlainPairsSse41(const char* text, size_t pairs, uint8_t& sum) {
    return SumPlainPairsScalar(text, pairs, sum);
}

bool SumPlainPairsAvx2(const char* text, size_t pairs, uint8_t& sum) {
    return SumPlainPairsScalar(text, pairs, sum);
}

}  // namespace hxw::simd
