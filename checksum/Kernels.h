// Inner loops of the checksums, in the fastest form the processor offers (those of reading
// hexadecimal text are in base/HexKernels.h). Each loop has a plain reference form, kept and
// tested against the faster ones; the best available form is chosen once, the first time it is
// needed, by asking the processor (the Windows builds run on any x86, so nothing is assumed at
// build time).
#pragma once
#include <cstddef>
#include <cstdint>

namespace hxw {

enum class CrcKernel { Bytewise, Slice16, Clmul };
enum class SumKernel { Bytewise, Sse2, Avx2 };

bool KernelAvailable(CrcKernel kernel);
bool KernelAvailable(SumKernel kernel);
// Names for reports ("clmul", "avx2", ...).
const char* KernelName(CrcKernel kernel);
const char* KernelName(SumKernel kernel);

// The reflected CRC-CCITT (polynomial 0x8408, no final XOR) continued from crc over data.
uint16_t Crc16With(CrcKernel kernel, uint16_t crc, const uint8_t* data, size_t size);
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size);

// Sum of all bytes of data.
uint64_t ByteSumWith(SumKernel kernel, const uint8_t* data, size_t size);
uint64_t ByteSum(const uint8_t* data, size_t size);
// Adds the bytes at even positions of data (0, 2, ...) to even and those at odd positions to odd.
void EvenOddSumsWith(SumKernel kernel, const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd);
void EvenOddSums(const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd);

}  // namespace hxw
