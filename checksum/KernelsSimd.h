// The processor-specific sum and CRC kernel bodies behind checksum/Kernels.h. One body is built:
// x86/ on x86 processors, generic/ (which offers none of them) everywhere else.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/CpuFeatures.h"

namespace hxw::simd {

// Each may be called only when Cpu() reports its instruction set.
uint16_t Crc16Clmul(uint16_t crc, const uint8_t* data, size_t size);
uint64_t ByteSumSse2(const uint8_t* data, size_t size);
uint64_t ByteSumAvx2(const uint8_t* data, size_t size);
void EvenOddSumsSse2(const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd);
void EvenOddSumsAvx2(const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd);

}  // namespace hxw::simd

namespace hxw {
// The table CRC, sixteen bytes per step; the SIMD CRC finishes with it.
uint16_t Crc16Slice16(uint16_t crc, const uint8_t* data, size_t size);
}  // namespace hxw
