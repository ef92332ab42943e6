// Every fast hexadecimal kernel against the table reading it replaces, on random text at every
// alignment and record length.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/HexKernels.h"
#include "base/HexText.h"

using namespace hxw;

namespace {
// Kernel names as std::string, so they can be streamed into failure messages and edited by
// TestName.
std::string Name(HexKernel k) { return KernelName(k); }

// One run per kernel; a kernel this processor does not offer is reported as skipped.
class HexKernels : public ::testing::TestWithParam<HexKernel> {
  protected:
    // Skipping here ends the test before its body runs, so a kernel the processor lacks is never
    // called.
    void SetUp() override {
        if (!KernelAvailable(GetParam()))
            GTEST_SKIP() << Name(GetParam()) << " is not offered by this processor";
    }
};

// The kernel's name as a test name ("sse4.1" becomes "sse4_1").
std::string TestName(const ::testing::TestParamInfo<HexKernel>& info) {
    // Test names may not contain '.', so each dot is replaced with '_'.
    std::string name = Name(info.param);
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}
}  // namespace

// Runs every TEST_P below once per kernel (Scalar, Sse41, Avx2), naming each run through TestName.
INSTANTIATE_TEST_SUITE_P(Each, HexKernels,
                         ::testing::Values(HexKernel::Scalar, HexKernel::Sse41, HexKernel::Avx2), TestName);

namespace {
// The reference: two table look-ups per pair.
bool ReferenceDecode(const char* text, size_t pairs, std::vector<uint8_t>& out) {
    // Both halves of each pair are looked up in kHexValue, where 0xFF marks a non-digit. The
    // output byte is still filled when a half is a non-digit; `lo & 0xF` keeps the low half to
    // four bits. Callers then compare only the returned flag, not the bytes.
    out.assign(pairs, 0);
    bool plain = true;
    for (size_t i = 0; i < pairs; ++i) {
        const uint8_t hi = kHexValue[static_cast<uint8_t>(text[2 * i])];
        const uint8_t lo = kHexValue[static_cast<uint8_t>(text[2 * i + 1])];
        if (hi == 0xFF || lo == 0xFF) plain = false;
        out[i] = static_cast<uint8_t>(hi << 4 | (lo & 0xF));
    }
    return plain;
}

// The sum is kept in an unsigned and cut to a byte, which is the total modulo 256. For example,
// bytes 0xFF and 0x02 total 0x101, giving 0x01.
uint8_t ReferenceSum(const std::vector<uint8_t>& bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<uint8_t>(sum);
}

// `rng() % 22` picks from the 22 characters of `digits` and leaves out its closing NUL. Both
// letter cases appear, so kernels must accept either.
std::string RandomDigits(size_t n, std::mt19937& rng) {
    static const char digits[] = "0123456789abcdefABCDEF";
    std::string s(n, '0');
    for (auto& c : s) c = digits[rng() % 22];
    return s;
}
}  // namespace

// Covers every pair count from 0 to 255, including the empty record. The text starts after `align`
// filler characters.
TEST_P(HexKernels, PlainTextOfEveryRecordLengthAtEveryAlignment) {
    std::mt19937 rng(31);
    const HexKernel kernel = GetParam();
    for (size_t pairs = 0; pairs <= 255; ++pairs) {
        // Below 40 pairs every alignment from 0 to 31 is tried. From 40 pairs on, the step is 7,
        // giving alignments 0, 7, 14, 21 and 28.
        for (size_t align = 0; align < 32; align += (pairs < 40 ? 1 : 7)) {
            const std::string text = std::string(align, 'x') + RandomDigits(2 * pairs, rng);
            const std::vector<char> exact(text.begin() + static_cast<long>(align), text.end());
            // `got` has one byte more than the pairs, set to 0xA5 as a sentinel. If that byte has
            // changed after decoding, the kernel wrote past `pairs` bytes. The sentinel is resized
            // away before `got` is compared with the reference.
            std::vector<uint8_t> expected, got(pairs + 1, 0xA5);
            ASSERT_TRUE(ReferenceDecode(exact.data(), pairs, expected));
            ASSERT_TRUE(DecodePlainPairsWith(kernel, exact.data(), pairs, got.data()))
                << Name(kernel) << " pairs " << pairs << " align " << align;
            EXPECT_EQ(got[pairs], 0xA5) << "wrote past the end";
            got.resize(pairs);
            ASSERT_EQ(got, expected) << Name(kernel) << " pairs " << pairs << " align " << align;
            uint8_t sum = 0;
            ASSERT_TRUE(SumPlainPairsWith(kernel, exact.data(), pairs, sum));
            ASSERT_EQ(sum, ReferenceSum(expected))
                << Name(kernel) << " pairs " << pairs << " align " << align;
        }
    }
}

// Each position of each record length gets one non-digit in turn. Both decoding and summing must
// then report failure.
TEST_P(HexKernels, ANonDigitAtAnyPositionOfAnyRecordLengthIsNoticed) {
    // Neighbours of the digit ranges, the line ends, blanks, signs and bytes above 0x7F.
    const char strangers[] = {'/',
                              ':',
                              '@',
                              'G',
                              '`',
                              'g',
                              ' ',
                              '\r',
                              '\n',
                              '\0',
                              '+',
                              '-',
                              'x',
                              'X',
                              static_cast<char>(0x80),
                              static_cast<char>(0xB0),
                              static_cast<char>(0xC1),
                              static_cast<char>(0xE6),
                              static_cast<char>(0xFF)};
    std::mt19937 rng(41);
    const HexKernel kernel = GetParam();
    for (size_t pairs = 1; pairs <= 255; ++pairs) {
        const std::string digits = RandomDigits(2 * pairs, rng);
        for (size_t at = 0; at < 2 * pairs; ++at) {
            std::vector<char> text(digits.begin(), digits.end());
            // The filler is drawn at random from `strangers`, so across all positions every kind
            // of stranger is met.
            text[at] = strangers[rng() % sizeof strangers];
            std::vector<uint8_t> got(pairs);
            ASSERT_FALSE(DecodePlainPairsWith(kernel, text.data(), pairs, got.data()))
                << Name(kernel) << " pairs " << pairs << " position " << at << " char "
                << static_cast<int>(static_cast<uint8_t>(text[at]));
            uint8_t sum = 0;
            ASSERT_FALSE(SumPlainPairsWith(kernel, text.data(), pairs, sum))
                << Name(kernel) << " pairs " << pairs << " position " << at;
        }
    }
}

// The reference decides the expected outcome here, so the kernel must agree on acceptance for all
// 256 byte values. It must also match the bytes and the sum whenever the text is plain.
TEST_P(HexKernels, EveryCharacterValueInEitherHalfOfAPair) {
    std::mt19937 rng(51);
    const HexKernel kernel = GetParam();
    for (size_t pairs : {1u, 8u, 16u, 33u, 64u}) {
        const std::string digits = RandomDigits(2 * pairs, rng);
        for (int c = 0; c < 256; ++c) {
            for (size_t half = 0; half < 2; ++half) {
                std::vector<char> text(digits.begin(), digits.end());
                // Chooses a random pair and then its high (half 0) or low (half 1) character. With
                // 8 pairs, a draw of 5 and half 1 gives `at` = 11.
                const size_t at = 2 * (rng() % pairs) + half;
                text[at] = static_cast<char>(c);
                std::vector<uint8_t> expected, got(pairs);
                const bool plain = ReferenceDecode(text.data(), pairs, expected);
                ASSERT_EQ(DecodePlainPairsWith(kernel, text.data(), pairs, got.data()), plain)
                    << Name(kernel) << " char " << c;
                uint8_t sum = 0;
                ASSERT_EQ(SumPlainPairsWith(kernel, text.data(), pairs, sum), plain)
                    << Name(kernel) << " char " << c;
                if (plain) {
                    EXPECT_EQ(sum, ReferenceSum(expected)) << Name(kernel) << " char " << c;
                }
                if (plain) {
                    EXPECT_EQ(got, expected) << Name(kernel) << " char " << c;
                }
            }
        }
    }
}

// All-'F' text makes every byte 0xFF, so the total grows as fast as it can. For 4111 pairs it
// reaches 1048305, whose low byte 0xF1 is the sum the kernel must return.
TEST_P(HexKernels, SumsOfLongTextWrapOnlyModulo256) {
    std::mt19937 rng(61);
    const HexKernel kernel = GetParam();
    for (size_t pairs : {4111u, 4112u, 4113u, 20000u}) {
        for (const std::string& text : {std::string(2 * pairs, 'F'), RandomDigits(2 * pairs, rng)}) {
            std::vector<uint8_t> expected;
            ASSERT_TRUE(ReferenceDecode(text.data(), pairs, expected));
            uint8_t sum = 0;
            ASSERT_TRUE(SumPlainPairsWith(kernel, text.data(), pairs, sum));
            EXPECT_EQ(sum, ReferenceSum(expected)) << Name(kernel) << " pairs " << pairs;
        }
    }
}
