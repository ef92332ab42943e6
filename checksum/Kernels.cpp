/*
 * Dispatches the CRC-16 and byte-sum kernels. Crc16, ByteSum and EvenOddSums go through BestCrc or
 * BestSum, which ask KernelAvailable on first use and keep the fastest form; the With variants
 * then switch to the SIMD bodies, the sliced table or the plain loops. The CRC tables are built at
 * compile time and shared by the bytewise and slice-by-16 forms.
 */
#include "checksum/Kernels.h"

#include "checksum/KernelsSimd.h"

namespace hxw {
namespace {

// kCrc.t[0] is the byte table of the polynomial; kCrc.t[k][i] is the effect of byte i followed
// by k zero bytes, so sixteen bytes can be taken in one step.
struct CrcTables {
    // Each row k is row k - 1 pushed through one more zero byte with the bytewise step (x >> 8) ^
    // t[0][x & 0xFF].
    uint16_t t[16][256];
    constexpr CrcTables() : t() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            // Reflected polynomial: shift right, and XOR 0x8408 whenever a one bit falls out.
            for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0x8408u : c >> 1;
            t[0][i] = static_cast<uint16_t>(c);
        }
        for (int k = 1; k < 16; ++k)
            for (unsigned i = 0; i < 256; ++i)
                t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
};
// constexpr, so the tables are constant-initialized and ready before any code runs.
constexpr CrcTables kCrc;

uint16_t Crc16Bytewise(uint16_t crc, const uint8_t* data, size_t size) {
    uint32_t c = crc;
    while (size--) c = kCrc.t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}

uint64_t ByteSumBytewise(const uint8_t* data, size_t size) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

void EvenOddSumsBytewise(const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd) {
    // Adds onto the caller's totals without clearing them first.
    for (size_t i = 0; i < size; ++i) (i % 2 ? odd : even) += data[i];
}

CrcKernel BestCrc() {
    // A function-local static: the processor is asked once, on the first call, and the choice is
    // kept for the run.
    static const CrcKernel best = KernelAvailable(CrcKernel::Clmul) ? CrcKernel::Clmul : CrcKernel::Slice16;
    return best;
}

SumKernel BestSum() {
    static const SumKernel best = KernelAvailable(SumKernel::Avx2)   ? SumKernel::Avx2
                                  : KernelAvailable(SumKernel::Sse2) ? SumKernel::Sse2
                                                                     : SumKernel::Bytewise;
    return best;
}

}  // namespace

uint16_t Crc16Slice16(uint16_t crc, const uint8_t* d, size_t size) {
    uint32_t c = crc;
    const auto& t = kCrc.t;
    while (size >= 16) {
        // The CRC's two bytes meet d[0] (low) and d[1] (high), as two bytewise steps would.
        c ^= static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8;
        // Byte j of the block has 15 - j bytes after it, so it goes through t[15 - j]; c >> 8 is a
        // single byte because c holds 16 bits.
        c = t[15][c & 0xFF] ^ t[14][c >> 8] ^ t[13][d[2]] ^ t[12][d[3]] ^ t[11][d[4]] ^ t[10][d[5]] ^
            t[9][d[6]] ^ t[8][d[7]] ^ t[7][d[8]] ^ t[6][d[9]] ^ t[5][d[10]] ^ t[4][d[11]] ^ t[3][d[12]] ^
            t[2][d[13]] ^ t[1][d[14]] ^ t[0][d[15]];
        d += 16;
        size -= 16;
    }
    // The fewer than 16 remaining bytes go bytewise; a size below 16 skips the loop entirely.
    return Crc16Bytewise(static_cast<uint16_t>(c), d, size);
}

bool KernelAvailable(CrcKernel kernel) {
    // Bytewise and Slice16 need nothing from the processor, so only Clmul can be unavailable.
    return kernel != CrcKernel::Clmul || (simd::Cpu().Pclmul && simd::Cpu().Sse41);
}

bool KernelAvailable(SumKernel kernel) {
    if (kernel == SumKernel::Sse2) return simd::Cpu().Sse2;
    if (kernel == SumKernel::Avx2) return simd::Cpu().Avx2;
    return true;
}

const char* KernelName(CrcKernel kernel) {
    return kernel == CrcKernel::Clmul ? "clmul" : kernel == CrcKernel::Slice16 ? "slice16" : "bytewise";
}

const char* KernelName(SumKernel kernel) {
    return kernel == SumKernel::Avx2 ? "avx2" : kernel == SumKernel::Sse2 ? "sse2" : "bytewise";
}

uint16_t Crc16With(CrcKernel kernel, uint16_t crc, const uint8_t* data, size_t size) {
    switch (kernel) {
        case CrcKernel::Clmul:
            return simd::Crc16Clmul(crc, data, size);
        case CrcKernel::Slice16:
            return Crc16Slice16(crc, data, size);
        // Taken for Bytewise and for any other value.
        default:
            return Crc16Bytewise(crc, data, size);
    }
}

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size) {
    return Crc16With(BestCrc(), crc, data, size);
}

uint64_t ByteSumWith(SumKernel kernel, const uint8_t* data, size_t size) {
    switch (kernel) {
        case SumKernel::Avx2:
            return simd::ByteSumAvx2(data, size);
        case SumKernel::Sse2:
            return simd::ByteSumSse2(data, size);
        default:
            return ByteSumBytewise(data, size);
    }
}

uint64_t ByteSum(const uint8_t* data, size_t size) { return ByteSumWith(BestSum(), data, size); }

void EvenOddSumsWith(SumKernel kernel, const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd) {
    switch (kernel) {
        case SumKernel::Avx2:
            return simd::EvenOddSumsAvx2(data, size, even, odd);
        case SumKernel::Sse2:
            return simd::EvenOddSumsSse2(data, size, even, odd);
        default:
            return EvenOddSumsBytewise(data, size, even, odd);
    }
}

void EvenOddSums(const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd) {
    EvenOddSumsWith(BestSum(), data, size, even, odd);
}

}  // namespace hxw
