// Processors without the x86 kernels report none of their instruction sets.
#include "base/CpuFeatures.h"

namespace hxw::simd {

const Features& Cpu() {
    static const Features none;
    return none;
}

}  // namespace hxw::simd
