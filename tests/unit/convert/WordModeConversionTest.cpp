/*
 * Checks 4-byte and 8-byte word-mode HXW images, where each source byte gets both a data byte and
 * an attribute byte. After a 512-byte header the image holds one 512-byte block per 256 addresses
 * from the base, which is the start rounded down to 256. Each block has 256 data bytes followed by
 * 256 attributes, and At reads them back. The tests check the attribute WriteUnit picks for each
 * byte and compare converted images byte by byte and by checksum. They also cover CheckSumFile,
 * CreateWordModeImage on its own, and the refusal of a domain spanning every address.
 */
#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"
#include "engine/HxwConverter.h"
#include "base/ResultCodes.h"

using enum HxwFileType;
using enum DomainMode;

using namespace testfiles;

namespace {
using Engine = HxwConverter;

class WordMode : public ::testing::Test {
  protected:
    WordMode() { engine.SetUpperHalfPath(dir / "Hxw.tmp"); }
    // The name parameter lets two images sit side by side in one folder for comparison.
    uint32_t Convert(const std::vector<std::string>& lines, HxwFileType type,
                     const std::string& out = "out.hxw") {
        WriteWhole(dir / "src", Lines(lines));
        return engine.CreateHxwFile(dir / "src", dir / out, type, Auto, 0, 0, progress);
    }
    std::string Out(const std::string& name = "out.hxw") { return ReadWhole(dir / name); }
    TempFolder dir;
    Engine engine;
    RecordingProgress progress;
};

// Data byte and attribute of address a in a word-mode file of the given base.
std::pair<uint8_t, uint8_t> At(const std::string& file, uint32_t base, uint32_t a) {
    const uint32_t d = a - base;
    // Example: base 0x1000 and a = 0x1105 give d = 0x105, data at 512 + 512 + 5 = 1029 and the
    // attribute at 1285.
    const size_t off = 512 + 512 * (d / 256) + d % 256;
    return {static_cast<uint8_t>(file[off]), static_cast<uint8_t>(file[off + 256])};
}
}  // namespace

TEST(WordModeUnit, Attributes) {
    struct Case {
        uint32_t address;
        uint16_t remaining;
        uint8_t mode, attribute;
    } cases[] = {{0x1004, 3, 4, 4}, {0x1004, 2, 4, 1}, {0x1005, 10, 4, 1},  {0x2000, 7, 8, 8},
                 {0x2000, 6, 8, 1}, {0x2004, 7, 8, 1}, {0x2008, 100, 8, 8}, {0, 0xFFFF, 4, 4}};
    // The attribute equals the mode when the address is a multiple of the mode and at least mode -
    // 1 bytes follow it, otherwise 1: 0x1004 with 3 left gives 4, with 2 gives 1, and 0x2004 gives
    // 1 in 8-byte mode because it is not a multiple of 8.
    for (const auto& c : cases)
        EXPECT_EQ(ConversionOps::WriteUnit(c.address, c.remaining, c.mode), c.attribute)
            << std::hex << c.address << " " << c.remaining << " mode " << int(c.mode);
}

TEST_F(WordMode, FourByteRecordAt1003) {
    ASSERT_EQ(Convert({HexRecord(0, 0x1003, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}), ":00000001FF"},
                      Byte4Mode),
              rc::Ok);
    const std::string f = Out();
    // 512 header bytes plus one block for 0x1000..0x10FF.
    ASSERT_EQ(f.size(), 1024u);
    // Only the first 40 header bytes are compared, because the checksum field follows at 40; the
    // header starts at 0x1003 rounded down to 0x1000.
    EXPECT_EQ(f.substr(0, 40), Header(0x1000, 0x100A, "2").substr(0, 40));
    struct Want {
        uint32_t address;
        uint8_t data, attribute;
    } wants[] = {{0x1000, 0x00, 0x80}, {0x1001, 0x00, 0x80}, {0x1002, 0x00, 0x80}, {0x1003, 0x10, 0x01},
                 {0x1004, 0x11, 0x04}, {0x1005, 0x12, 0x01}, {0x1006, 0x13, 0x01}, {0x1007, 0x14, 0x01},
                 {0x1008, 0x15, 0x01}, {0x1009, 0x16, 0x01}, {0x100A, 0x17, 0x01}, {0x100B, 0xFF, 0x00},
                 {0x10FF, 0xFF, 0x00}};
    // Below the record each address holds 00 with attribute 0x80. 0x1004 starts a unit of 4
    // because six more record bytes follow it, while 0x1008 has only two after it and gets 1. Past
    // the end 0x100A the block holds FF with attribute 0.
    for (const auto& w : wants)
        EXPECT_EQ(At(f, 0x1000, w.address), std::make_pair(w.data, w.attribute)) << std::hex << w.address;
    // Only data bytes count here: the bytes below the record hold 00 and the FF padding past the
    // end is not summed, so the total is 0x10 + ... + 0x17 = 0x9C.
    const unsigned sum = 0x10 + 0x11 + 0x12 + 0x13 + 0x14 + 0x15 + 0x16 + 0x17;
    EXPECT_EQ(engine.LastCheckSum, sum);
    char field[8];
    std::snprintf(field, sizeof field, "%04X\r\n", sum);
    EXPECT_EQ(f.substr(40, 6), field);
    // The checksum page knows it as a 4Byte Mode image: the attribute of the base is 0x80 here,
    // so it is refused as an unknown word mode; the sum total still works.
    EXPECT_EQ(engine.CheckSumFile(dir / "out.hxw", 1, 0, false, 0, 0), rc::HxwFormat00);
    EXPECT_EQ(engine.CheckSumFile(dir / "out.hxw", 0, 0, false, 0, 0), rc::Ok);
    EXPECT_EQ(engine.LastCheckSum, sum);
}

TEST_F(WordMode, UnitsOnlyWithinOneRecord) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        HxwFileType type;
        uint32_t base;
        std::vector<std::pair<uint32_t, uint8_t>> attributes;
    } cases[] = {
        {"8byte sixteen bytes",
         {HexRecord(0, 0x2000, std::vector<uint8_t>(16, 0x42))},
         Byte8Mode,
         0x2000,
         {{0x2000, 8}, {0x2001, 1}, {0x2007, 1}, {0x2008, 8}, {0x2009, 1}, {0x200F, 1}}},
        {"two 4-byte records off the grid",
         {HexRecord(0, 0x3002, {1, 2, 3, 4}), HexRecord(0, 0x3006, {5, 6, 7, 8})},
         Byte4Mode,
         0x3000,
         {{0x3002, 1}, {0x3004, 1}, {0x3005, 1}, {0x3006, 1}, {0x3008, 1}, {0x3009, 1}}},
        {"later record overwrites data and attribute",
         {HexRecord(0, 0x4000, {1, 2, 3, 4}), HexRecord(0, 0x4000, {9})},
         Byte4Mode,
         0x4000,
         {{0x4000, 1}, {0x4001, 1}}},
    };
    // In the second case the records touch, yet 0x3004 and 0x3008 get 1, since a unit must fit
    // within one record and each has only one byte after it there. In the third, the one-byte
    // record at 0x4000 sets the attribute back to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Convert(c.lines, c.type), rc::Ok);
        const std::string f = Out();
        for (const auto& [a, attr] : c.attributes) EXPECT_EQ(At(f, c.base, a).second, attr) << std::hex << a;
    }
    // Out still holds the last case's image, so this checks that the later record's 9 replaced the
    // 1.
    EXPECT_EQ(At(Out(), 0x4000, 0x4000).first, 9);
    // The 8-byte image's first attribute is its mode byte.
    ASSERT_EQ(Convert(cases[0].lines, Byte8Mode), rc::Ok);
    EXPECT_EQ(engine.CheckSumFile(dir / "out.hxw", 2, 0, false, 0, 0), rc::Hxw8Byte);
    ASSERT_EQ(Convert({HexRecord(0, 0x2000, {1, 2, 3, 4})}, Byte4Mode), rc::Ok);
    // A 4-byte image whose base attribute is 4 passes the check that refused the 0x80 base
    // earlier.
    EXPECT_EQ(engine.CheckSumFile(dir / "out.hxw", 1, 0, false, 0, 0), rc::Hxw4Byte);
}

TEST_F(WordMode, BlocksGapsAndModes) {
    struct Case {
        std::vector<std::string> lines;
        size_t size;
    } cases[] = {
        {{HexRecord(0, 0x100, {1}), HexRecord(0, 0x1FF, {2})}, 1024},  // N = 256
        {{HexRecord(0, 0x100, {1}), HexRecord(0, 0x200, {2})}, 1536},  // N = 257
    };
    // Data at 0x100 and 0x1FF spans 256 addresses, one block, 1024 bytes; one more address, 0x200,
    // needs a second block, 1536 bytes.
    for (const auto& c : cases) {
        ASSERT_EQ(Convert(c.lines, Byte4Mode), rc::Ok);
        EXPECT_EQ(Out().size(), c.size);
        // The gap holds FF and counts in the sum: 254 or 255 blanks plus the two data bytes.
        EXPECT_EQ(engine.LastCheckSum, (c.size == 1024 ? 254u : 255u) * 0xFF + 3);
    }
    // Same source in both modes: same header and data halves, only attributes differ.
    const std::vector<std::string> src = {HexRecord(0, 0x5000, std::vector<uint8_t>(40, 0x33))};
    ASSERT_EQ(Convert(src, Byte4Mode, "a.hxw"), rc::Ok);
    ASSERT_EQ(Convert(src, Byte8Mode, "b.hxw"), rc::Ok);
    const std::string a = Out("a.hxw"), b = Out("b.hxw");
    // 40 bytes at 0x5000 fill one block in either mode, so the sizes, header and data halves
    // match.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(0, 512), b.substr(0, 512));
    EXPECT_EQ(a.substr(512, 256), b.substr(512, 256));
    // The attributes differ: 0x5004 heads a unit of 4 in 4-byte mode, where 35 bytes follow it,
    // but gets 1 in 8-byte mode.
    EXPECT_NE(a.substr(768, 256), b.substr(768, 256));
    // The blank image alone.
    ASSERT_EQ(engine.CreateWordModeImage(dir / "blank.hxw", 4, 0x1003, 0x1003), rc::Ok);
    const std::string blank = Out("blank.hxw");
    ASSERT_EQ(blank.size(), 1024u);
    // Addresses below the start hold 00 with 0x80, and the start itself holds FF with 0, as in a
    // converted image.
    EXPECT_EQ(At(blank, 0x1000, 0x1002), (std::pair<uint8_t, uint8_t>{0x00, 0x80}));
    EXPECT_EQ(At(blank, 0x1000, 0x1003), (std::pair<uint8_t, uint8_t>{0xFF, 0x00}));
    // A mode of 5 is neither 4 nor 8: the call still reports Ok but creates no file.
    EXPECT_EQ(engine.CreateWordModeImage(dir / "none.hxw", 5, 0, 0), rc::Ok);
    EXPECT_FALSE(Exists(dir / "none.hxw"));
}

TEST_F(WordMode, ImageOfAllAddressesIsRefused) {
    WriteWhole(dir / "out.hxw", "earlier");
    // HexLinear(0xFFFF) moves the second record to the top of the 32-bit space, so the domain
    // would span every address from 0; the refusal must leave the earlier file in place.
    EXPECT_EQ(Convert({HexRecord(0, 0, {1}), HexLinear(0xFFFF), HexRecord(0, 0xFFFF, {2})}, Byte8Mode),
              rc::Address);
    EXPECT_EQ(Out(), "earlier");
}
