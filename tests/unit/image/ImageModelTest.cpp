/*
 * Checks the HXW image model against values spelled out in the tests: the per-type table of
 * properties and the decoding of stored codes, the 512-byte header as written, its reading back by
 * the lenient readers (ReadHeaderRange, ParseHeaderLines) and the strict one (CheckHeader), and
 * the word-mode layout with its mark check. Headers are compared byte for byte, padding included,
 * by building the expected text by hand in Expected and capturing the written one in Written. The
 * strict cases patch a written header at chosen offsets and expect the message naming the first
 * deviation; the mark cases build a blank body in Body, set data and marks by address index, and
 * expect the mode and message of WordModeMarkCheck.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ResultCodes.h"
#include "image/HxwHeader.h"
#include "image/ImageType.h"
#include "image/WordModeLayout.h"

using namespace hxw;

namespace {
// The header as the converter has always written it, spelled out here independently.
std::string Expected(const char* firstLines, const char* field = "      ") {
    // The first lines end at offset 40: 18 bytes of magic line, 19 of "start,end" line, 3 of type
    // line. The six-byte checksum field follows, blank by default or e.g. "1A2B\r\n", and spaces
    // pad the rest up to 512.
    std::string h = std::string(firstLines) + field;
    h.resize(512, ' ');
    return h;
}

// Copies all kHeaderBytes so the padding is compared as well.
std::string Written(const HxwHeader& header) {
    char out[kHeaderBytes];
    header.Write(out);
    return std::string(out, sizeof out);
}
}  // namespace

TEST(HxwFileTypeModel, EveryTypeAnswersFromOneTable) {
    struct Row {
        HxwFileType type;
        uint8_t code;
        char digit;
        uint8_t wordMode;
        const char* name;
        bool upper;
        bool manual;
        const char* sumWord;
        unsigned bytes;
        uint32_t limit;
    };
    // Byte4Mode and Byte8Mode share header digit '2', so the header alone cannot tell them apart;
    // they map back through FileTypeOfWordMode instead, and FileTypeOfHeader(2) yields nothing.
    const Row rows[] = {
        {HxwFileType::Normal, 0, '0', 0, "Normal", false, true, "Checksum", 1, 0xFFFFFFFF},
        {HxwFileType::Series720, 1, '1', 0, "720 Series", true, true, "Datasum", 2, 0xFFF},
        {HxwFileType::Series4500, 3, '3', 0, "4500 Series", true, true, "Datasum", 2, 0x3FFF},
        {HxwFileType::Byte4Mode, 4, '2', 4, "4Byte Mode", false, false, "Checksum", 1, 0xFFFFFFFF},
        {HxwFileType::Byte8Mode, 8, '2', 8, "8Byte Mode", false, false, "Checksum", 1, 0xFFFFFFFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StoredCode(r.type), r.code);
        EXPECT_EQ(FileTypeFromStored(r.code), r.type);
        EXPECT_EQ(HeaderDigit(r.type), r.digit);
        EXPECT_EQ(WordMode(r.type), r.wordMode);
        EXPECT_STREQ(DisplayName(r.type), r.name);
        EXPECT_EQ(HasUpperHalf(r.type), r.upper);
        EXPECT_EQ(ManualAllowed(r.type), r.manual);
        EXPECT_STREQ(SumWord(r.type), r.sumWord);
        EXPECT_EQ(BytesPerAddress(r.type), r.bytes);
        EXPECT_EQ(AddressLimit(r.type), r.limit);
        if (r.wordMode) {
            EXPECT_EQ(FileTypeOfWordMode(r.wordMode), r.type);
        } else {
            EXPECT_EQ(FileTypeOfHeader(r.digit - '0'), r.type);
        }
    }
    EXPECT_EQ(BlankWord(HxwFileType::Series720), 0x01FF);
    EXPECT_EQ(BlankWord(HxwFileType::Series4500), 0x03FF);
    // Each boundary is one past the type's address limit, 0xFFF + 1 and 0x3FFF + 1; a type without
    // an upper half gives 0.
    EXPECT_EQ(UpperHalfBoundary(HxwFileType::Series720), 0x1000u);
    EXPECT_EQ(UpperHalfBoundary(HxwFileType::Series4500), 0x4000u);
    EXPECT_EQ(UpperHalfBoundary(HxwFileType::Normal), 0u);
    EXPECT_FALSE(FileTypeOfHeader(2));
}

TEST(HxwFileTypeModel, StoredBytesOutsideTheTablesKeepTheirOldMeaning) {
    // Codes with no table row give no type; any non-zero domain code means Manual.
    for (uint32_t code : {2u, 5u, 6u, 7u, 9u, 0xFFu, 0x100u}) EXPECT_FALSE(FileTypeFromStored(code)) << code;
    EXPECT_EQ(DomainFromStored(0), DomainMode::Auto);
    for (uint32_t code : {1u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(DomainFromStored(code), DomainMode::Manual) << code;
    EXPECT_EQ(KindFromStored(0), CheckSumKind::SumTotal);
    EXPECT_EQ(KindFromStored(1), CheckSumKind::OnesComplement);
    // Anything else has always meant the CRC.
    for (uint32_t code : {2u, 3u, 0xFFu}) EXPECT_EQ(KindFromStored(code), CheckSumKind::Crc) << code;
}

TEST(HxwHeaderModel, WritesTheHeaderByteForByte) {
    EXPECT_EQ(Written(HxwHeader::For(HxwFileType::Normal, 0x1200, 0x1234)),
              Expected("OMK-ZV HXW file.\r\n00001200,00001234\r\n0\r\n"));
    EXPECT_EQ(Written(HxwHeader::For(HxwFileType::Series4500, 0, 0x3FFF)),
              Expected("OMK-ZV HXW file.\r\n00000000,00003FFF\r\n3\r\n"));
    // A range at the top of the 32-bit space is still written as eight upper-case hexadecimal
    // digits each.
    EXPECT_EQ(Written(HxwHeader::For(HxwFileType::Byte8Mode, 0xFFFFFFF0, 0xFFFFFFFF)),
              Expected("OMK-ZV HXW file.\r\nFFFFFFF0,FFFFFFFF\r\n2\r\n"));
    HxwHeader summed = HxwHeader::For(HxwFileType::Series720, 0xABC00, 0xABCFF);
    summed.CheckSum = 0x1A2B;
    EXPECT_EQ(Written(summed), Expected("OMK-ZV HXW file.\r\n000ABC00,000ABCFF\r\n1\r\n", "1A2B\r\n"));
    char field[kCheckSumFieldBytes];
    // The checksum is zero-padded to four upper-case digits, 0x00F0 giving "00F0".
    FormatCheckSumField(0x00F0, field);
    EXPECT_EQ(std::string(field, sizeof field), "00F0\r\n");
}

TEST(HxwHeaderModel, EveryFieldRoundTripsThroughBothReaders) {
    for (HxwFileType type : kAllFileTypes) {
        for (uint32_t start : {0u, 0x100u, 0x12345600u, 0xFFFFFF00u}) {
            // end equal to start gives a one-address range, and 0xFFFFFF00 + 0xFF reaches exactly
            // 0xFFFFFFFF without wrapping.
            for (uint32_t end : {start, start + 0xFFu, 0xFFFFFFFFu}) {
                for (std::optional<uint16_t> sum : {std::optional<uint16_t>(), std::optional<uint16_t>(0),
                                                    std::optional<uint16_t>(0xBEEF)}) {
                    HxwHeader header = HxwHeader::For(type, start, end);
                    header.CheckSum = sum;
                    char h[kHeaderBytes];
                    header.Write(h);
                    // Seeded with values no case expects, so a reader that left its outputs
                    // untouched would fail.
                    uint32_t s = 1, e = 0;
                    ASSERT_EQ(ReadHeaderRange(h, sizeof h, s, e), rc::Ok);
                    EXPECT_EQ(s, start);
                    EXPECT_EQ(e, end);
                    uint8_t line = 0xFF;
                    ASSERT_EQ(ParseHeaderLines(h, sizeof h, line), rc::Ok);
                    EXPECT_EQ(line, HeaderType(type));
                    const HeaderCheck check = CheckHeader(h);
                    EXPECT_EQ(check.Start, start);
                    EXPECT_EQ(check.End, end);
                    EXPECT_EQ(check.Type, HeaderType(type));
                    EXPECT_EQ(check.Stored, sum);
                    // The strict reading reports a problem exactly when no checksum was written; a
                    // stored 0 is written as "0000" and counts as present.
                    EXPECT_EQ(check.Problem.empty(), sum.has_value()) << check.Problem;
                }
            }
        }
    }
}

TEST(HxwHeaderModel, TheChecksumsLenientReadingRefusesWhatItAlwaysRefused) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t code;
        uint8_t type;
    };
    const Case cases[] = {
        {"CR LF", "OMK-ZV HXW file.\r\n1,2\r\n3\r\n", rc::Ok, 3},
        {"LF alone", "OMK-ZV HXW file.\n\n1\n", rc::Ok, 1},
        {"type line leniently: blanks, sign, prefix, low 8 bits", "OMK-ZV HXW file.\n\n  0x1F2\n", rc::Ok, 0xF2},
        {"a missing type line reads as 0", "OMK-ZV HXW file.\r\n", rc::Ok, 0},
        {"trailing blank", "OMK-ZV HXW file. \r\n", rc::HxwFormat00, 0},
        {"other case", "omk-zv hxw file.\r\n", rc::HxwFormat00, 0},
        {"leading blank", " OMK-ZV HXW file.\r\n", rc::HxwFormat00, 0},
        {"empty file", "", rc::HxwFormat00, 0},
        {"a CR alone ends no line", "OMK-ZV HXW file.\r00000000\n", rc::HxwFormat00, 0},
    };
    for (const Case& c : cases) {
        uint8_t type = 0xEE;
        EXPECT_EQ(ParseHeaderLines(c.text.data(), c.text.size(), type), c.code) << c.name;
        if (c.code == rc::Ok) {
            EXPECT_EQ(type, c.type) << c.name;
        }
    }
    // The range: lenient digits, a short file, an end below the start.
    uint32_t s = 0, e = 0;
    // Leading blanks are skipped and the start stops at the G, reading 0x12; lower-case ffff is
    // accepted.
    const std::string lenient = "OMK-ZV HXW file.\r\n  00012G,0000ffff\r\n";
    EXPECT_EQ(ReadHeaderRange(lenient.data(), lenient.size(), s, e), rc::Ok);
    EXPECT_EQ(s, 0x12u);
    EXPECT_EQ(e, 0xFFFFu);
    // 34 bytes end one digit inside the end address field, which reads as FileRead rather than a
    // format error.
    EXPECT_EQ(ReadHeaderRange(lenient.data(), 34, s, e), rc::FileRead);
    const std::string below = "OMK-ZV HXW file.\r\n00001000,00000FFF\r\n";
    EXPECT_EQ(ReadHeaderRange(below.data(), below.size(), s, e), rc::HxwFormat00);
}

TEST(HxwHeaderModel, InspectsStrictReadingNamesTheFirstDeviation) {
    HxwHeader good = HxwHeader::For(HxwFileType::Normal, 0x1000, 0x1103);
    // A clean header: 0x1000 to 0x1103 with a stored checksum, so every case below differs from it
    // only by its patched bytes.
    good.CheckSum = 0x82BA;
    char base[kHeaderBytes];
    good.Write(base);
    struct Case {
        const char* name;
        size_t at;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"magic", 14, "l_", "line 1 is not \"OMK-ZV HXW file.\""},
        {"magic's line end", 16, "\n\r", "line 1 is not \"OMK-ZV HXW file.\""},
        {"start", 20, "G", "the start address at offset 18 is not 8 hexadecimal digits"},
        {"comma", 26, ";", "header byte 26 is 3Bh, not the ',' between start and end"},
        {"end", 34, " ", "the end address at offset 27 is not 8 hexadecimal digits"},
        {"line 2's end", 35, "\n", "line 2 does not end at offset 35"},
        {"type", 37, "4", "header byte 37 is 34h: the type line is not 0, 1, 2 or 3"},
        {"line 3's end", 39, " ", "line 3 does not end at offset 38"},
        {"blank checksum", 40, "      ", "the checksum field is blank: the conversion did not finish"},
        {"checksum digits", 41, "x", "the checksum field at offset 40 is not 4 hexadecimal digits and CR LF"},
        {"checksum end", 44, "\n\n", "the checksum field at offset 40 is not 4 hexadecimal digits and CR LF"},
        {"padding", 511, "\0", "header byte 511 is 00h, not a space"},
        {"two at once: the first counts", 26, ";\r\n", "header byte 26 is 3Bh, not the ',' between start and end"},
    };
    for (const Case& c : cases) {
        char h[kHeaderBytes];
        std::memcpy(h, base, sizeof h);
        // The "padding" case builds its string from "\0", which stops at the NUL and leaves it
        // empty; copying one byte then writes the string's terminating NUL at offset 511.
        std::memcpy(h + c.at, c.bytes.data(), c.bytes.size() ? c.bytes.size() : 1);
        EXPECT_EQ(CheckHeader(h).Problem, c.problem) << c.name;
    }
    // Lower-case digits are digits; the fields still read.
    char lower[kHeaderBytes];
    std::memcpy(lower, base, sizeof lower);
    // Offset 18 is the start address field; lower-case digits read as 0xABCD with no problem.
    std::memcpy(lower + 18, "0000abcd", 8);
    const HeaderCheck check = CheckHeader(lower);
    EXPECT_TRUE(check.Problem.empty()) << check.Problem;
    EXPECT_EQ(check.Start, 0xABCDu);
}

TEST(WordModeLayoutModel, OffsetsAndMarks) {
    // 768 is the 512-byte header plus the 256 data bytes of the first block, the file offset of
    // address 0's mark.
    EXPECT_EQ(kFirstMarkOffset, 768u);
    EXPECT_EQ(WordModeBase(0x1003), 0x1000u);
    // A block is 256 data bytes followed by their 256 marks, so 257 addresses need two blocks,
    // 1024 bytes.
    EXPECT_EQ(WordModeBodyBytes(1), 512u);
    EXPECT_EQ(WordModeBodyBytes(256), 512u);
    EXPECT_EQ(WordModeBodyBytes(257), 1024u);
    EXPECT_EQ(WordModeDataOffset(0), 0u);
    EXPECT_EQ(WordModeMarkOffset(0), 256u);
    EXPECT_EQ(WordModeDataOffset(255), 255u);
    EXPECT_EQ(WordModeDataOffset(256), 512u);
    EXPECT_EQ(WordModeMarkOffset(257), 512u + 256u + 1u);
    // One record of 8 bytes at 0x1003 in 4Byte Mode: 01 04 01 01 01 01 01 01.
    const uint8_t want4[] = {1, 4, 1, 1, 1, 1, 1, 1};
    // In these cases a mode mark goes on an aligned address with at least mode addresses of the
    // record from it on: 0x1004 with 6 after it has 7 and gets 04; 0x1003 and 0x1005 onward get
    // 01.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(UnitMark(0x1003 + i, 7 - i, 4), want4[i]) << i;
    EXPECT_EQ(UnitMark(0x2000, 15, 8), 8);
    EXPECT_EQ(UnitMark(0x2008, 7, 8), 8);
    // 0x2008 with 6 after it leaves only 7 addresses, short of a unit of 8, so it is plain.
    EXPECT_EQ(UnitMark(0x2008, 6, 8), kMarkPlain);
}

namespace {
// A body of blocks, all blank, with data and marks set by address index.
struct Body {
    explicit Body(size_t blocks) : bytes(blocks * kBlockBytes) {
        // Blank means data FFh and mark 00h: only the data half of each block is filled, the marks
        // stay zero.
        for (size_t b = 0; b < blocks; ++b) std::memset(&bytes[b * kBlockBytes], 0xFF, kBlockAddresses);
    }
    void Set(uint64_t d, uint8_t data, uint8_t mark) {
        bytes[WordModeDataOffset(d)] = data;
        bytes[WordModeMarkOffset(d)] = mark;
    }
    std::string Check(uint32_t start, uint8_t& mode) const {
        WordModeMarkCheck check(start);
        for (size_t at = 0; at < bytes.size(); at += kBlockBytes) check.Block(&bytes[at]);
        // Blocks are fed in file order before the mode and problem are read.
        mode = check.Mode();
        return check.Problem();
    }
    std::vector<uint8_t> bytes;
};
}  // namespace

TEST(WordModeLayoutModel, TheMarkCheckNamesEachDamage) {
    struct Case {
        const char* name;
        std::vector<std::tuple<uint64_t, uint8_t, uint8_t>> set;  // index, data, mark
        uint8_t mode;
        std::string problem;
    };
    const Case cases[] = {
        {"blank", {}, 0, ""},
        {"pad, plain, units of 4", {{0, 0, 0x80}, {1, 0, 0x80}, {2, 0x11, 1}, {4, 0x22, 4}, {300, 0x33, 4}}, 4, ""},
        {"units of 8", {{0, 0x11, 8}, {8, 0x22, 8}, {9, 0x22, 1}}, 8, ""},
        {"15 pads", {{0, 0, 0x80}, {1, 0, 0x80}, {2, 0, 0x80}, {3, 0, 0x80}, {4, 0, 0x80}, {5, 0, 0x80},
                     {6, 0, 0x80}, {7, 0, 0x80}, {8, 0, 0x80}, {9, 0, 0x80}, {10, 0, 0x80}, {11, 0, 0x80},
                     {12, 0, 0x80}, {13, 0, 0x80}, {14, 0, 0x80}, {15, 1, 1}}, 0, ""},
        {"04 and 08 together", {{0, 1, 4}, {8, 1, 8}}, 4,
         "the unit mark 08h of address 00001008h (offset 00000308h) differs from the 04h of address 00001000h: "
         "4Byte and 8Byte marks together"},
        {"a mark outside the table", {{3, 1, 2}}, 0,
         "the unit mark of address 00001003h (offset 00000303h) is 02h, not one of 00h, 80h, 01h, 04h, 08h"},
        {"a pad after data", {{0, 1, 1}, {1, 0, 0x80}}, 0,
         "the pad mark 80h of address 00001001h (offset 00000301h) lies outside the pad at the start of block 0"},
        {"a pad in block 1", {{256, 0, 0x80}}, 0,
         "the pad mark 80h of address 00001100h (offset 00000500h) lies outside the pad at the start of block 0"},
        {"blank with data", {{5, 0x12, 0}}, 0, "the blank address 00001005h holds data 12h at offset 00000205h, not FFh"},
        {"pad with data", {{0, 0, 0x80}, {1, 0xFF, 0x80}}, 0,
         "the pad address 00001001h holds data FFh at offset 00000201h, not 00h"},
        {"a unit off its alignment", {{2, 1, 4}}, 0,
         "the unit mark 04h of address 00001002h (offset 00000302h) is not on a multiple of 4"},
    };
    for (const Case& c : cases) {
        // Two blocks, enough for index 300 in the units-of-4 case.
        Body body(2);
        for (const auto& [d, data, mark] : c.set) body.Set(d, data, mark);
        // 0xEE shows whether Mode() was written; damaged or unit-free bodies expect 0.
        uint8_t mode = 0xEE;
        EXPECT_EQ(body.Check(0x1000, mode), c.problem) << c.name;
        EXPECT_EQ(mode, c.mode) << c.name;
    }
}
