// x86 sum and CRC kernel bodies. Each function carries its own target attribute, so the file
// builds for any x86 and a function runs only after Cpu() has found its instructions.
#include <immintrin.h>

#include "checksum/KernelsSimd.h"

namespace hxw::simd {
namespace {

// x^n modulo the CRC-CCITT polynomial x^16 + x^12 + x^5 + 1, as a 64-bit operand in the bit order
// of the reflected CRC: the coefficient of x^e at bit 63 - e.
constexpr uint64_t Fold(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x11021;
    }
    uint64_t v = 0;
    for (unsigned e = 0; e < 16; ++e)
        if (r >> e & 1) v |= uint64_t{1} << (63 - e);
    return v;
}

// A 128-bit block in reflected order holds x^127 ... x^64 in its low half H and x^63 ... x^0 in its
// high half L. Moving it d bits further on is H * x^(d+64) + L * x^d; the carry-less products of a
// reflected pair come out one bit short, hence the constants x^(d+63) and x^(d-1).
constexpr uint64_t kFold128High = Fold(128 + 63), kFold128Low = Fold(128 - 1);
constexpr uint64_t kFold512High = Fold(512 + 63), kFold512Low = Fold(512 - 1);

__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldBlock(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("sse2"))) inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("sse2"))) inline uint64_t Lanes(__m128i v) {
    alignas(16) uint64_t q[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
    return q[0] + q[1];
}

__attribute__((target("avx2"))) inline uint64_t Lanes(__m256i v) {
    alignas(32) uint64_t q[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), v);
    return q[0] + q[1] + q[2] + q[3];
}

}  // namespace

__attribute__((target("pclmul,sse4.1"))) uint16_t Crc16Clmul(uint16_t crc, const uint8_t* p, size_t size) {
    if (size < 64) return Crc16Slice16(crc, p, size);
    // The initial value acts as if XORed into the first two bytes.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(crc));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    size -= 64;
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(kFold512Low), static_cast<long long>(kFold512High));
    while (size >= 64) {
        x0 = _mm_xor_si128(FoldBlock(x0, k512), Load(p));
        x1 = _mm_xor_si128(FoldBlock(x1, k512), Load(p + 16));
        x2 = _mm_xor_si128(FoldBlock(x2, k512), Load(p + 32));
        x3 = _mm_xor_si128(FoldBlock(x3, k512), Load(p + 48));
        p += 64;
        size -= 64;
    }
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(kFold128Low), static_cast<long long>(kFold128High));
    __m128i x = _mm_xor_si128(FoldBlock(x0, k128), x1);
    x = _mm_xor_si128(FoldBlock(x, k128), x2);
    x = _mm_xor_si128(FoldBlock(x, k128), x3);
    while (size >= 16) {
        x = _mm_xor_si128(FoldBlock(x, k128), Load(p));
        p += 16;
        size -= 16;
    }
    // The folded block is congruent to everything read so far: its CRC from 0 is the CRC so far.
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return Crc16Slice16(Crc16Slice16(0, rest, 16), p, size);
}

__attribute__((target("sse2"))) uint64_t ByteSumSse2(const uint8_t* data, size_t size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), zero));
        b = _mm_add_epi64(
            b, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16)), zero));
    }
    uint64_t sum = Lanes(_mm_add_epi64(a, b));
    for (; i < size; ++i) sum += data[i];
    return sum;
}

__attribute__((target("avx2"))) uint64_t ByteSumAvx2(const uint8_t* data, size_t size) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero;
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        a = _mm256_add_epi64(
            a, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), zero));
        b = _mm256_add_epi64(
            b, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)), zero));
    }
    uint64_t sum = Lanes(_mm256_add_epi64(a, b));
    for (; i < size; ++i) sum += data[i];
    return sum;
}

__attribute__((target("sse2"))) void EvenOddSumsSse2(const uint8_t* data, size_t size, uint64_t& even,
                                                     uint64_t& odd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0x00FF);
    __m128i e = zero, o = zero;
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        e = _mm_add_epi64(e, _mm_sad_epu8(_mm_and_si128(v, low), zero));
        o = _mm_add_epi64(o, _mm_sad_epu8(_mm_srli_epi16(v, 8), zero));
    }
    even += Lanes(e);
    odd += Lanes(o);
    for (; i < size; ++i) (i % 2 ? odd : even) += data[i];
}

__attribute__((target("avx2"))) void EvenOddSumsAvx2(const uint8_t* data, size_t size, uint64_t& even,
                                                     uint64_t& odd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_set1_epi16(0x00FF);
    __m256i e = zero, o = zero;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        e = _mm256_add_epi64(e, _mm256_sad_epu8(_mm256_and_si256(v, low), zero));
        o = _mm256_add_epi64(o, _mm256_sad_epu8(_mm256_srli_epi16(v, 8), zero));
    }
    even += Lanes(e);
    odd += Lanes(o);
    for (; i < size; ++i) (i % 2 ? odd : even) += data[i];
}

}  // namespace hxw::simd
