// Every fast sum and CRC kernel against the plain loop it replaces, on random data at every alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checksum/Kernels.h"

using namespace hxw;

namespace {
// Every test length runs up to this; the buffers carry 64 spare bytes so the alignment offsets and
// the next byte read at p[len] stay inside them.
constexpr size_t kMaxLength = 4096;

// One bit at a time, straight from the polynomial: the reference for every CRC kernel.
uint16_t BitwiseCrcStep(uint16_t crc, uint8_t b) {
    // The bit-at-a-time CRC update for one byte: XOR the byte into the low bits, then eight shift
    // steps through the reflected polynomial.
    unsigned c = crc ^ b;
    for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
    return static_cast<uint16_t>(c);
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Copies data into a buffer of exactly its size, so a kernel that reads past the end trips the
// address sanitizer.
std::vector<uint8_t> Exact(const uint8_t* data, size_t n) { return std::vector<uint8_t>(data, data + n); }

// Forwards to KernelName, so test output and generated test names use the same label.
template <class Kernel>
std::string Name(Kernel k) {
    return KernelName(k);
}

// One run per kernel; a kernel this processor does not offer is reported as skipped.
template <class Kernel>
class EachKernel : public ::testing::TestWithParam<Kernel> {
  protected:
    // GTEST_SKIP marks the test skipped instead of passed, so a run on a processor without the
    // instructions shows what was not tested.
    void SetUp() override {
        if (!KernelAvailable(this->GetParam()))
            GTEST_SKIP() << Name(this->GetParam()) << " is not offered by this processor";
    }
};
using CrcKernels = EachKernel<CrcKernel>;
using SumKernels = EachKernel<SumKernel>;

// The kernel's name as a test name ("clmul", "avx2", ...).
template <class Kernel>
std::string TestName(const ::testing::TestParamInfo<Kernel>& info) {
    return Name(info.param);
}
}  // namespace

// Each kernel becomes one test instance, named by TestName.
INSTANTIATE_TEST_SUITE_P(Each, CrcKernels,
                         ::testing::Values(CrcKernel::Bytewise, CrcKernel::Slice16, CrcKernel::Clmul),
                         TestName<CrcKernel>);
INSTANTIATE_TEST_SUITE_P(Each, SumKernels,
                         ::testing::Values(SumKernel::Bytewise, SumKernel::Sse2, SumKernel::Avx2),
                         TestName<SumKernel>);

// The expected CRC is carried forward one byte per length, so each length costs a single bitwise
// step. At alignments 0..15 a fresh random init is drawn each time.
TEST_P(CrcKernels, EqualsTheBitwiseLoopAtEveryAlignmentAndLength) {
    const auto data = RandomBytes(kMaxLength + 64, 11);
    std::mt19937 rng(12);
    const CrcKernel kernel = GetParam();
    for (size_t align = 0; align < 16; ++align) {
        const uint16_t init = static_cast<uint16_t>(rng());
        uint16_t expected = init;
        for (size_t len = 0; len <= kMaxLength; ++len) {
            const uint8_t* p = data.data() + align;
            ASSERT_EQ(Crc16With(kernel, init, p, len), expected)
                << Name(kernel) << " align " << align << " length " << len << " init " << init;
            expected = BitwiseCrcStep(expected, p[len]);
        }
    }
}

// Lengths on both sides of 64 and 128, and 99999, compare each kernel with the bytewise one on
// buffers of exactly that size, so a read past the end is caught by the sanitizer.
TEST_P(CrcKernels, PublishedCheckValuesAndExactBuffers) {
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(check.data());
    const auto big = RandomBytes(100000, 13);
    const CrcKernel kernel = GetParam();
    EXPECT_EQ(Crc16With(kernel, 0x0000, p, 9), 0x2189) << Name(kernel);
    EXPECT_EQ(Crc16With(kernel, 0xFFFF, p, 9), 0x6F91) << Name(kernel);
    for (size_t len : {64u, 65u, 127u, 128u, 129u, 4095u, 99999u}) {
        const auto exact = Exact(big.data(), len);
        EXPECT_EQ(Crc16With(kernel, 0x1D0F, exact.data(), len),
                  Crc16With(CrcKernel::Bytewise, 0x1D0F, exact.data(), len))
            << Name(kernel) << " length " << len;
    }
}

// Feeding the CRC of the first 777 bytes in as the init for the rest must give the CRC of all
// 100000 bytes.
TEST(Crc16, ContinuingOverPiecesGivesTheCrcOfTheWhole) {
    const auto big = RandomBytes(100000, 13);
    const uint16_t whole = Crc16(0xFFFF, big.data(), big.size());
    EXPECT_EQ(Crc16(Crc16(0xFFFF, big.data(), 777), big.data() + 777, big.size() - 777), whole);
}

// Even and odd mean the byte's index counted from p. Running totals carried one byte per length
// give the expected values, and alignments up to 31 cover every offset within a 32-byte vector.
TEST_P(SumKernels, EqualsTheBytewiseLoopAtEveryAlignmentAndLength) {
    const auto data = RandomBytes(kMaxLength + 64, 21);
    const SumKernel kernel = GetParam();
    for (size_t align = 0; align < 32; ++align) {
        const uint8_t* p = data.data() + align;
        uint64_t total = 0, even = 0, odd = 0;
        for (size_t len = 0; len <= kMaxLength; ++len) {
            ASSERT_EQ(ByteSumWith(kernel, p, len), total)
                << Name(kernel) << " align " << align << " length " << len;
            uint64_t e = 5, o = 7;  // the kernels add to what is there
            EvenOddSumsWith(kernel, p, len, e, o);
            ASSERT_EQ(e, even + 5) << Name(kernel) << " align " << align << " length " << len;
            ASSERT_EQ(o, odd + 7) << Name(kernel) << " align " << align << " length " << len;
            total += p[len];
            (len % 2 ? odd : even) += p[len];
        }
    }
}

// A mebibyte of 0xFF sums to 255 << 20 in 64 bits. With the last byte dropped there are 2^19 even
// and 2^19 - 1 odd bytes, so the odd total is 255 less. Lengths 31 to 65 sit around 16- and
// 32-byte vector widths.
TEST_P(SumKernels, AllOnesNeverOverflowAndExactBuffers) {
    std::vector<uint8_t> ones(1 << 20, 0xFF);
    const SumKernel kernel = GetParam();
    EXPECT_EQ(ByteSumWith(kernel, ones.data(), ones.size()), 255u << 20) << Name(kernel);
    uint64_t e = 0, o = 0;
    EvenOddSumsWith(kernel, ones.data(), ones.size() - 1, e, o);
    EXPECT_EQ(e, 255u << 19);
    EXPECT_EQ(o, (255u << 19) - 255);
    for (size_t len : {31u, 32u, 33u, 65u}) {
        const auto exact = Exact(ones.data(), len);
        EXPECT_EQ(ByteSumWith(kernel, exact.data(), len), 255u * len) << Name(kernel);
    }
}
