// tessmark-cli's device commands against the in-process emulator: their output lines, their
// error lines, and the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cli/CliCommon.h"
#include "cli/CommandTable.h"
#include "cli/DeviceCommands.h"
#include "base/File.h"
#include "base/Format.h"
#include "tests/support/DeviceTestSupport.h"

namespace {

struct Outcome {
    int exit;
    std::string out, err;
};

// Runs one command function on the given strings: argc is their count and argv points into args,
// which is taken by value so the strings stay put for the whole call. Both streams are captured
// only around the call, so each Outcome holds just that command's text.
Outcome Call(CliCommandFn fn, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int exit = fn(int(argv.size()), argv.data());
    return {exit, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

// The emulator keeps its state in the unit folder, so these separate command runs build on each
// other in order: an empty unit, a download, info on what it now holds, an upload back, then a
// security record.
TEST(CliDevice, DownloadInfoUploadSecurityThroughTheEmulator) {
    TempFolder pc, unit, dest;
    const std::string u = "--unit=emulator:" + unit.str();
    auto data = Pattern(3000, 7);
    WriteWhole(pc.file("CLI.HXW"), data);

    Outcome r = Call(RunCommand, {"info", u});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "The unit holds no file.\n");

    r = Call(RunCommand, {"download", pc.file("CLI.HXW"), u});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Download of a CLI.HXW file was completed.\n");

    r = Call(RunCommand, {"info", u});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("Name       CLI.HXW\n"), std::string::npos) << r.out;
    // 3000 bytes is BB8 in hex, shown as eight hex digits with an h suffix.
    EXPECT_NE(r.out.find("Size       3000 bytes (00000BB8h)\n"), std::string::npos) << r.out;

    // The file must still land inside that folder, under the name the unit holds.
    r = Call(RunCommand, {"upload", dest.str(), u});  // no trailing separator
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Upload of a CLI.HXW file was completed.\n");
    EXPECT_EQ(ReadWholeBytes(dest.file("CLI.HXW")), data);

    r = Call(RunCommand, {"security", "--set", "--id", "AB12", "--count", "100", "--buzzer", "off", u});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Download of a security info was completed.\n");
    // The emulator stores the record as security.sec in its folder, 512 bytes long. Only its text
    // start is checked: five CRLF-ended lines of 12, 9, 13, 10 and 10 bytes, 54 in all, with the
    // count right-aligned in five characters and --buzzer off stored as 0.
    auto record = ReadWholeBytes(unit.file("security.sec"));
    ASSERT_EQ(record.size(), 512u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 54),
              "SECURITY=1\r\nID=AB12\r\nCOUNT=  100\r\nBUZZER=0\r\nCRC=0722\r\n");
}

// Each case must exit with its code, start its stderr with the given prefix and print nothing to
// stdout. Failures at run time exit with kExitFailure and an 'error 0x....: ' line; bad arguments
// exit with kExitUsage and a line that starts with tessmark-cli and names the faulty option.
TEST(CliDevice, FailuresPrintTheCodeLineAndBadArgumentsTheUsage) {
    TempFolder pc, unit;
    const std::string u = "--unit=emulator:" + unit.str();
    WriteWhole(pc.file("EMPTY.HXW"), std::vector<uint8_t>{});
    struct Case {
        CliCommandFn fn;
        std::vector<std::string> args;
        int exit;
        std::string errStart;
    } cases[] = {
        {RunCommand, {"download", pc.file("EMPTY.HXW"), u}, kExitFailure, "error 0x7002: "},
        {RunCommand, {"download", pc.file("NONE.HXW"), u}, kExitFailure, "error 0x7000: "},
        {RunCommand, {"upload", pc.str(), u}, kExitFailure, "error 0x7002: "},
        {RunCommand, {"download", u}, kExitUsage, "tessmark-cli: download needs one FILE"},
        {RunCommand, {"info", "--unit=serial"}, kExitUsage, "tessmark-cli: --unit takes usb, usb:BUS-PORT, "},
        {RunCommand, {"info", "--unit=usb:"}, kExitUsage, "tessmark-cli: --unit takes usb, usb:BUS-PORT, "},
        {RunCommand, {"info", u, "--timeout", "0"}, kExitUsage, "tessmark-cli: --timeout: '"},
        {RunCommand, {"info", u, "--timeout", "5s"}, kExitUsage, "tessmark-cli: --timeout: '"},
        {RunCommand, {"security", "--id", "AB-1", u}, kExitUsage, "tessmark-cli: --id: '"},
        {RunCommand, {"security", "--count", "123456", u}, kExitUsage, "tessmark-cli: --count: '"},
        {RunCommand, {"security", "--buzzer", "loud", u}, kExitUsage, "tessmark-cli: --buzzer: '"},
        {RunCommand, {"security", "--set", "--cancel", u}, kExitUsage, "tessmark-cli: --set and --cancel"},
        {RunCommand, {"info"}, kExitFailure, "error 0x4000: "},  // no unit attached
    };
    for (const auto& c : cases) {
        Outcome r = Call(c.fn, c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args[0] << " " << c.args[1];
        // Only the prefix is compared, so the rest of each message may change; a message shorter
        // than the prefix simply fails to match.
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Names the unit cannot hold are refused before the link is opened, so the unit never stores a
// file under another name; names it can hold travel exactly as they are.
TEST(CliDevice, DownloadSendsOnlyNamesTheUnitCanHold) {
    // code 0 means the download must succeed; any other value is the code the error line must
    // start with, and rule is the reason it must contain. 18 N's and .HXW make 22 bytes, one over
    // the limit, while 17 make exactly 21 and are sent; a space is allowed.
    struct Case {
        std::string name;
        uint32_t code;   // 0: sent
        const char* rule;
    } cases[] = {
        {"rev:2.hxw", 0x7000, "':' is not allowed in a file name"},
        {"a\\b.hxw", 0x7000, "'\\' is not allowed in a file name"},
        {"two\nlines.hxw", 0x7000, "a control character (0x0A) is not allowed in a file name"},
        {"x\x01.hxw", 0x7000, "a control character (0x01) is not allowed in a file name"},
        {std::string(18, 'N') + ".HXW", 0x7003, "it has 22 bytes, a file name holds at most 21"},
        {std::string(17, 'N') + ".HXW", 0, ""},
        {"PROG.HXW", 0, ""},
        {"rev 2.hxw", 0, ""},
    };
    // Fresh folders for every case, so a file left by one case cannot show up in the next.
    for (const auto& c : cases) {
        TempFolder pc, unit;
        const std::string u = "--unit=emulator:" + unit.str();
        // The PC file exists under the exact name, so a refusal comes from the name check.
        WriteWhole(pc.file(c.name), Pattern(300, 3));
        Outcome r = Call(RunCommand, {"download", pc.file(c.name), u});
        // Info runs either way, to show what the unit holds afterwards.
        Outcome info = Call(RunCommand, {"info", u});
        if (c.code == 0) {
            EXPECT_EQ(r.exit, 0) << c.name << ": " << r.err;
            EXPECT_EQ(r.out, "Download of a " + c.name + " file was completed.\n");
            EXPECT_NE(info.out.find("Name       " + c.name + "\n"), std::string::npos) << info.out;
            continue;
        }
        EXPECT_EQ(r.exit, kExitFailure) << c.name;
        EXPECT_EQ(r.out, "");
        // rfind at position 0 is a starts-with test; %04X turns 0x7003 into the text 7003.
        EXPECT_EQ(r.err.rfind(hxw::Format("error 0x%04X: ", unsigned(c.code)), 0), 0u) << r.err;
        EXPECT_NE(r.err.find("the unit cannot hold the name"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.rule), std::string::npos) << r.err;
        // The reason is on the same line as the code: the whole error is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Nothing reached the unit: its folder is as empty as before and it holds no file.
        std::vector<std::string> held;
        EXPECT_TRUE(hxw::ListFolder(unit.str(), held));
        // held.front() is streamed only when the expectation fails, that is, when held has an
        // entry.
        EXPECT_TRUE(held.empty()) << c.name << ": " << held.front();
        EXPECT_EQ(info.out, "The unit holds no file.\n") << c.name;
    }
    // Refused before the link: a unit that would refuse to open is never asked.
    TempFolder pc, unit;
    WriteWhole(pc.file("rev:2.hxw"), Pattern(300, 3));
    // With this fault an opened link fails with 0x4000, as FaultsComeFromTheEnvironment shows, so
    // getting 0x7000 here means the name was checked before any link was opened.
    setenv("TESSMARK_UNIT_FAULT", "refuse-open", 1);
    Outcome r = Call(RunCommand, {"download", pc.file("rev:2.hxw"), "--unit=emulator:" + unit.str()});
    // Cleared at once, so the fault does not reach the tests that follow.
    unsetenv("TESSMARK_UNIT_FAULT");
    EXPECT_EQ(r.err.rfind("error 0x7000: ", 0), 0u) << r.err;
}

// A failed transfer's error line, and the JSON report's detail, name the reason after the
// window's message.
TEST(CliDevice, FileFailuresNameTheirReason) {
    TempFolder pc, unit, dest;
    const std::string u = "--unit=emulator:" + unit.str();
    WriteWhole(pc.file("PROG.HXW"), Pattern(300, 3));
    ASSERT_EQ(Call(RunCommand, {"download", pc.file("PROG.HXW"), u}).exit, 0);
    // The expected details are built from the same paths the commands get, so they match wherever
    // the temporary folders are.
    const std::string missingFolder = "the folder " + pc.file("none") + " does not exist";
    const std::string missingFile = "cannot open " + pc.file("NONE.HXW") + ": No such file or directory";
    struct Case {
        std::vector<std::string> args;
        std::string detail;
    } cases[] = {
        {{"upload", pc.file("none"), u}, missingFolder},
        {{"download", pc.file("NONE.HXW"), u}, missingFile},
    };
    for (const auto& c : cases) {
        Outcome r = Call(RunCommand, c.args);
        EXPECT_EQ(r.exit, kExitFailure);
        // The whole error line is compared: the code, the fixed message, DetailSeparator(), then
        // the reason.
        EXPECT_EQ(r.err, "error 0x7000: Opening of file is failed." + std::string(DetailSeparator()) + c.detail + "\n");
        EXPECT_EQ(r.out, "");
        // The same run with --json still fails, and its report on stdout carries the reason as a
        // detail string.
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        r = Call(RunCommand, json);
        EXPECT_EQ(r.exit, kExitFailure);
        EXPECT_NE(r.out.find("\"detail\":\"" + c.detail + "\""), std::string::npos) << r.out;
    }
}

// TESSMARK_UNIT_FAULT is read when a command runs: refuse-open makes opening fail with 0x4000 and
// exit kExitFailure, while a value it does not know is a usage error naming that value.
TEST(CliDevice, FaultsComeFromTheEnvironment) {
    TempFolder unit;
    const std::string u = "--unit=emulator:" + unit.str();
    setenv("TESSMARK_UNIT_FAULT", "refuse-open", 1);
    Outcome refused = Call(RunCommand, {"info", u});
    setenv("TESSMARK_UNIT_FAULT", "nonsense", 1);
    Outcome bad = Call(RunCommand, {"info", u});
    unsetenv("TESSMARK_UNIT_FAULT");
    EXPECT_EQ(refused.exit, kExitFailure);
    EXPECT_EQ(refused.err, "error 0x4000: Initialization of USB communication went wrong.\n");
    EXPECT_EQ(bad.exit, kExitUsage);
    EXPECT_NE(bad.err.find("unknown fault 'nonsense'"), std::string::npos);
}

}  // namespace
