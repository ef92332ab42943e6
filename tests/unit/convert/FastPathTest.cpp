// The one-walk conversions (Normal Auto and the two word modes) against the general passes: over a table of sources both must
// leave the same file (or none), the same result code, defect line and detail, the same
// pre-scan figures and checksum, and the same progress range and end positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"
#include "base/ResultCodes.h"
#include "convert/SourceFacts.h"
#include "engine/HxwConverter.h"
#include "engine/TestSeam.h"

using enum HxwFileType;
using enum DomainMode;

using namespace testfiles;

namespace {
using Engine = HxwConverter;

struct Outcome {
    uint32_t result = 0;
    uint32_t line = 0;
    std::string detail;
    uint32_t lowest = 0, highest = 0, lines = 0;
    uint16_t sum = 0;
    std::string file;  // the target after the conversion ("OLD" when it was kept)
    bool partLeft = false;
    RecordingProgress progress;
    // The pre-scan's facts of the source: the data runs sorted and joined, the ignored records.
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    uint64_t ignored = 0, firstIgnored = 0;
    std::vector<std::string> ignoredTypes;
    uint64_t crLine = 0, crColumn = 0;  // the first carriage return that hides text after its record
};

Outcome Convert(const std::string& content, HxwFileType type, bool fast, uint64_t splitAt = UINT64_MAX,
                bool* split = nullptr) {
    TempFolder dir;
    Engine engine;
    engine.SetUpperHalfPath(dir / "Hxw.tmp");
    hxw::test::EngineSeam::Tuning(engine) = {fast, splitAt};
    hxw::SourceFacts facts;
    engine.CollectSourceFacts(&facts);
    WriteWhole(dir / "src", content);
    WriteWhole(dir / "out.hxw", "OLD");
    Outcome o;
    o.result = engine.CreateHxwFile(dir / "src", dir / "out.hxw", type, Auto, 0, 0, o.progress);
    o.line = engine.DefectLine;
    o.detail = engine.DefectDetail;
    o.lowest = engine.LowestAddress;
    o.highest = engine.HighestAddress;
    o.lines = engine.LineCount;
    o.sum = engine.LastCheckSum;
    o.file = ReadWhole(dir / "out.hxw");
    if (split) *split = hxw::test::EngineSeam::LastScanSplit(engine);
    for (const auto& run : facts.SortedRuns()) o.runs.push_back({run.First, run.Last});
    o.ignored = facts.IgnoredRecords;
    o.firstIgnored = facts.FirstIgnoredLine;
    o.ignoredTypes = facts.IgnoredTypes;
    o.crLine = facts.FirstInnerCrLine;
    o.crColumn = facts.FirstInnerCrColumn;
    // Nothing but the source and the target may remain: no temporary file.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(dir / "src").parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != "src" && name != "out.hxw") o.partLeft = true;
    }
    return o;
}

std::vector<uint8_t> Run16(uint8_t seed) {
    std::vector<uint8_t> v(16);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(seed * 37 + i * 11);
    return v;
}

// Five ascending HEX data records at 0x1000..0x104F, as a base for the defect cases.
std::vector<std::string> FiveRecords() {
    std::vector<std::string> l;
    for (unsigned i = 0; i < 5; ++i)
        l.push_back(HexRecord(0, 0x1000 + 16 * i, Run16(static_cast<uint8_t>(i))));
    return l;
}

std::vector<std::string> FiveSRecords() {
    std::vector<std::string> l;
    for (unsigned i = 0; i < 5; ++i)
        l.push_back(SRecord('3', 0x20000 + 16 * i, Run16(static_cast<uint8_t>(i))));
    return l;
}

std::string With(std::vector<std::string> lines, size_t at, const std::string& replacement) {
    lines[at] = replacement;
    return Lines(lines);
}

std::string BadSum(std::string line) {
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

// A HEX line of the given digits with a last pair that makes the pair sum 0.
std::string Closed(const std::string& digits) {
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) sum += std::stoul(digits.substr(i, 2), nullptr, 16);
    return ":" + digits + Hex2(0x100 - (sum & 0xFF));
}

struct Case {
    std::string name;
    std::string source;
    bool streamed;  // the one walk is expected to carry it through
};

std::vector<Case> Cases() {
    const auto eof = HexRecord(1, 0, {});
    std::vector<Case> c = {
        {"ascending CR LF", Lines(FiveRecords()) + eof + "\r\n", true},
        {"ascending LF", Lines(FiveRecords(), "\n") + eof + "\n", true},
        {"last line without a line end", Lines(FiveRecords()) + eof, true},
        {"gapped", Lines({HexRecord(0, 0x1234, Run16(1)), HexRecord(0, 0x5678, Run16(2)), eof}), true},
        {"adjacent", Lines({HexRecord(0, 0x100, Run16(1)), HexRecord(0, 0x110, Run16(2))}), true},
        {"descending", Lines({HexRecord(0, 0x200, Run16(1)), HexRecord(0, 0x100, Run16(2))}), false},
        {"overlapping", Lines({HexRecord(0, 0x100, Run16(1)), HexRecord(0, 0x108, Run16(2))}), false},
        {"same address twice", Lines({HexRecord(0, 0x100, Run16(1)), HexRecord(0, 0x100, Run16(2))}), false},
        {"ascending then back",
         Lines({HexRecord(0, 0x100, Run16(1)), HexRecord(0, 0x300, Run16(2)), HexRecord(0, 0x200, Run16(3))}),
         false},
        {"64 KiB boundary by linear records",
         Lines({HexRecord(0, 0xFFF0, Run16(1)), HexLinear(1), HexRecord(0, 0x0000, Run16(2))}), true},
        {"record across 64 KiB",
         Lines({HexRecord(0, 0xFFF8, Run16(1)), HexLinear(1), HexRecord(0, 0x10, Run16(2))}), true},
        {"last byte at FFFFFFFF",
         Lines({HexLinear(0xFFFF), HexRecord(0, 0xFFE0, Run16(1)), HexRecord(0, 0xFFF0, Run16(2))}), true},
        {"record past FFFFFFFF", Lines({HexLinear(0xFFFF), HexRecord(0, 0xFFF8, Run16(1))}), false},
        {"all 2^32 addresses",
         Lines({HexRecord(0, 0x0000, Run16(1)), HexLinear(0xFFFF), HexRecord(0, 0xFFF0, Run16(2))}), false},
        {"segment records",
         Lines({HexRecord(2, 0, {0x10, 0x00}), HexRecord(0, 0x10, Run16(1)), HexRecord(2, 0, {0x20, 0x00}),
                HexRecord(0, 0x0, Run16(2))}),
         true},
        {"segment wrap goes back",
         Lines({HexRecord(2, 0, {0xFF, 0xFF}), HexRecord(0, 0xFFF0, Run16(1)), HexRecord(2, 0, {0x00, 0x00}),
                HexRecord(0, 0x0, Run16(2))}),
         false},
        {"start linear address as offset",
         Lines({HexRecord(5, 0, {0x00, 0x03, 0x00, 0x00}), HexRecord(0, 0x10, Run16(1))}), true},
        {"data after the end record",
         Lines({HexRecord(0, 0x10, Run16(1)), eof, HexRecord(0, 0x20, Run16(2))}), true},
        {"blank lines", Lines({"", HexRecord(0, 0x10, Run16(1)), "", "", HexRecord(0, 0x40, Run16(2)), ""}),
         true},
        {"records without data",
         Lines({HexRecord(0, 0x500, {}), HexRecord(0, 0x10, Run16(1)), HexRecord(0, 0, {})}), true},
        {"type 81 data and type FF offset",
         Lines({HexRecord(0x81, 0x10, Run16(1)), HexRecord(0xFF, 0, {0x00, 0x02}),
                HexRecord(0, 0x0, Run16(2))}),
         true},
        {"lower-case digits",
         Lines({Closed("10001000"
                       "0123456789abcdef0123456789abcdef")}),
         true},
        {"count past the line end",
         Lines({Closed("20001000"
                       "000102030405060708090A0B0C0D0E0F")}),
         true},
        {"S1 S2 S3 ascending",
         Lines({SRecord('0', 0, {'h', 'd', 'r'}), SRecord('1', 0x1000, Run16(1)),
                SRecord('2', 0x20000, Run16(2)), SRecord('3', 0x3000000, Run16(3)), SRecord('7', 0, {})}),
         true},
        {"S-records descending", Lines({SRecord('3', 0x3000, Run16(1)), SRecord('1', 0x1000, Run16(2))}),
         false},
        {"S-records LF", Lines(FiveSRecords(), "\n"), true},
        {"empty file", "", false},
        {"first line blank", "\r\n" + Lines(FiveRecords()), false},
        {"first line unknown", "#" + Lines(FiveRecords()), false},
        {"no data record", Lines({HexLinear(1), eof}), false},
    };
    // A data pair that is not two digits reads leniently ("0G" is 0); the checksum still holds.
    {
        std::string line = HexRecord(0, 0x10, Bytes({0, 1, 2, 3}));
        line[9] = '0';
        line[10] = 'G';
        c.push_back({"lenient data pair", Lines({line}), true});
    }
    // Every defect kind at the first, a middle and the last line, of both formats.
    const size_t where[] = {0, 2, 4};
    for (size_t at : where) {
        const auto hex = FiveRecords();
        const auto srec = FiveSRecords();
        const std::string pos = at == 0 ? "first" : at == 2 ? "middle" : "last";
        c.push_back({("HEX lead character, " + pos), With(hex, at, "X" + hex[at].substr(1)), false});
        c.push_back({("HEX checksum, " + pos), With(hex, at, BadSum(hex[at])), false});
        c.push_back({("HEX too short, " + pos), With(hex, at, ":00000001F"), false});
        c.push_back({("S lead character, " + pos), With(srec, at, "T" + srec[at].substr(1)), false});
        c.push_back({("S checksum, " + pos), With(srec, at, BadSum(srec[at])), false});
        c.push_back({("S too short, " + pos), With(srec, at, "S1030000F"), false});
        c.push_back({"HEX defect after going back, " + pos,
                     Lines({HexRecord(0, 0x900, Run16(9))}) + With(hex, at, BadSum(hex[at])), false});
    }
    return c;
}
}  // namespace

void ExpectSame(const Outcome& fast, const Outcome& general) {
    EXPECT_EQ(fast.result, general.result);
    EXPECT_EQ(fast.line, general.line);
    EXPECT_EQ(fast.detail, general.detail);
    EXPECT_EQ(fast.lowest, general.lowest);
    EXPECT_EQ(fast.highest, general.highest);
    EXPECT_EQ(fast.lines, general.lines);
    EXPECT_EQ(fast.sum, general.sum);
    EXPECT_TRUE(fast.file == general.file) << "the HXW files differ";
    if (general.result == rc::Ok) {
        EXPECT_EQ(fast.runs, general.runs);
        EXPECT_EQ(fast.ignored, general.ignored);
        EXPECT_EQ(fast.firstIgnored, general.firstIgnored);
        EXPECT_EQ(fast.ignoredTypes, general.ignoredTypes);
    }
    EXPECT_FALSE(fast.partLeft);
    EXPECT_FALSE(general.partLeft);
    EXPECT_EQ(fast.progress.ranges, general.progress.ranges);
    if (!general.progress.positions.empty()) {
        ASSERT_FALSE(fast.progress.positions.empty());
        EXPECT_EQ(fast.progress.positions.front(), general.progress.positions.front());
        EXPECT_EQ(fast.progress.positions.back(), general.progress.positions.back());
    } else {
        EXPECT_TRUE(fast.progress.positions.empty());
    }
    if (general.result != rc::Ok) {
        EXPECT_EQ(fast.file, "OLD") << "a failed conversion replaced the file";
    }
}

TEST(FastPath, OneWalkEqualsTheGeneralPassesOverATableOfSources) {
    for (const HxwFileType type : {Normal, Byte4Mode, Byte8Mode})
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name + " as type " + std::to_string(hxw::StoredCode(type)));
        const Outcome fast = Convert(c.source, type, true);
        const Outcome general = Convert(c.source, type, false);
        ExpectSame(fast, general);
        // The one walk shows by its progress: only the first and the last position.
        const bool streamed =
            general.result == rc::Ok && general.lines > 2 && fast.progress.positions.size() <= 2;
        if (general.lines > 2) {
            EXPECT_EQ(streamed, c.streamed) << "walk taken: " << streamed;
        }
    }
}

// A source read in two halves at once, split at every line start in turn, for Normal and both word
// modes: the same as the general passes each time, whether the halves' records continue each
// other or not.
TEST(FastPath, TwoHalvesEqualTheGeneralPassesAtEverySplit) {
    std::vector<Case> cases = Cases();
    // Offset records on both sides of the split, and halves that overlap or go back.
    cases.push_back({"linear records in both halves",
                     Lines({HexLinear(1), HexRecord(0, 0x10, Run16(1)), HexRecord(0, 0x20, Run16(2)), HexLinear(2),
                            HexRecord(0, 0x10, Run16(3)), HexLinear(3), HexRecord(0, 0x0, Run16(4))}),
                     true});
    cases.push_back({"second half overlaps the first",
                     Lines({HexRecord(0, 0x100, Run16(1)), HexRecord(0, 0x110, Run16(2)),
                            HexRecord(0, 0x118, Run16(3)), HexRecord(0, 0x200, Run16(4))}),
                     false});
    cases.push_back({"records of unknown types in both halves",
                     Lines({HexRecord(0x07, 0, {1, 2}), HexRecord(0, 0x10, Run16(1)), HexRecord(0x42, 0, {3}),
                            HexRecord(0, 0x20, Run16(2)), HexRecord(0x07, 0, {4}), HexRecord(0x09, 0, {})}),
                     true});
    cases.push_back({"long blank run between the halves",
                     Lines({HexRecord(0, 0x10, Run16(1)), HexLinear(0x0300), HexRecord(0, 0x20, Run16(2))}), true});
    // Records of one 256-address block on both sides of the split, for the word modes' blocks.
    cases.push_back({"one block across the halves",
                     Lines({HexRecord(0, 0x1004, Bytes({1, 2, 3})), HexRecord(0, 0x1010, Run16(1)),
                            HexRecord(0, 0x1021, Run16(2)), HexRecord(0, 0x10F8, Run16(3)),
                            HexRecord(0, 0x1208, Bytes({4, 5}))}),
                     true});
    size_t splits = 0;
    for (const HxwFileType type : {Normal, Byte4Mode, Byte8Mode})
    for (const Case& c : cases) {
        const Outcome general = Convert(c.source, type, false);
        for (size_t at = 0; at <= c.source.size(); ++at) {
            if (at > 0 && c.source[at - 1] != '\n') continue;
            SCOPED_TRACE(c.name + " as type " + std::to_string(hxw::StoredCode(type)) + ", split at " + std::to_string(at));
            bool split = false;
            const Outcome fast = Convert(c.source, type, true, at, &split);
            ExpectSame(fast, general);
            splits += split;
            // Halves that continue each other are joined into one image, without the general passes.
            if (split && c.streamed && general.result == rc::Ok && general.lines > 2) {
                EXPECT_LE(fast.progress.positions.size(), 2u) << "the halves were not joined";
            }
        }
    }
    // The halves were in fact read apart (a split after the last line has no second half).
    EXPECT_GT(splits, cases.size());
}

// Images of several MiB, where the write buffers fill, grow and go out many times: records that
// straddle buffers and blocks, a blank run longer than a buffer, a short gap, and splits in the
// first run, at the long gap and in the second run.
TEST(FastPath, LargeImagesEqualTheGeneralPassesWithAndWithoutASplit) {
    std::vector<std::string> lines;
    uint32_t upper = UINT32_MAX;
    auto data = [&](uint32_t from, uint32_t to) {
        for (uint32_t at = from; at < to;) {
            const uint32_t n = std::min<uint32_t>(250, std::min(to - at, 0x10000 - (at & 0xFFFF)));
            if (at >> 16 != upper) lines.push_back(HexLinear(upper = at >> 16));
            std::vector<uint8_t> bytes(n);
            for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((at + i) * 7 + ((at + i) >> 9));
            lines.push_back(HexRecord(0, at & 0xFFFF, bytes));
            at += n;
        }
    };
    data(0x20003, 0x150000);     // 1.2 MiB from an unaligned first address
    data(0x3A0000, 0x420000);    // after 2.3 MiB of blank
    data(0x42012C, 0x4A0000);    // after a 300-address gap
    const std::string source = Lines(lines) + ":00000001FF\r\n";
    for (const HxwFileType type : {Normal, Byte4Mode, Byte8Mode}) {
        const Outcome general = Convert(source, type, false);
        ASSERT_EQ(general.result, rc::Ok);
        for (const uint64_t at : {UINT64_MAX, source.size() / 4, source.size() / 2 + 7, source.size() * 3 / 4}) {
            SCOPED_TRACE("type " + std::to_string(hxw::StoredCode(type)) + ", split at " + std::to_string(at));
            bool split = false;
            const Outcome fast = Convert(source, type, true, at, &split);
            ExpectSame(fast, general);
            EXPECT_EQ(split, at != UINT64_MAX);
            EXPECT_LE(fast.progress.positions.size(), 2u) << "the one walk was not taken";
        }
    }
}

// What the pre-scan tells a report: the data runs, and the records of types neither format
// defines, with the first one's line and the types in the order they came.
TEST(FastPath, SourceFactsNameTheDataRunsAndTheIgnoredRecords) {
    const struct {
        const char* name;
        std::string source;
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        uint64_t ignored, first;
        std::vector<std::string> types;
    } cases[] = {
        {"HEX",
         Lines({HexRecord(0, 0x10, Run16(1)), HexRecord(0x42, 0, {3}), HexRecord(0, 0x20, Run16(2)),
                HexRecord(0x07, 0, {4}), HexRecord(0x42, 0, {}), HexRecord(0, 0x100, Run16(3)),
                HexRecord(1, 0, {})}),
         {{0x10, 0x2F}, {0x100, 0x10F}},
         3,
         2,
         {"42", "07"}},
        {"S-records",
         Lines({SRecord('0', 0, {'h'}), SRecord('1', 0x1000, Run16(1)), SRecord('X', 0, {1, 2}),
                SRecord('1', 0x1008, Run16(2)), SRecord('9', 0, {})}),
         {{0x1000, 0x1017}},
         1,
         3,
         {"SX"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fast : {true, false}) {
            const Outcome o = Convert(c.source, Normal, fast);
            ASSERT_EQ(o.result, rc::Ok);
            EXPECT_EQ(o.runs, c.runs);
            EXPECT_EQ(o.ignored, c.ignored);
            EXPECT_EQ(o.firstIgnored, c.first);
            EXPECT_EQ(o.ignoredTypes, c.types);
        }
    }
}

// A carriage return inside a line (only LF ends one, with or without a CR before it) hides the
// text after it on that line: the facts name the first such line and the CR's column, and every
// path (the general passes, the one walk, the walk in two halves) gives the image, result and
// checksum of the same source without the hidden text.
TEST(FastPath, SourceFactsNameTheFirstCarriageReturnInsideALine) {
    const std::string a = HexRecord(0, 0x100, Run16(1)), b = HexRecord(0, 0x110, Run16(2)),
                      c = HexRecord(0, 0x120, Run16(3)), d = HexRecord(0, 0x130, Run16(4)), eof = HexRecord(1, 0, {});
    const std::string sa = SRecord('1', 0x100, Run16(1)), sb = SRecord('3', 0x110, Run16(2)),
                      sc = SRecord('2', 0x120, Run16(3)), sd = SRecord('1', 0x130, Run16(4)),
                      s9 = SRecord('9', 0, {});
    // An S-record's pairs after a CR must sum to 0 for its line to pass: "\r0" reads 0, "S2" reads
    // 0, the record's own pairs FF, and "01" closes them.
    const std::string sHidden = "0" + sc + "01";
    struct Case {
        std::string name;
        std::string source;
        std::string without;  // the same source without the text after the CR ("" for the source)
        uint64_t line, column;
    };
    std::vector<Case> cases = {
        {"HEX, CR LF", Lines({a, b, c, d, eof}), "", 0, 0},
        {"HEX, LF", Lines({a, b, c, d, eof}, "\n"), "", 0, 0},
        {"HEX, the last line ends in a CR without LF", Lines({a, b, c, d}) + eof + "\r", "", 0, 0},
        {"HEX, CR CR LF", Lines({a + "\r", b + "\r", c, d, eof}), "", 0, 0},
        {"HEX, a record hidden on the first line", Lines({a + "\r" + b, c, d, eof}), Lines({a, c, d, eof}), 1,
         a.size() + 1},
        {"HEX, a record hidden in the middle", Lines({a, b + "\r" + c, d, eof}), Lines({a, b, d, eof}), 2,
         b.size() + 1},
        {"HEX, digits past the record, then a CR", Lines({a, b + "0000\r" + c, d, eof}),
         Lines({a, b + "0000", d, eof}), 2, b.size() + 5},
        {"HEX, a CR as the last but one character", Lines({a, b, c + "\r0", d, eof}), Lines({a, b, c, d, eof}), 3,
         c.size() + 1},
        {"HEX, a record hidden after the end-of-file record", Lines({a, b, eof + "\r" + c}), Lines({a, b, eof}), 3,
         eof.size() + 1},
        {"HEX, lone CRs as every line end", a + "\r" + b + "\r" + c + "\r" + d + "\r" + eof + "\r\n",
         Lines({a}), 1, a.size() + 1},
        {"HEX, lone CRs after a blank line, LF", Lines({a, "", b, c + "\r" + d + "\r" + eof}, "\n"),
         Lines({a, "", b, c}, "\n"), 4, c.size() + 1},
        {"HEX, a lone CR on the last line", Lines({a, b, c}) + d + "\r" + eof + "\r\n", Lines({a, b, c, d}), 4,
         d.size() + 1},
        {"HEX, a lone CR on the last line, no LF", Lines({a, b, c}) + d + "\r" + eof, Lines({a, b, c}) + d, 4,
         d.size() + 1},
        {"S-records, CR LF", Lines({sa, sb, sc, sd, s9}), "", 0, 0},
        {"S-records, LF", Lines({sa, sb, sc, sd, s9}, "\n"), "", 0, 0},
        {"S-records, a record hidden on the first line", Lines({sa + "\r" + sHidden, sb, sd, s9}),
         Lines({sa, sb, sd, s9}), 1, sa.size() + 1},
        {"S-records, a record hidden in the middle", Lines({sa, sb + "\r" + sHidden, sd, s9}),
         Lines({sa, sb, sd, s9}), 2, sb.size() + 1},
        {"S-records, a CR as the last but one character", Lines({sa, sb, sc + "\r0", s9}), Lines({sa, sb, sc, s9}),
         3, sc.size() + 1},
        {"S-records, a lone CR on the last line, no LF", Lines({sa, sb, sd}) + s9 + "\r00", Lines({sa, sb, sd}) + s9,
         4, s9.size() + 1},
    };
    // A large ascending source, read in two halves, with a record hidden in either half or in the
    // second alone (whose lines count on from the first half's).
    std::vector<std::string> ascending;
    for (uint32_t i = 0; i < 3000; ++i) ascending.push_back(HexRecord(0, 0x200 + 16 * i, Run16(uint8_t(i))));
    std::vector<std::string> both = ascending, second = ascending;
    both[700] += "\r" + b;
    both[2400] += "\r" + c;
    second[2400] += "\r" + c;
    cases.push_back({"HEX, large, a record hidden in either half", Lines(both), Lines(ascending), 701,
                     ascending[700].size() + 1});
    cases.push_back({"HEX, large, a record hidden in the second half", Lines(second), Lines(ascending), 2401,
                     ascending[2400].size() + 1});

    for (const HxwFileType type : {Normal, Byte4Mode})
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name + " as type " + std::to_string(hxw::StoredCode(type)));
        const Outcome without = Convert(t.without.empty() ? t.source : t.without, type, false);
        ASSERT_EQ(without.result, rc::Ok);
        EXPECT_EQ(without.crLine, 0u);
        auto same = [&](const Outcome& o) {
            EXPECT_EQ(o.result, rc::Ok);
            EXPECT_EQ(o.crLine, t.line);
            EXPECT_EQ(o.crColumn, t.column);
            EXPECT_EQ(o.file, without.file) << "the image differs from the one without the hidden text";
            EXPECT_EQ(o.sum, without.sum);
        };
        {
            SCOPED_TRACE("general passes");
            same(Convert(t.source, type, false));
        }
        {
            SCOPED_TRACE("one walk");
            const Outcome o = Convert(t.source, type, true);
            same(o);
            if (o.lines > 2) {
                EXPECT_LE(o.progress.positions.size(), 2u) << "the one walk was not taken";
            }
        }
        for (const uint64_t at : {t.source.size() / 3, t.source.size() / 2 + 1}) {
            SCOPED_TRACE("two halves, split at " + std::to_string(at));
            bool split = false;
            same(Convert(t.source, type, true, at, &split));
            if (t.source.size() > 10000) {
                EXPECT_TRUE(split);
            }
        }
    }
}
