/*
 * Tests the command-line layer: argument parsing helpers, the unit's file-name rules, the
 * error-line format, the terminal progress bar, and the convert and checksum commands run
 * in-process. Command calls a command entry point with an argv built from strings and returns its
 * exit status with what it printed. Exit status 0 means success, 1 a failed operation with an
 * "error 0x....:" line on stderr, and 2 a usage error. Images are made in a temporary folder with
 * the shared test-file helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/TestFiles.h"
#include "cli/CliCommon.h"
#include "cli/CommandTable.h"

using namespace testfiles;

namespace {
// Exit status and captured output of one command call.
struct Run {
    int status;
    std::string out;
    std::string err;
};

// Runs one command in-process and captures what it prints.
Run Command(CliCommandFn fn, std::vector<std::string> args) {
    std::vector<char*> argv;
    // The strings live in the by-value args for the whole call, so these pointers stay valid; argv
    // ends with a null pointer as a main would get.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = fn(static_cast<int>(args.size()), argv.data());
    // Output still in the C stream buffers would be missed by the capture, so it is flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    Run r{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return r;
}
}  // namespace

// Leading blanks and a "0x" prefix are skipped and parsing stops at the first non-hex character;
// empty or non-hex text gives 0. Overflow keeps the low 32 bits: nine digits "123456789" lose the
// leading 1 and give 0x23456789.
TEST(CliCommon, LenientHexArguments) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"1A2B", 0x1A2B}, {"  ff", 0xFF}, {"0x1000", 0x1000},       {"12G4", 0x12},           {"", 0},
        {"xyz", 0},       {"0x", 0},      {"FFFFFFFF", 0xFFFFFFFF}, {"123456789", 0x23456789}};
    for (const auto& c : cases) EXPECT_EQ(ParseHexArg(c.text), c.value) << c.text;
}

// The name is everything after the last separator, and a path ending in a separator gives an empty
// name.
TEST(CliCommon, FileNamePart) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/tmp/out/PROG.HXW", "PROG.HXW"},
        {"prog.hxw", "prog.hxw"},
        {"dir/", ""},
#ifdef _WIN32
        {"C:\\work\\prog.hxw", "prog.hxw"},
        {"D:prog.hxw", "prog.hxw"},
        {"C:\\work/sub\\prog.hxw", "prog.hxw"},
#else
        // Only '/' separates folders here; ':' and '\\' belong to the name.
        {"C:\\work\\prog.hxw", "C:\\work\\prog.hxw"},
        {"D:prog.hxw", "D:prog.hxw"},
        {"/tmp/rev:2.hxw", "rev:2.hxw"},
        {"out/a\\b.hxw", "a\\b.hxw"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
}

// A name may hold at most 21 bytes: 17 + ".HXW" is 21 and passes, 18 + ".HXW" is 22 and gets
// 0x7003. ':', '\\' and control characters, DEL included, get 0x7000. The problem text starts as
// "stale" to show it is cleared on success, and on failure it is one line, with control characters
// written as escapes.
TEST(CliCommon, NamesTheUnitCanHold) {
    struct Case {
        std::string name;
        uint32_t code;
        const char* rule;  // the end of the problem text
    } cases[] = {
        {"PROG.HXW", 0, ""},
        {"rev 2 (final).hxw", 0, ""},
        {std::string(17, 'N') + ".HXW", 0, ""},  // 21 bytes
        {"\xC3\xA9.hxw", 0, ""},                  // UTF-8 bytes are the unit's business
        {std::string(18, 'N') + ".HXW", 0x7003, "it has 22 bytes, a file name holds at most 21"},
        {"rev:2.hxw", 0x7000, "\"rev:2.hxw\": ':' is not allowed in a file name"},
        {"a\\b.hxw", 0x7000, "\"a\\b.hxw\": '\\' is not allowed in a file name"},
        {"two\nlines.hxw", 0x7000, "\"two\\nlines.hxw\": a control character (0x0A) is not allowed in a file name"},
        {"x\x01.hxw", 0x7000, "\"x\\x01.hxw\": a control character (0x01) is not allowed in a file name"},
        {"del\x7F.hxw", 0x7000, "a control character (0x7F) is not allowed in a file name"},
        {"tab\t.hxw", 0x7000, "a control character (0x09) is not allowed in a file name"},
    };
    for (const auto& c : cases) {
        std::string problem = "stale";
        EXPECT_EQ(CheckUnitFileName(c.name, problem), c.code) << c.name;
        const std::string rule = c.rule;
        if (c.code == 0) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_EQ(problem.rfind("the unit cannot hold the name \"", 0), 0u) << problem;
            ASSERT_GE(problem.size(), rule.size()) << problem;
            EXPECT_EQ(problem.substr(problem.size() - rule.size()), rule) << problem;
            EXPECT_EQ(problem.find_first_of("\n\r\x01"), std::string::npos) << "one line: " << problem;
        }
    }
}

// Lines read "error 0x" plus four hex digits, a colon and the code's text; a code with no text of
// its own gets "Other error.", and a detail string is added after the text.
TEST(CliCommon, FailureLines) {
    EXPECT_EQ(FailureLine(0x5003), "error 0x5003: HEX Data error(03)");
    EXPECT_EQ(FailureLine(0x8001), "error 0x8001: Format error(01) Hxw File type:720 Series");
    EXPECT_EQ(FailureLine(0x7102), "error 0x7102: Other error.");
    EXPECT_EQ(FailureLine(0x4003).substr(0, 13), "error 0x4003:");
    const std::string withDetail = FailureLine(0x5003, "prog.hex:17: checksum 4C, expected 00");
    EXPECT_EQ(withDetail.substr(0, 32), "error 0x5003: HEX Data error(03)");
    EXPECT_NE(withDetail.find("prog.hex:17: checksum 4C, expected 00"), std::string::npos);
}

// How the front door splits a line: options anywhere, "--opt=value", "--" before arguments that
// start with '-'. Lines it accepts reach the conversion, which fails on the missing source.
TEST(CliCommon, ArgumentSplitting) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"convert", "a", "b"}, true},
        {{"convert", "a", "--type", "720", "b"}, true},
        {{"convert", "a", "b", "--type=4500"}, true},
        {{"convert", "a", "b", "--type"}, false},
        {{"convert", "a", "b", "--bogus", "1"}, false},
        {{"convert", "a", "b", "-x"}, false},
        {{"convert", "--", "-a", "b"}, true},
    };
    // Accepted lines reach the conversion and fail with status 1 and 0x7000 because source "a"
    // does not exist; rejected lines stop at status 2.
    for (auto& c : cases) {
        const auto r = Command(RunCommand, c.args);
        EXPECT_EQ(r.status, c.ok ? 1 : 2) << c.args.back() << r.err;
        if (c.ok) {
            EXPECT_EQ(r.err.substr(0, 14), "error 0x7000: ") << r.err;
        }
    }
}

// Without force and on a stream other than stderr the bar writes nothing. Forced, a million
// positions in steps of 7 must stay under 101 lines of 80 bytes.
TEST(CliCommon, ProgressBarDrawsOnlyWhenAsked) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    {
        TerminalProgress quiet("x", sink, false);  // not stderr, not forced: never draws
        quiet.SetRange(0, 10);
        for (uint32_t i = 0; i <= 10; ++i) quiet.SetPos(i);
    }
    EXPECT_EQ(std::ftell(sink), 0);
    {
        TerminalProgress bar("x", sink, true);
        bar.SetRange(0, 1000000);
        for (uint32_t i = 0; i <= 1000000; i += 7) bar.SetPos(i);
        EXPECT_EQ(bar.GetRange(), std::make_pair(0u, 1000000u));
    }
    const long written = std::ftell(sink);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 101 * 80);  // at most one redraw per percent, plus the final clearing
    std::fclose(sink);
}

// CountBytes sets 256 bytes per step: 2 of 4 steps show 512 of 1024 bytes, 0.5 of 1.0 KiB. With 18
// steps the last one carries 4660 - 17*256 bytes. A total under one step jumps to its end, and
// with no total only the moved amount shows (4096*256 = 1 MiB).
TEST(TerminalProgress, TransfersShowTheBytesMoved) {
    struct Case {
        uint32_t high, last;
        uint64_t total;
        const char* shown;
    } cases[] = {
        {18, 18, 4660, " 4.6 KiB of 4.6 KiB"},  // the last step carries the remainder
        {10, 10, 100, " 0.1 KiB of 0.1 KiB"},   // no full block: the bar jumps to its end
        {4, 2, 1024, " 0.5 KiB of 1.0 KiB"},
        {4096, 4096, 0, " 1.0 MiB"},  // an upload learns no total
    };
    for (const auto& c : cases) {
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        {
            TerminalProgress bar("moving", sink, true);
            bar.CountBytes(256, c.total);
            bar.SetRange(0, c.high);
            bar.SetPos(c.last);
        }
        std::rewind(sink);
        char buf[512] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, sink);
        std::fclose(sink);
        const std::string text(buf, n);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

// The one data byte 0x56 at 0x1234 gives a range from 0x1200: 53 addresses, 52 of them fill.
// 52*0xFF + 0x56 = 0x3422, whose one's complement is 0xCBDD. Fill share is 52/53 = 98.11 %.
TEST(CliCommands, ConvertAndChecksumPrintTheResultLines) {
    TempFolder dir;
    WriteWhole(dir / "prog.hex", Lines({HexRecord(0, 0x1234, {0x56}), ":00000001FF"}));
    const std::string hxw = dir / "PROG.HXW";
    auto r = Command(RunCommand, {"convert", dir / "prog.hex", hxw});
    EXPECT_EQ(r.status, 0) << r.err;
    // The result line first, unchanged, then the report of what the image holds.
    EXPECT_EQ(r.out,
              "Creation of a PROG.HXW file was completed.  Checksum :3422h.\n"
              "Address range  00001200h-00001234h (source data 00001234h-00001234h)\n"
              "Image size     565 bytes (512-byte header, 53-byte body)\n"
              "Data bytes     1\n"
              "Fill share     98.11 % (52 of 53 addresses hold no source data)\n");
    EXPECT_EQ(r.err, "");

    r = Command(RunCommand, {"checksum", hxw});
    EXPECT_EQ(r.out, "  Checksum :3422h.\n");
    r = Command(RunCommand, {"checksum", hxw, "--kind", "ones"});
    EXPECT_EQ(r.out, "  One's complement Checksum :CBDDh.\n");
    r = Command(RunCommand,
                {"checksum", hxw, "--kind", "crc", "--crc-init", "FFFF", "--start", "1234", "--end", "1234"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 16), "  CRC Checksum :");

    // Every type converts from the command line; the series report a data sum.
    WriteWhole(dir / "s720.hex", Lines({HexRecord(0, 0, {0x12}), HexRecord(0, 0x1000, {0x03})}));
    WriteWhole(dir / "s4500.hex", Lines({HexRecord(0, 0, {0x12}), HexRecord(0, 0x4000, {0x03})}));
    struct TypeCase {
        const char* source;
        const char* type;
        const char* line;
    } types[] = {
        {"s720.hex", "720", "Creation of a T.HXW file was completed.  Datasum :0112h.\n"},
        {"s4500.hex", "4500", "Creation of a T.HXW file was completed.  Datasum :0072h.\n"},
        // 0x12 + 0x03 + 0xFFF blanks of FF
        {"s720.hex", "4byte", "Creation of a T.HXW file was completed.  Checksum :EF16h.\n"},
        {"s720.hex", "8BYTE", "Creation of a T.HXW file was completed.  Checksum :EF16h.\n"},
        {"s720.hex", "normal", "Creation of a T.HXW file was completed.  Checksum :EF16h.\n"},
    };
    // For the byte-image types the 0x1000 addresses from 0 to 0xFFF plus the one at 0x1000 sum to
    // 0xFEF16, kept to 16 bits as 0xEF16.
    for (const auto& t : types) {
        r = Command(RunCommand, {"convert", dir / t.source, dir / "T.HXW", "--type", t.type});
        EXPECT_EQ(r.status, 0) << t.type << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), t.line) << t.type;
        EXPECT_NE(r.out.find("\nAddress range  00000000h-"), std::string::npos) << t.type << r.out;
    }
    // A series image reports a data sum.
    WriteWhole(dir / "s.hxw", Header(0, 0, "1") + "\x34\x12");
    r = Command(RunCommand, {"checksum", dir / "s.hxw"});
    EXPECT_EQ(r.out, "  Datasum :1234h.\n");
}

TEST(CliCommands, FailuresAndUsage) {
    TempFolder dir;
    std::vector<std::string> lines(16, HexRecord(0, 0x10, {1}));
    lines.push_back(":0100200001DD");  // record checksum wrong
    WriteWhole(dir / "prog.hex", Lines(lines));
    auto r = Command(RunCommand, {"convert", dir / "prog.hex", dir / "p.hxw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, 32), "error 0x5003: HEX Data error(03)");
    EXPECT_NE(r.err.find("prog.hex:17: checksum"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "p.hxw"));

    r = Command(RunCommand, {"checksum", dir / "none.hxw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error 0x7000: Opening of file is failed.\n");

    // Each of these must end with status 2 and the usage text: too few arguments, an unknown type
    // or kind, a start without an end, a domain with a word-mode type, and an unknown option.
    struct Usage {
        CliCommandFn fn;
        std::vector<std::string> args;
    } usages[] = {
        {RunCommand, {"convert", "only-one"}},
        {RunCommand, {"convert", "a", "b", "--type", "9byte"}},
        {RunCommand, {"convert", "a", "b", "--start", "100"}},
        {RunCommand, {"convert", "a", "b", "--type", "4byte", "--start", "0", "--end", "10"}},
        {RunCommand, {"convert", "a", "b", "--nope"}},
        {RunCommand, {"checksum"}},
        {RunCommand, {"checksum", "a", "--kind", "md5"}},
        {RunCommand, {"checksum", "a", "--end", "10"}},
    };
    for (const auto& u : usages) {
        r = Command(u.fn, u.args);
        EXPECT_EQ(r.status, 2) << u.args.back();
        EXPECT_NE(r.err.find("usage: tessmark-cli"), std::string::npos);
    }
    // --help prints the usage of that command to stdout and exits 0.
    r = Command(RunCommand, {"convert", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: tessmark-cli convert"), std::string::npos);
    r = Command(RunCommand, {"checksum", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: tessmark-cli checksum"), std::string::npos);
}
