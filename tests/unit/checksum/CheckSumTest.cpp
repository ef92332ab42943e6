/*
 * Tests the image checksum engine: first the CRC-16 routine on its own, then CheckSumFile and the
 * helpers it uses, on small image files built in a temporary folder. Each image is a header from
 * Header followed by a body, and the fixture's Image writes it and returns its path. After each
 * call the tests read the engine's LastCheckSum and LastResult. A refused call must set LastResult
 * but leave LastCheckSum as it was, so those tests first store a marker value in it. The expected
 * values show that kind 0 is a plain sum, kind 1 its one's complement and kind 2 the CRC.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/support/TestFiles.h"
#include "engine/HxwConverter.h"
#include "base/ResultCodes.h"
#include "checksum/Kernels.h"

using namespace testfiles;

namespace {
using Engine = HxwConverter;

// Builds a body from byte values so bytes such as 0 and 0xFF can be written without escapes; each
// int is cut to its low 8 bits.
std::string Body(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Reference CRC for the kernel tests: one byte per outer pass, shifting right through the
// reflected polynomial 0x8408, then folding in the high byte of the old value. It continues from
// any start value, so it can be compared for any init.
uint16_t BytewiseCrc(uint16_t crc, const std::string& data) {
    for (unsigned char b : data) {
        unsigned c = (crc ^ b) & 0xFF;
        for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
        crc = static_cast<uint16_t>(c ^ (crc >> 8));
    }
    return crc;
}

class CheckSum : public ::testing::Test {
  protected:
    // Writes header and body under the fixture's temporary folder and returns the path; pass a
    // different name when a test needs two images at once.
    std::string Image(uint32_t start, uint32_t end, const char* type, const std::string& body,
                      const std::string& name = "a.hxw") {
        const std::string path = dir / name;
        WriteWhole(path, Header(start, end, type) + body);
        return path;
    }
    TempFolder dir;
    Engine engine;
};
}  // namespace

// A single byte from init 0 gives the table entry for that byte, so bytes 1, 128 and 255 check
// three entries. The nine-digit string checks the two published parameter sets that differ only in
// init.
TEST(Crc16, TableEntriesAndPublishedCheckValues) {
    const uint8_t one = 1, top = 128, all = 255;
    EXPECT_EQ(hxw::Crc16(0, &one, 1), 0x1189);
    EXPECT_EQ(hxw::Crc16(0, &top, 1), 0x8408);
    EXPECT_EQ(hxw::Crc16(0, &all, 1), 0x0F78);
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(hxw::Crc16(0x0000, p, 9), 0x2189);  // CRC-16/KERMIT
    EXPECT_EQ(hxw::Crc16(0xFFFF, p, 9), 0x6F91);  // CRC-16/MCRF4XX
}

// Lengths lie on both sides of 8 and 16 so the eight-byte inner path, its tail, and the empty
// input are all reached; each length is tried with three start values.
TEST(Crc16, EightBytesAtOnceMatchesOneByteAtATime) {
    std::mt19937 rng(5);
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 1000u}) {
        std::string data(len, '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        for (uint16_t init : {0x0000, 0xFFFF, 0x1D0F}) {
            EXPECT_EQ(hxw::Crc16(init, reinterpret_cast<const uint8_t*>(data.data()), len),
                      BytewiseCrc(init, data))
                << "len " << len << " init " << init;
        }
    }
}

// Worked values: 1+2+3 = 6; the one's complement of that is 0xFFFF-6 = 0xFFF9; 300 bytes of 0xFF
// sum to 76500 = 0x12AD4, kept to 16 bits as 0x2AD4. Type "1" reads two little-endian bytes per
// address (0x34,0x12 gives 0x1234). Type "3" does the same over two addresses: 0x03FF + 0x0001 =
// 0x0400. An init of 0x1FFFF gives the same CRC as 0xFFFF, so only the low 16 bits of the init are
// used.
TEST_F(CheckSum, SumOnesAndCrcOfSmallBodies) {
    struct Case {
        uint32_t start, end;
        const char* type;
        std::string body;
        uint8_t kind;
        uint32_t crcInit;
        uint16_t value;
    } cases[] = {
        {0x100, 0x102, "0", Body({1, 2, 3}), 0, 0, 0x0006},
        {0x100, 0x102, "0", Body({1, 2, 3}), 1, 0, 0xFFF9},
        {0, 299, "0", std::string(300, '\xFF'), 0, 0, 0x2AD4},
        {0x200, 0x208, "0", "123456789", 2, 0, 0x2189},
        {0x200, 0x208, "0", "123456789", 2, 0xFFFF, 0x6F91},
        {0x200, 0x208, "0", "123456789", 2, 0x1FFFF, 0x6F91},
        {0x10, 0x10, "1", Body({0x34, 0x12}), 0, 0, 0x1234},
        {0x10, 0x11, "3", Body({0xFF, 0x03, 0x01, 0x00}), 0, 0, 0x0400},
    };
    for (const auto& c : cases) {
        const auto path = Image(c.start, c.end, c.type, c.body);
        EXPECT_EQ(engine.CheckSumFile(path, c.kind, c.crcInit, false, 0, 0), rc::Ok);
        EXPECT_EQ(engine.LastCheckSum, c.value) << "kind " << int(c.kind) << " type " << c.type;
        EXPECT_EQ(engine.LastResult, rc::Ok);
    }
}

// Each candidate first line is padded to a 512-byte header and followed by three body bytes; a
// trailing space, lower case, a leading space or an empty line must be refused with HxwFormat00.
TEST_F(CheckSum, MagicLineMustMatchExactly) {
    const std::string tail = "00000000,00000002\r\n0\r\n";
    struct Case {
        std::string first;
        uint32_t code;
    } cases[] = {
        {"OMK-ZV HXW file.\r\n", rc::Ok},           {"OMK-ZV HXW file.\n", rc::Ok},
        {"OMK-ZV HXW file. \r\n", rc::HxwFormat00}, {"omk-zv hxw file.\r\n", rc::HxwFormat00},
        {" OMK-ZV HXW file.\r\n", rc::HxwFormat00}, {"", rc::HxwFormat00},
    };
    for (const auto& c : cases) {
        std::string file = c.first + tail;
        file.resize(512, ' ');
        // The address fields sit at fixed offsets whatever the line ends; keep them where readers look.
        if (c.code == rc::Ok) file = Header(0, 2, "0");
        WriteWhole(dir / "m.hxw", file + Body({1, 2, 3}));
        EXPECT_EQ(engine.CheckSumFile(dir / "m.hxw", 0, 0, false, 0, 0), c.code) << c.first;
    }
    // LF-only lines: the reader takes the type from line 3 and the range from the fixed offsets.
    std::string lf = "OMK-ZV HXW file.\n00000000,00000002\n0\n";
    lf.resize(512, ' ');
    // The LF-only first line is one byte shorter, so the start and end fields are written over the
    // text at offsets 18 and 27, where a CRLF header has them.
    lf.replace(18, 8, "00000000");
    lf.replace(27, 8, "00000002");
    WriteWhole(dir / "lf.hxw", lf + Body({1, 2, 3}));
    EXPECT_EQ(engine.CheckSumFile(dir / "lf.hxw", 0, 0, false, 0, 0), rc::Ok);
}

// Types "1" and "3" accept only the plain sum. For type "2" the byte at body offset 256 decides: 4
// is refused for kind 1, 8 for kind 2, and 0x80 is a format error. Types "5" and "F" are refused
// for every kind tried.
TEST_F(CheckSum, RefusalsByTypeLeaveTheLastValueAlone) {
    std::string wordBody(1024, '\0');
    struct Case {
        const char* type;
        int modeByte;  // -1: none
        uint8_t kind;
        uint32_t code;
    } cases[] = {
        {"1", -1, 1, rc::Hxw720},        {"1", -1, 2, rc::Hxw720},      {"3", -1, 1, rc::Hxw4500},
        {"3", -1, 2, rc::Hxw4500},       {"2", 4, 1, rc::Hxw4Byte},     {"2", 8, 2, rc::Hxw8Byte},
        {"2", 0x80, 1, rc::HxwFormat00}, {"5", -1, 0, rc::HxwFormat00}, {"5", -1, 2, rc::HxwFormat00},
        {"F", -1, 0, rc::HxwFormat00},
    };
    for (const auto& c : cases) {
        std::string body = std::string(1024, '\x01');
        if (c.modeByte >= 0) body[256] = static_cast<char>(c.modeByte);
        const auto path = Image(0, 3, c.type, body);
        engine.LastCheckSum = 0xBEEF;
        EXPECT_EQ(engine.CheckSumFile(path, c.kind, 0, false, 0, 0), c.code)
            << c.type << " kind " << int(c.kind);
        EXPECT_EQ(engine.LastResult, c.code);
        EXPECT_EQ(engine.LastCheckSum, 0xBEEF);
    }
    // The sum total of the same series file is computed.
    EXPECT_EQ(engine.CheckSumFile(Image(0, 0, "1", Body({0x34, 0x12})), 0, 0, false, 0, 0), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, 0x1234);
}

// The body byte at offset i equals i, so address 0x1000+i holds i. Each bad domain is tried for
// kinds 1 and 2 and must leave the marker 0x5A5A in LastCheckSum.
TEST_F(CheckSum, ManualDomainChecksInOrder) {
    std::string body;
    for (int i = 0; i < 0x100; ++i) body += static_cast<char>(i);
    const auto path = Image(0x1000, 0x10FF, "0", body);
    struct Case {
        uint32_t start, end;
        uint32_t code;
    } cases[] = {
        {0x0FFF, 0x10FF, rc::StartAddress},   {0x1000, 0x1100, rc::EndAddress}, {0x1010, 0x100F, rc::Address},
        {0x0FFF, 0x0FF0, rc::StartAddress},  // start below the header and above end: 0x6000 first
        {0x10FF, 0x1100, rc::EndAddress},    // end above the header: 0x6001 before 0x6002
        {0x1100, 0x10FF + 1, rc::EndAddress},
    };
    // The last case starts above the header's end yet gets EndAddress: the start check only tests
    // the lower bound, and the end check runs before the order check.
    for (uint8_t kind : {1, 2}) {
        for (const auto& c : cases) {
            engine.LastCheckSum = 0x5A5A;
            EXPECT_EQ(engine.CheckSumFile(path, kind, 0, true, c.start, c.end), c.code);
            EXPECT_EQ(engine.LastCheckSum, 0x5A5A);
        }
        // The header's own range gives what Auto gives.
        ASSERT_EQ(engine.CheckSumFile(path, kind, 0xFFFF, false, 0, 0), rc::Ok);
        const uint16_t whole = engine.LastCheckSum;
        ASSERT_EQ(engine.CheckSumFile(path, kind, 0xFFFF, true, 0x1000, 0x10FF), rc::Ok);
        EXPECT_EQ(engine.LastCheckSum, whole);
    }
    // A part of the range: bytes 0x10..0x12 of the body.
    ASSERT_EQ(engine.CheckSumFile(path, 1, 0, true, 0x1010, 0x1012), rc::Ok);
    // Addresses 0x1010..0x1012 hold 0x10, 0x11 and 0x12, which sum to 0x33, so the one's
    // complement is 0xFFCC.
    EXPECT_EQ(engine.LastCheckSum, 0xFFFF - (0x10 + 0x11 + 0x12));
    ASSERT_EQ(engine.CheckSumFile(path, 2, 0, true, 0x1010, 0x1012), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, BytewiseCrc(0, body.substr(0x10, 3)));
    // The sum total ignores a typed domain, even an impossible one.
    ASSERT_EQ(engine.CheckSumFile(path, 0, 0, false, 0, 0), rc::Ok);
    const uint16_t sum = engine.LastCheckSum;
    ASSERT_EQ(engine.CheckSumFile(path, 0, 0, true, 0x2000, 0x1000), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, sum);
}

// A body one byte short of the range (255 bytes for 256 addresses), a type "1" word cut in half, a
// type "2" range needing two 512-byte blocks with only one present, and a header cut to 300 bytes
// (so the type "2" mode byte is missing) are all read errors. An end below the start is a format
// error.
TEST_F(CheckSum, DamagedFilesAreRefusedNotMisread) {
    struct Case {
        std::string file;
        uint8_t kind;
        uint32_t code;
    } cases[] = {
        {Header(0x100, 0x1FF, "0") + std::string(0xFF, '\x01'), 0, rc::FileRead},  // one byte short
        {Header(0x100, 0x1FF, "0") + std::string(0xFF, '\x01'), 1, rc::FileRead},
        {Header(0x100, 0x1FF, "0") + std::string(0xFF, '\x01'), 2, rc::FileRead},
        {Header(0x100, 0x100, "1") + "\x01", 0, rc::FileRead},                         // half a word
        {Header(0x200, 0x100, "0") + std::string(0x200, '\x01'), 0, rc::HxwFormat00},  // end below start
        {Header(0x200, 0x100, "0") + std::string(0x200, '\x01'), 2, rc::HxwFormat00},
        {Header(0x0, 0x1FF, "2") + std::string(512, '\0'), 0, rc::FileRead},  // needs two blocks
        {Header(0x0, 0x1FF, "2").substr(0, 300), 1, rc::FileRead},            // no mode byte
    };
    for (const auto& c : cases) {
        WriteWhole(dir / "d.hxw", c.file);
        engine.LastCheckSum = 0x7777;
        EXPECT_EQ(engine.CheckSumFile(dir / "d.hxw", c.kind, 0, false, 0, 0), c.code);
        EXPECT_EQ(engine.LastCheckSum, 0x7777);
    }
    // A missing file fails at open for the dispatcher and for both helpers it uses.
    EXPECT_EQ(engine.CheckSumFile(dir / "missing.hxw", 0, 0, false, 0, 0), rc::FileOpen);
    EXPECT_EQ(engine.SumImage(dir / "missing.hxw", 0, false), rc::FileOpen);
    EXPECT_EQ(engine.CrcImage(dir / "missing.hxw", 0), rc::FileOpen);
}

// Each 512-byte block holds 256 data bytes (here all 1) followed by 256 attribute bytes (0x55).
// Data before the start address is left out: 256 - 3 = 253. The extra 100 bytes of 0x7F, too short
// for a block, add nothing.
TEST_F(CheckSum, WordModeSumSkipsAttributesPadAndTrailingShortBlock) {
    // Header start 0x1003: base 0x1000; the three addresses below the start do not count.
    std::string block(512, '\0');
    for (int j = 0; j < 256; ++j) block[j] = 1;
    for (int j = 256; j < 512; ++j) block[j] = 0x55;
    const auto path = Image(0x1003, 0x10FF, "2", block + std::string(100, '\x7F'));
    ASSERT_EQ(engine.CheckSumFile(path, 0, 0, false, 0, 0), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, 256 - 3);
    // Changing attributes changes nothing.
    std::string other = block;
    for (int j = 256; j < 512; ++j) other[j] = static_cast<char>(j);
    ASSERT_EQ(engine.SumWordModeImage(Image(0x1003, 0x10FF, "2", other, "b.hxw"), false), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, 256 - 3);
    // Addresses past the header end in the last block do not count.
    ASSERT_EQ(engine.SumWordModeImage(Image(0x1000, 0x100F, "2", block, "c.hxw"), false), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, 16);
}

// The checksum field is the four hex digits and CRLF at header offset 40. Writing must keep the
// file's size and every other byte, and a missing file must not be created.
TEST_F(CheckSum, WriteBackChangesOnlyTheField) {
    const auto path = Image(0x100, 0x102, "0", Body({1, 2, 3}));
    const std::string before = ReadWhole(path);
    ASSERT_EQ(engine.WriteCheckSumField(path, 0x1A2B), rc::Ok);
    std::string after = ReadWhole(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(40, 6), "1A2B\r\n");
    after.replace(40, 6, before.substr(40, 6));
    EXPECT_EQ(after, before);

    // SumImage with write-back on stores the sum of 1+2+3 as "0006" in the field and in
    // LastCheckSum.
    ASSERT_EQ(engine.SumImage(path, 0, true), rc::Ok);
    EXPECT_EQ(ReadWhole(path).substr(40, 6), "0006\r\n");
    EXPECT_EQ(engine.LastCheckSum, 6);

    EXPECT_EQ(engine.WriteCheckSumField(dir / "none.hxw", 1), rc::FileOpen);
    EXPECT_FALSE(Exists(dir / "none.hxw"));
}

// The progress range is 0..1000 whatever the body size, and the last position reported reaches
// 1000.
TEST_F(CheckSum, ProgressRunsOverTheBodyWhenAsked) {
    RecordingProgress progress;
    engine.SetCheckSumProgress(&progress);
    const auto path = Image(0, 299, "0", std::string(300, '\x01'));
    ASSERT_EQ(engine.CheckSumFile(path, 2, 0, false, 0, 0), rc::Ok);
    ASSERT_FALSE(progress.ranges.empty());
    EXPECT_EQ(progress.ranges.front(), std::make_pair(0u, 1000u));
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 1000u);
    // The write-back sum of a conversion never drives it.
    progress.positions.clear();
    ASSERT_EQ(engine.SumImage(path, 0, true), rc::Ok);
    EXPECT_TRUE(progress.positions.empty());
}

// Counts lie on both sides of 8 and 1024 and reach 70001, so the 16-bit totals wrap. Bytes with
// the top bit set give the largest partial sums. The type "3" image reads two bytes per address,
// low byte first.
TEST_F(CheckSum, SumsOfLongBodiesMatchAPlainLoop) {
    std::mt19937 rng(9);
    for (uint32_t count : {1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 5000u, 70001u}) {
        std::string bytes(count, '\0'), words(2 * size_t{count}, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng() | 0x80);  // high values stress the lanes
        for (auto& c : words) c = static_cast<char>(rng());
        unsigned byteSum = 0, wordSum = 0;
        for (unsigned char c : bytes) byteSum += c;
        for (size_t i = 0; i < words.size(); i += 2)
            wordSum += static_cast<unsigned char>(words[i]) + 256u * static_cast<unsigned char>(words[i + 1]);
        ASSERT_EQ(engine.SumImage(Image(0x1000, 0x1000 + count - 1, "0", bytes), 0, false), rc::Ok);
        EXPECT_EQ(engine.LastCheckSum, byteSum & 0xFFFF) << count;
        ASSERT_EQ(engine.OnesComplementImage(Image(0x1000, 0x1000 + count - 1, "0", bytes)), rc::Ok);
        EXPECT_EQ(engine.LastCheckSum, ~byteSum & 0xFFFF) << count;
        ASSERT_EQ(engine.SumImage(Image(0x1000, 0x1000 + count - 1, "3", words), 3, false), rc::Ok);
        EXPECT_EQ(engine.LastCheckSum, wordSum & 0xFFFF) << count;
    }
}
