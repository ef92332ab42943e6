// The link's frames, replies and fields, byte for byte, and the security record.
#include <gtest/gtest.h>

#include <cstring>

#include "base/ResultCodes.h"
#include "device/NullPort.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitEmulator.h"
#include "engine/HxwConverter.h"
#include "tests/support/DeviceTestSupport.h"

namespace {

// A frame is "<", then the payload's length as two uppercase hexadecimal digits, then the payload
// and ">". So "1A80" (4 characters) gets "04", the 42-character payload gets "2A", and the
// 46-character security command gets "2E"; an empty payload still carries "00".
TEST(FrameCommand, FramesPayloadWithTwoDigitLength) {
    struct Case {
        std::string payload, frame;
    } cases[] = {
        {"1A80", "<041A80>"},
        {"3201", "<043201>"},
        {"", "<00>"},
        {std::string(42, 'P'), "<2A" + std::string(42, 'P') + ">"},
        {"3200security.sec000002000000000000000000000000",
         "<2E3200security.sec000002000000000000000000000000>"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceOps::FrameCommand(c.payload), c.frame) << c.payload;
}

// HexField reads at most count characters from offset and skips leading blanks. It stops at the
// first character that is not a hexadecimal digit and accepts either letter case. It yields 0 when
// no digit is found or when the offset lies past the end of the text.
TEST(HexField, ReadsLenientHexadecimal) {
    struct Case {
        std::string text;
        size_t offset, count;
        uint32_t value;
    } cases[] = {
        {"{xxxxxx0000}", 7, 4, 0},
        {"{xxxxxx1A2b}", 7, 4, 0x1A2B},
        {"{xxxxxx00F}", 7, 4, 0xF},  // the "}" ends the digits
        {"{xxxxxx7}", 7, 4, 7},      // past the end counts as absent
        {"{xx}", 7, 4, 0},           // shorter than the field: no digits
        {"  12zz", 0, 6, 0x12},      // leading blanks skipped
        {"zz12", 0, 4, 0},           // no digits
        {"FFFFFFFF", 0, 8, 0xFFFFFFFF},
        {"3D9B51CC3D9B", 4, 8, 0x51CC3D9B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceOps::HexField(c.text, c.offset, c.count), c.value) << c.text << " @" << c.offset;
    }
}

// The date goes in the high 16 bits as years since 1980 (7 bits), month (4 bits) and day (5 bits),
// and the time goes in the low 16 bits as hours (5), minutes (6) and halved seconds (5). So
// 2010-12-27 gives 30<<9 | 12<<5 | 27 = 0x3D9B, and 10:14:24 gives 10<<11 | 14<<5 | 12 = 0x51CC.
TEST(PackDosDateTime, PacksLocalTimeAndHoldsTheFormatsRange) {
    EXPECT_EQ(PackDosDateTime(2010, 12, 27, 10, 14, 24), 0x3D9B51CCu);
    // 25 seconds halves to 12 in integer steps, the same field value that 24 seconds gives.
    EXPECT_EQ(PackDosDateTime(2010, 12, 27, 10, 14, 25), 0x3D9B51CCu);  // odd seconds drop
    EXPECT_EQ(PackDosDateTime(1980, 1, 1, 0, 0, 0), 0x00210000u);
    // Dates before 1980 clamp to 1980-01-01 00:00:00, which packs to date 0<<9 | 1<<5 | 1 = 0x21
    // and time 0.
    EXPECT_EQ(PackDosDateTime(1970, 6, 1, 12, 0, 0), 0x00210000u);  // before the format's start
    // 2107-12-31 23:59:58 is the highest value the fields hold: 127<<9 | 12<<5 | 31 = 0xFF9F and
    // 23<<11 | 59<<5 | 29 = 0xBF7D; later dates clamp to it.
    EXPECT_EQ(PackDosDateTime(2107, 12, 31, 23, 59, 58), 0xFF9FBF7Du);
    EXPECT_EQ(PackDosDateTime(2200, 1, 1, 0, 0, 0), 0xFF9FBF7Du);  // after its end
}

// A converter wired to a scripted port, with the link already opened so each test starts at its
// first command. The port is declared before ops, so it is destroyed after the converter that
// points to it.
struct Exchange {
    ScriptPort port;
    HxwConverter ops;
    Exchange() {
        ops.SetUnitPort(&port);
        EXPECT_TRUE(ops.OpenLink());
    }
};

TEST(ReadUnitFileInfo, DecodesTheExampleReply) {
    Exchange x;
    // The lone 0x06 byte is an acknowledgement the reply reader passes over. The frame is "{", six
    // unchecked characters, the result "0000" and the name. Then come size, creation time and last
    // write time as eight hex digits each, the access date as four and the attributes as two,
    // before "}".
    x.port.replies = {"\x06", "{xxxxxx0000PROG.HXW000010003D9B51CC3D9B51CC3D9B20}"};
    UnitFileInfo info;
    ASSERT_EQ(x.ops.ReadUnitFileInfo(info), 0u);
    // Only the information request goes out; the decoded fields below come straight from the hex
    // groups of the reply.
    EXPECT_EQ(x.port.sent, std::vector<std::string>{"<041A80>"});
    EXPECT_EQ(info.Name, "PROG.HXW");
    EXPECT_EQ(info.Size, 0x1000u);
    EXPECT_EQ(info.CreationTime, 0x3D9B51CCu);
    EXPECT_EQ(info.LastWriteTime, 0x3D9B51CCu);
    EXPECT_EQ(info.LastAccessDate, 0x3D9B);
    EXPECT_EQ(info.Attributes, 0x20);
    EXPECT_TRUE(x.port.open) << "the link stays open for the next command";
}

// No field gives the name's length: the name is whatever lies between the 11-character head ("{",
// six characters, four-digit result) and the fixed 31-character tail. So a 21-character name, an
// empty one and a three-character one all decode.
TEST(ReadUnitFileInfo, NameLengthFollowsFromTheFrame) {
    const std::string tail =
        "00000010"
        "00000000"
        "00000000"
        "0000"
        "00"
        "}";
    struct Case {
        std::string name;
    } cases[] = {{"ABCDEFGHIJKLMNOPQ.HXW"}, {""}, {"a.b"}};
    for (const auto& c : cases) {
        Exchange x;
        x.port.replies = {
            "{1A8000"
            "0000" +
            c.name + tail};
        UnitFileInfo info;
        ASSERT_EQ(x.ops.ReadUnitFileInfo(info), 0u) << c.name;
        EXPECT_EQ(info.Name, c.name);
        EXPECT_EQ(info.Size, 0x10u);
    }
}

// The result reads 0000 but the fields after the name are missing. That counts as a failed
// reception, and the port and every pipe are closed rather than left half-open.
TEST(ReadUnitFileInfo, ShortSuccessfulReplyIsAReceptionFailure) {
    Exchange x;
    x.port.replies = {"{xxxxxx0000PROG.HXW}"};
    UnitFileInfo info;
    EXPECT_EQ(x.ops.ReadUnitFileInfo(info), rc::UsbReceive);
    EXPECT_FALSE(x.port.open);
    EXPECT_EQ(x.port.pipesOpen, 0);
}

// ReceiveReply keeps reading until a read starts with "{" and holds "}". It discards
// acknowledgements, fragments, junk and empty reads. The frame ends at the first "}" or zero byte,
// and the four characters at offset 7 become LastResult; a nonzero result makes the call return
// false.
TEST(ReceiveReply, SkipsWhatIsNotAFrameAndReadsTheResultField) {
    struct Case {
        std::deque<std::string> reads;
        bool ok;
        uint32_t result;
        std::string frame;
    } cases[] = {
        {{"{xxxxxx0000}"}, true, 0, "{xxxxxx0000}"},
        {{"\x06", "\x06", "\x06", "{xxxxxx0000}"}, true, 0, "{xxxxxx0000}"},
        {{"{xxxxxx0000", "junk", "", "{xxxxxx0000}"}, true, 0, "{xxxxxx0000}"},
        {{"\x06{xxxxxx1234}", "{xxxxxx0000}"}, true, 0, "{xxxxxx0000}"},  // a read led by 0x06 is no reply
        {{"{xxxxxx7E01}"}, false, 0x7E01, "{xxxxxx7E01}"},
        {{"{abc}"}, true, 0, "{abc}"},                                      // too short for a result: 0
        {{std::string("{xxxxxx0000}\0zz}", 16)}, true, 0, "{xxxxxx0000}"},  // ends at the first zero
        {{"{" + std::string(63, '0')}, false, rc::UsbReceive, ""},  // 64 bytes, no "}", then no more reads
        {{}, false, rc::UsbReceive, ""},
    };
    for (const auto& c : cases) {
        Exchange x;
        // The preset value shows that every outcome overwrites LastResult: successes set 0, and
        // failures set the unit's result or UsbReceive.
        x.ops.LastResult = 0x1234;
        x.port.replies = c.reads;
        std::string frame;
        EXPECT_EQ(x.ops.ReceiveReply(frame), c.ok) << c.frame;
        EXPECT_EQ(x.ops.LastResult, c.result) << c.frame;
        EXPECT_EQ(frame, c.frame);
    }
}

// ID is right-aligned in four characters and COUNT in five, padded with blanks on the left and cut
// to their leading characters when longer. With these fixed widths the lines before the check line
// always take 44 bytes, for example 12 + 9 + 13 + 10 in the first case.
TEST(BuildSecurityRecord, LaysOutSettingsCheckLineAndBlanks) {
    struct Case {
        int security;
        std::string id, count;
        int buzzer;
        std::string text;
    } cases[] = {
        {1, "AB12", "100", 0, "SECURITY=1\r\nID=AB12\r\nCOUNT=  100\r\nBUZZER=0\r\n"},
        {0, "AB", "12", 1, "SECURITY=0\r\nID=  AB\r\nCOUNT=   12\r\nBUZZER=1\r\n"},
        {0, "", "", 1, "SECURITY=0\r\nID=    \r\nCOUNT=     \r\nBUZZER=1\r\n"},
        {1, "Z9z9", "99999", 1, "SECURITY=1\r\nID=Z9z9\r\nCOUNT=99999\r\nBUZZER=1\r\n"},
        // Longer than the page allows: cut, so the record keeps its layout.
        {1, "ABCDEFG", "1234567", 0, "SECURITY=1\r\nID=ABCD\r\nCOUNT=12345\r\nBUZZER=0\r\n"},
    };
    for (const auto& c : cases) {
        SecurityRecord r = BuildSecurityRecord(c.security, c.id, c.count, c.buzzer);
        // Adding the 10-byte check line gives 54 bytes, and 458 blanks fill the record out to 54 +
        // 458 = 512.
        std::string expected = c.text + "CRC=0722\r\n" + std::string(458, ' ');
        ASSERT_EQ(expected.size(), 512u);
        EXPECT_EQ(std::string(r.begin(), r.end()), expected) << c.id;
    }
}

// Closing the link first shows that SendSecurityRecord opens its own. The script supplies an
// acknowledgement and two success replies. The command sent is fixed whatever the record holds,
// and the link is closed again afterwards.
TEST(SendSecurityRecord, SendsFixedCommandThenTwoBlocks) {
    Exchange x;
    x.ops.CloseLink();
    x.port.replies = {"\x06",
                      "{320000"
                      "0000}",
                      "{320000"
                      "0000}"};
    EXPECT_EQ(x.ops.SendSecurityRecord(BuildSecurityRecord(1, "AB12", "100", 0)), 0u);
    EXPECT_EQ(x.port.sent, std::vector<std::string>{"<2E3200security.sec000002000000000000000000000000>"});
    EXPECT_FALSE(x.port.open);
    EXPECT_EQ(x.port.pipesOpen, 0);
}

// An accepted name is a single path component. It is not empty, ".", ".." or "...", and it holds
// no slash, backslash, colon or control character (below 0x20, or 0x7F). It has no trailing dot or
// blank and is not a reserved device name (CON, PRN, AUX, NUL, COM or LPT with one digit, CONIN$,
// CONOUT$), with or without an extension or blanks before the dot. Leading blanks, inner dots and
// longer names such as COM10 or CONIN pass.
TEST(IsSafeUnitFileName, AcceptsOnlyNamesOfOneFileInsideTheFolder) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"PROG.HXW", true},   {"a b-c_d.fxw", true}, {"x.y.z", true},         {"", false},
        {".", false},         {"..", false},         {"..\\evil.hxw", false}, {"../evil.hxw", false},
        {"sub/x.hxw", false}, {"sub\\x.hxw", false}, {"C:x.hxw", false},      {"a..b", true},
        {"tab\there", false}, {"nl\n", false},       {"CON", false},          {"nul.txt", false},
        {"com1.hxw", false},  {"LPT9", false},       {"COMPUTER.HXW", true},  {"CONFIG.SYS", true},
        // Dots inside a name are just characters; only the whole name "." or ".." is special.
        {"x..y", true}, {"...x", true}, {".hidden", true}, {"a.b..c.hxw", true}, {"...", false},
        // Windows drops a trailing dot or blank, which would write a file of another name.
        {"PROG.", false}, {"PROG.HXW.", false}, {"PROG ", false}, {"PROG.HXW ", false}, {" PROG", true},
        // Console devices, and device names with any extension or blanks before it.
        {"CONIN$", false}, {"conout$", false}, {"CONIN$.txt", false}, {"CONOUT$.HXW", false},
        {"CONIN", true}, {"CONIN$X", true}, {"con .hxw", false}, {"aux.tar.gz", false},
        {"prn", false}, {"COM9", false}, {"lpt1.fxw", false}, {"COM10", true}, {"LPT", true},
        {"COM\xC2\xB9", false}, {"LPT\xC2\xB3.hxw", false}, {"COM\xC2\xB9X", true},
        // Other controls and separators anywhere in the name.
        {"a\x7F", false}, {"a\x1F" "b", false}, {"a:b", false}, {"dir/", false}, {"\\x", false},
        {"name with spaces.hxw", true}, {"\xC3\xA9t\xC3\xA9.hxw", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeUnitFileName(c.name), c.safe) << c.name;
}

// A converter without a port cannot open the link, and UsbSlot stays -1. Closing a link that never
// opened does nothing, and an upload then fails with UsbInit, which it also records in LastResult.
TEST(OpenLink, FailsWithoutAPortAndCloseIsHarmlessThen) {
    HxwConverter ops;
    EXPECT_FALSE(ops.OpenLink());
    EXPECT_EQ(ops.UsbSlot, -1);
    ops.CloseLink();
    NullProgress progress;
    std::string name;
    EXPECT_EQ(ops.UploadFile("/tmp/", name, progress), rc::UsbInit);
    EXPECT_EQ(ops.LastResult, rc::UsbInit);
}

// Asking for product 0x0003 finds nothing and resets the handle to kNoDevice. Before any device is
// open, every call gives PortNotOpen and resets its out-value: the pipe handle to kNoPipe and the
// byte count to 0.
TEST(UnitPortStatus, TheEmulatorsPortNamesEachFailureAsTheSeamDoes) {
    TempFolder unitDir;
    UnitEmulator unit(unitDir.str());
    EmulatorPort port(unit);
    DeviceHandle device = 5;
    EXPECT_EQ(port.OpenMask(0x0C, 0, 0, 0x1079, 0x0003, 0, device), PortNotFound);
    EXPECT_EQ(device, kNoDevice);
    uint8_t buffer[64] = {};
    uint32_t done = 7;
    PipeHandle pipe = 5;
    // Nothing open yet.
    EXPECT_EQ(port.Check(0), PortNotOpen);
    EXPECT_EQ(port.OpenPipe(0, 0, 0, pipe), PortNotOpen);
    EXPECT_EQ(pipe, kNoPipe);
    EXPECT_EQ(port.SendData(0, 8, buffer), PortNotOpen);
    EXPECT_EQ(port.ReceiveData(0, 64, buffer), PortNotOpen);
    EXPECT_EQ(port.WritePipe(0, 0x100, buffer, 4, done), PortNotOpen);
    EXPECT_EQ(done, 0u);

    ASSERT_EQ(port.OpenMask(0x0C, 0, 0, 0x1079, 0x0002, 0, device), PortOk);
    EXPECT_EQ(port.Check(device), PortOk);
    // Only pipe indexes 0 and 1 exist; index 0 is a read pipe, as the refused write below shows,
    // and index 2 gives PortNoPipe.
    EXPECT_EQ(port.OpenPipe(device, 0, 2, pipe), PortNoPipe);
    EXPECT_EQ(pipe, kNoPipe);
    PipeHandle in = kNoPipe, out = kNoPipe;
    ASSERT_EQ(port.OpenPipe(device, 0, 0, in), PortOk);
    ASSERT_EQ(port.OpenPipe(device, 0, 1, out), PortOk);
    EXPECT_NE(in, kNoPipe);
    EXPECT_NE(out, in);
    EXPECT_EQ(port.SendData(device, 8, reinterpret_cast<const uint8_t*>("<041A80>")), PortOk);
    EXPECT_EQ(port.WritePipe(device, in, buffer, 4, done), PortNotOpen) << "a read pipe takes no writes";
    // The FailCheck fault makes a device that is open fail its check with PortNoAnswer.
    unit.Faults().FailCheck = true;
    EXPECT_EQ(port.Check(device), PortNoAnswer);
    // The device and both pipes must each be closed for AllClosed to hold.
    port.Close(device);
    port.ClosePipe(device, in);
    port.ClosePipe(device, out);
    EXPECT_TRUE(port.AllClosed());
}

// The null port never finds a device, so each call fails with PortNotFound or PortNotOpen and
// resets its out-parameter to kNoDevice, kNoPipe or a zero byte count.
TEST(UnitPortStatus, ThePortOfAProgramWithoutTransportFindsNothing) {
    NullUnitPort port;
    DeviceHandle device = 5;
    PipeHandle pipe = 5;
    uint8_t buffer[4] = {};
    uint32_t done = 7;
    EXPECT_EQ(port.OpenMask(0x0C, 0, 0, 0x1079, 0x0002, 0, device), PortNotFound);
    EXPECT_EQ(device, kNoDevice);
    EXPECT_EQ(port.OpenPipe(0, 0, 0, pipe), PortNotOpen);
    EXPECT_EQ(pipe, kNoPipe);
    EXPECT_EQ(port.Check(0), PortNotOpen);
    EXPECT_EQ(port.SendData(0, 4, buffer), PortNotOpen);
    EXPECT_EQ(port.ReceiveData(0, 4, buffer), PortNotOpen);
    EXPECT_EQ(port.ReadPipe(0, 0, buffer, 4, done), PortNotOpen);
    EXPECT_EQ(done, 0u);
}

}  // namespace
