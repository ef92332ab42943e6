// inspect against what the converter writes: every image it makes is consistent, and a word-mode
// image's marks tell its mode; damage to a word-mode body is named.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "cli/HxwInspection.h"
#include "engine/HxwConverter.h"
#include "image/HxwHeader.h"
#include "image/WordModeLayout.h"
#include "tests/support/TestFiles.h"

using namespace testfiles;

namespace {
std::vector<uint8_t> Fill(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// A HEX source of size bytes from address on, 16 to a record.
std::string Source(uint32_t address, size_t size) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < size; at += 16) {
        std::vector<uint8_t> data;
        for (size_t i = at; i < size && i < at + 16; ++i) data.push_back(static_cast<uint8_t>(0x30 + i * 7));
        lines.push_back(HexRecord(0, address + static_cast<uint32_t>(at), data));
    }
    lines.push_back(":00000001FF");
    return Lines(lines);
}

class InspectConverted : public ::testing::Test {
  protected:
    // Converts source and inspects the image; the conversion must succeed.
    HxwInspection Inspect(const std::string& source, HxwFileType type, DomainMode domain = DomainMode::Auto,
                          uint32_t start = 0, uint32_t end = 0) {
        WriteWhole(dir / "src.hex", source);
        RecordingProgress progress;
        const std::string hxw = dir / "out.hxw";
        EXPECT_EQ(engine.CreateHxwFile(dir / "src.hex", hxw, type, domain, start, end, progress), 0u);
        HxwInspection in;
        EXPECT_EQ(InspectHxw(hxw, in), 0u);
        return in;
    }
    TempFolder dir;
    HxwConverter engine;
};
}  // namespace

TEST_F(InspectConverted, EveryTypeAndDomainIsConsistent) {
    struct Case {
        const char* name;
        std::string source;
        HxwFileType type;
        DomainMode domain;
        uint32_t start, end;
        int headerType;
        const char* typeName;
    };
    const std::string plain = Source(0x0123, 40);
    const std::string s720 = Lines({HexRecord(0, 0x0100, Fill(32, 0x5A)), HexRecord(0, 0x1100, Fill(32, 0x01)),
                                    ":00000001FF"});
    const std::string s4500 = Lines({HexRecord(0, 0x0100, Fill(32, 0x5A)), HexRecord(0, 0x4100, Fill(32, 0x03)),
                                     ":00000001FF"});
    const Case cases[] = {
        {"Normal Auto", plain, HxwFileType::Normal, DomainMode::Auto, 0, 0, 0, "Normal"},
        {"Normal Manual", plain, HxwFileType::Normal, DomainMode::Manual, 0x0100, 0x01FF, 0, "Normal"},
        {"720 Auto", s720, HxwFileType::Series720, DomainMode::Auto, 0, 0, 1, "720 Series"},
        {"720 Manual", s720, HxwFileType::Series720, DomainMode::Manual, 0x0100, 0x0FFF, 1, "720 Series"},
        {"4500 Auto", s4500, HxwFileType::Series4500, DomainMode::Auto, 0, 0, 3, "4500 Series"},
        {"4500 Manual", s4500, HxwFileType::Series4500, DomainMode::Manual, 0x0080, 0x3FFF, 3, "4500 Series"},
        {"4Byte", Source(0x1000, 40), HxwFileType::Byte4Mode, DomainMode::Auto, 0, 0, 2, "4Byte Mode"},
        {"8Byte", Source(0x1000, 40), HxwFileType::Byte8Mode, DomainMode::Auto, 0, 0, 2, "8Byte Mode"},
    };
    for (const Case& c : cases) {
        const HxwInspection in = Inspect(c.source, c.type, c.domain, c.start, c.end);
        EXPECT_EQ(in.Problem, "") << c.name;
        EXPECT_EQ(in.Type, c.headerType) << c.name;
        EXPECT_STREQ(HxwTypeName(in.Type, in.WordMode), c.typeName) << c.name;
        EXPECT_TRUE(in.Recomputed && in.Stored && *in.Recomputed == *in.Stored) << c.name;
    }
}

TEST_F(InspectConverted, WordModesNameTheModeTheirMarksShow) {
    struct Case {
        const char* name;
        std::string source;
        uint8_t first4, first8;  // the mark at offset 768 of a 4Byte and an 8Byte conversion
        uint8_t mode4, mode8;    // the mode inspect names for each
    };
    const Case cases[] = {
        {"first address starts a unit", Source(0x2000, 16), 4, 8, 4, 8},
        {"first address is a pad", Source(0x2003, 16), hxw::kMarkPad, hxw::kMarkPad, 4, 8},
        {"a single byte", Source(0x2000, 1), hxw::kMarkPlain, hxw::kMarkPlain, 0, 0},
        {"a pad and no whole unit", Source(0x2005, 3), hxw::kMarkPad, hxw::kMarkPad, 0, 0},
        {"units of 4 only", Source(0x2004, 4), hxw::kMarkPad, hxw::kMarkPad, 4, 0},
    };
    for (const Case& c : cases) {
        for (const HxwFileType type : {HxwFileType::Byte4Mode, HxwFileType::Byte8Mode}) {
            const HxwInspection in = Inspect(c.source, type);
            const bool four = type == HxwFileType::Byte4Mode;
            const uint8_t mode = four ? c.mode4 : c.mode8;
            EXPECT_EQ(in.Problem, "") << c.name;
            EXPECT_EQ(in.WordMode, mode) << c.name;
            EXPECT_STREQ(HxwTypeName(in.Type, in.WordMode), mode ? hxw::DisplayName(type) : "word mode") << c.name;
            const std::string bytes = ReadWhole(dir / "out.hxw");
            EXPECT_EQ(uint8_t(bytes[hxw::kFirstMarkOffset]), four ? c.first4 : c.first8) << c.name;
        }
    }
}

TEST_F(InspectConverted, SourcesOfEverySizeAndAlignmentAreConsistent) {
    // Every length mod 8 and mod 16 (the records' length), across block ends, up to 600 bytes.
    for (const size_t size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 255, 256, 257, 600}) {
        for (uint32_t align = 0; align < 8; ++align) {
            // Starting 8 addresses before a block's end, so the data runs into the next block.
            const std::string source = Source(0x30F8 + align, size);
            for (const HxwFileType type : {HxwFileType::Byte4Mode, HxwFileType::Byte8Mode}) {
                const HxwInspection in = Inspect(source, type);
                EXPECT_EQ(in.Problem, "") << size << " bytes at +" << align << " as " << hxw::DisplayName(type);
                // A 16-byte record holds a whole unit wherever it starts; fewer bytes may not.
                const uint8_t mode = hxw::WordMode(type);
                const bool unit = size >= 16 || (size >= mode && ((0u - align) & (mode - 1u)) + mode <= size);
                EXPECT_EQ(in.WordMode, unit ? mode : 0) << size << " bytes at +" << align;
            }
        }
    }
}

TEST_F(InspectConverted, DamagedWordModeMarksAreNamed) {
    struct Case {
        const char* name;
        uint64_t at;  // file offset
        uint8_t byte;
        std::string problem;
    };
    // 4Byte Mode of 8 bytes at 0x1003: pads at 1000-1002, 01 04 01 01 01 01 01 01, blank after.
    const Case cases[] = {
        {"a mark outside the table", 768 + 5, 0x10,
         "the unit mark of address 00001005h (offset 00000305h) is 10h, not one of 00h, 80h, 01h, 04h, 08h"},
        {"an 8Byte mark beside 4Byte marks", 768 + 0x18, 0x08,
         "the unit mark 08h of address 00001018h (offset 00000318h) differs from the 04h of address 00001004h: "
         "4Byte and 8Byte marks together"},
        {"a pad after the data", 768 + 0x20, 0x80,
         "the pad mark 80h of address 00001020h (offset 00000320h) lies outside the pad at the start of block 0"},
        {"a blank address with data", 512 + 0x30, 0x00,
         "the blank address 00001030h holds data 00h at offset 00000230h, not FFh"},
        {"a pad with data", 512 + 1, 0x12, "the pad address 00001001h holds data 12h at offset 00000201h, not 00h"},
    };
    const std::string source = Lines({HexRecord(0, 0x1003, Fill(8, 0x11)), ":00000001FF"});
    for (const Case& c : cases) {
        ASSERT_EQ(Inspect(source, HxwFileType::Byte4Mode).Problem, "");
        std::string bytes = ReadWhole(dir / "out.hxw");
        bytes[c.at] = static_cast<char>(c.byte);
        WriteWhole(dir / "bad.hxw", bytes);
        HxwInspection in;
        ASSERT_EQ(InspectHxw(dir / "bad.hxw", in), 0u);
        // A damaged data byte also changes the sum; the marks are named first.
        EXPECT_EQ(in.Problem, c.problem) << c.name;
        EXPECT_EQ(in.WordMode, 4) << c.name;
    }
}

namespace {
// A Normal image over 0..body-1 whose body is given as runs: data (bytes 5A) or fill (FF).
struct Piece {
    bool data;
    size_t bytes;
};

std::string NormalImage(const std::vector<Piece>& pieces) {
    std::string body;
    for (const Piece& p : pieces) body.append(p.bytes, p.data ? '\x5A' : '\xFF');
    char header[hxw::kHeaderBytes];
    hxw::HxwHeader::For(HxwFileType::Normal, 0, static_cast<uint32_t>(body.size() - 1)).Write(header);
    return std::string(header, sizeof header) + body;
}

// The map as inspect drew it when it held every run: neighbours joined, a fill shorter than gap
// counted with the data beside it (a body of fill alone stays fill), then ever coarser, sixteen
// times at a step, until it fits maxRuns or the gap reaches 2^40.
std::vector<BodyRun> MapHeldWhole(const std::vector<Piece>& pieces, size_t maxRuns, uint64_t& gapUsed) {
    auto merge = [](const std::vector<BodyRun>& in, uint64_t gap) {
        std::vector<BodyRun> out;
        for (const BodyRun& run : in) {
            if (run.Units == 0) continue;
            if (!out.empty() && out.back().Data == run.Data) {
                out.back().Units += run.Units;
            } else if (run.Data && !out.empty() && out.back().Units < gap) {
                const BodyRun fill = out.back();
                out.pop_back();
                if (!out.empty())
                    out.back().Units += fill.Units + run.Units;
                else
                    out.push_back({true, fill.FirstUnit, fill.Units + run.Units});
            } else {
                out.push_back(run);
            }
        }
        if (out.size() >= 2 && !out.back().Data && out.back().Units < gap) {
            const uint64_t n = out.back().Units;
            out.pop_back();
            out.back().Units += n;
        }
        return out;
    };
    std::vector<BodyRun> raw;
    uint64_t at = 0;
    for (const Piece& p : pieces) {
        raw.push_back({p.data, at, p.bytes});
        at += p.bytes;
    }
    uint64_t gap = 256;
    std::vector<BodyRun> map = merge(raw, gap);
    while (map.size() > maxRuns && gap < (uint64_t{1} << 40)) {
        gap *= 16;
        map = merge(map, gap);
    }
    gapUsed = gap;
    return map;
}

std::string MapText(const std::vector<BodyRun>& map) {
    std::string text;
    for (const BodyRun& r : map)
        text += (r.Data ? "data " : "fill ") + std::to_string(r.FirstUnit) + "+" + std::to_string(r.Units) + "; ";
    return text;
}
}  // namespace

// The map is built while the body is read, whatever its size: it must show what the whole list of
// runs, merged afterwards, showed. Runs cross the reader's 64 KiB chunks; maps of more than a
// screenful fall back to coarser merging.
TEST(InspectMap, ShowsWhatTheWholeListOfRunsShowed) {
    constexpr size_t kChunk = 64 << 10;
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        size_t maxRuns;
        std::string map;  // expected, when written out; else only compared with the whole list
        uint64_t gap;
    };
    std::vector<Piece> many;  // 21 data runs 300 fill bytes apart: 41 runs at a page
    for (int i = 0; i < 21; ++i) many.insert(many.end(), {{true, 10}, {false, 300}});
    std::vector<Piece> ten(many.begin(), many.begin() + 20);  // 10 data runs: 20 runs
    std::vector<Piece> scales;  // fills of 300, 5000, 70000 and 1.1 MB, each after data
    for (int i = 0; i < 12; ++i)
        scales.insert(scales.end(), {{true, 7}, {false, 300}, {true, 1}, {false, 5000}, {true, 3}, {false, 70000}});
    scales.insert(scales.end(), {{true, 1}, {false, 1100000}, {true, 1}});
    const std::vector<Case> cases = {
        {"fill alone, short", {{false, 100}}, 20, "fill 0+100; ", 256},
        {"fill alone, long", {{false, 5000}}, 20, "fill 0+5000; ", 256},
        {"data alone", {{true, 77}}, 20, "data 0+77; ", 256},
        {"short holes count with the data", {{true, 10}, {false, 100}, {true, 10}, {false, 140}}, 20,
         "data 0+260; ", 256},
        {"a short fill first joins the data", {{false, 255}, {true, 1}, {false, 256}}, 20,
         "data 0+256; fill 256+256; ", 256},
        {"20 runs fit", ten, 20, "", 256},
        {"41 runs do not: a coarser map", many, 20, "data 0+6510; ", 4096},
        {"data across a chunk border", {{false, 300}, {true, kChunk}, {false, 300}}, 20,
         "fill 0+300; data 300+65536; fill 65836+300; ", 256},
        {"a short fill across a chunk border", {{true, kChunk - 5}, {false, 10}, {true, 20}}, 20,
         "data 0+65561; ", 256},
        {"a long fill over three chunks", {{true, 3}, {false, 3 * kChunk}, {true, 3}}, 20,
         "data 0+3; fill 3+196608; data 196611+3; ", 256},
        {"every scale, a screenful", scales, 20, "", 0},
        {"every scale, five runs", scales, 5, "", 0},
        {"every scale, one run", scales, 1, "", 0},
        {"every scale, none", scales, 0, "", 0},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(dir / "map.hxw", NormalImage(c.pieces));
        HxwInspection in;
        ASSERT_EQ(InspectHxw(dir / "map.hxw", in, c.maxRuns), 0u);
        uint64_t gap = 0;
        const std::vector<BodyRun> whole = MapHeldWhole(c.pieces, c.maxRuns, gap);
        EXPECT_EQ(MapText(in.Map), MapText(whole));
        EXPECT_EQ(in.MergedBelow, gap);
        if (!c.map.empty()) {
            EXPECT_EQ(MapText(in.Map), c.map);
        }
        if (c.gap) {
            EXPECT_EQ(in.MergedBelow, c.gap);
        }
    }
    // Random bodies of runs from one byte to a megabyte, the map at several screen sizes.
    std::mt19937 random(22);
    for (int round = 0; round < 12; ++round) {
        std::vector<Piece> pieces;
        size_t total = 0;
        bool data = random() % 2;
        while (total < (size_t{3} << 20)) {
            const size_t bytes = size_t{1} + (random() % (size_t{1} << (random() % 21)));
            pieces.push_back({data, bytes});
            total += bytes;
            data = !data;
        }
        WriteWhole(dir / "map.hxw", NormalImage(pieces));
        for (const size_t maxRuns : {0, 1, 4, 20, 1000}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(maxRuns) + " runs");
            HxwInspection in;
            ASSERT_EQ(InspectHxw(dir / "map.hxw", in, maxRuns), 0u);
            uint64_t gap = 0;
            EXPECT_EQ(MapText(in.Map), MapText(MapHeldWhole(pieces, maxRuns, gap)));
            EXPECT_EQ(in.MergedBelow, gap);
        }
    }
}
