// The inner loop of reading hexadecimal record text, in the fastest form the processor offers.
// The plain table form is kept and tested against the faster ones; the best available form is
// chosen once, the first time it is needed, by asking the processor (the Windows builds run on
// any x86, so nothing is assumed at build time).
#pragma once
#include <cstddef>
#include <cstdint>

namespace hxw {

enum class HexKernel { Scalar, Sse41, Avx2 };

bool KernelAvailable(HexKernel kernel);
// Names for reports ("avx2", "sse4.1", "scalar").
const char* KernelName(HexKernel kernel);

// Turns pairs two-character hexadecimal numbers at text (2 * pairs characters, upper or lower
// case) into bytes. True when every character is a hexadecimal digit; false otherwise, and out
// then holds nothing useful: such text needs the lenient field reading.
bool DecodePlainPairsWith(HexKernel kernel, const char* text, size_t pairs, uint8_t* out);
bool DecodePlainPairs(const char* text, size_t pairs, uint8_t* out);
// The sum modulo 256 of the same numbers; true when every character is a hexadecimal digit.
bool SumPlainPairsWith(HexKernel kernel, const char* text, size_t pairs, uint8_t& sum);
bool SumPlainPairs(const char* text, size_t pairs, uint8_t& sum);

}  // namespace hxw
