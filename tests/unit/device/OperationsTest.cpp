// The four device operations against the unit emulator: block splitting, every failure code
// with the link closed afterwards, and files that come back byte for byte.
#include <gtest/gtest.h>

#include "base/ResultCodes.h"
#include "engine/HxwConverter.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitEmulator.h"
#include "tests/support/DeviceTestSupport.h"

namespace {

// Wires a converter to the emulator through its port. Members are built in declaration order, so
// unitDir exists before unit takes its path, and unit exists before port takes it. pc keeps the
// operator's files apart from the unit's folder.
struct Bench {
    TempFolder pc;  // the operator's files
    TempFolder unitDir;
    UnitEmulator unit{unitDir.str()};
    EmulatorPort port{unit};
    HxwConverter ops;
    RecordingProgress progress;
    Bench() { ops.SetUnitPort(&port); }

    // Writes the data as a file of that name in pc and downloads it, returning the converter's
    // result code.
    uint32_t Download(const std::string& name, const std::vector<uint8_t>& data) {
        WriteWhole(pc.file(name), data);
        return ops.DownloadFile(pc.file(name), name, progress);
    }
    // Places a file straight into the emulator, without using the link, with its size taken from
    // the data and attributes 0x20.
    void Hold(const std::string& name, const std::vector<uint8_t>& data) {
        UnitFileInfo info;
        info.Name = name;
        info.Size = uint32_t(data.size());
        info.Attributes = 0x20;
        ASSERT_TRUE(unit.StoreFile(info, data));
    }
};

// Data goes out in 256-byte writes, with the rest in one more write. When that rest is a whole
// number of 64-byte packets (64, 128 or 192), a zero-length write follows it; the 256- and
// 512-byte cases show that a file ending on a full block gets none. The progress range ends at the
// number of full blocks, for example 4660 = 18 × 256 + 52 gives 18, and at 10 when there is no
// full block.
TEST(DownloadFile, SplitsIntoBlocksAndEndsWholePacketRemaindersWithAZeroLengthWrite) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> writes;
        uint32_t rangeHigh;
    } cases[] = {
        {1, {1}, 10},
        {100, {100}, 10},
        {255, {255}, 10},
        {64, {64, 0}, 10},
        {256, {256}, 1},
        {512, {256, 256}, 2},
        {512 + 64, {256, 256, 64, 0}, 2},
        {512 + 128, {256, 256, 128, 0}, 2},
        {512 + 192, {256, 256, 192, 0}, 2},
        {512 + 100, {256, 256, 100}, 2},
        {4660,
         {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 52},
         18},
    };
    for (const auto& c : cases) {
        Bench b;
        auto data = Pattern(c.size);
        ASSERT_EQ(b.Download("PROG.HXW", data), 0u) << c.size;
        auto log = b.unit.SessionLog();
        EXPECT_EQ(log.BulkOut, c.writes) << c.size;
        EXPECT_EQ(b.progress.range, std::make_pair(0u, c.rangeHigh)) << c.size;
        // Progress finishes at the top of its range.
        EXPECT_EQ(b.progress.pos, c.rangeHigh) << c.size;
        UnitFileInfo held;
        std::vector<uint8_t> bytes;
        // The emulator holds exactly the bytes sent under the given name, and the link is closed
        // after a success as well.
        ASSERT_TRUE(b.unit.StoredFile(held, bytes));
        EXPECT_EQ(bytes, data);
        EXPECT_EQ(held.Name, "PROG.HXW");
        EXPECT_TRUE(b.port.AllClosed());
    }
}

// 4660 is 0x1234, so the frame is "<2A", then "3200", the 8-character name, "00001234" and 22 hex
// digits of stamps and attributes, then ">". That makes 3 + 4 + 8 + 8 + 22 + 1 = 46 characters,
// and the 42 between "<2A" and ">" match the length field.
TEST(DownloadFile, CommandCarriesNameSizeTimesAndAttributes) {
    Bench b;
    ASSERT_EQ(b.Download("PROG.HXW", Pattern(4660)), 0u);
    auto log = b.unit.SessionLog();
    ASSERT_EQ(log.Commands.size(), 1u);
    const std::string& frame = log.Commands[0];
    ASSERT_EQ(frame.size(), 46u);
    EXPECT_EQ(frame.substr(0, 23), "<2A3200PROG.HXW00001234");
    EXPECT_EQ(frame.back(), '>');
    // The stamps are the file's own, packed from local time; the directory bit is never set.
    UnitFileInfo held;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(b.unit.StoredFile(held, bytes));
    // The access date is the date half of the write time. A year field (bits 25 and up, years
    // since 1980) of at least 40 shows the stamp comes from the freshly written file and is not
    // zero.
    EXPECT_EQ(held.LastAccessDate, held.LastWriteTime >> 16);
    EXPECT_GE(held.LastWriteTime >> 25, uint32_t(2020 - 1980));
    EXPECT_EQ(held.Attributes & 0x10, 0);
    // The 22 trailing digits must equal the stored creation time, write time, access date and
    // attributes, formatted as 8, 8, 4 and 2 uppercase hex digits.
    EXPECT_EQ(frame.substr(23, 22), [&] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08X%08X%04X%02X", held.CreationTime, held.LastWriteTime,
                      held.LastAccessDate, held.Attributes);
        return std::string(buf);
    }());
}

// Each refusal is decided on the PC side, so the emulator logs no session at all.
TEST(DownloadFile, RefusesBadFilesWithoutContactingTheUnit) {
    struct Case {
        const char* what;
        std::string name;
        int size;  // -1: no file
        uint32_t code;
    } cases[] = {
        {"missing", "NONE.HXW", -1, rc::FileOpen},
        {"empty", "EMPTY.HXW", 0, rc::NoData},
        {"22 characters", "ABCDEFGHIJKLMNOPQR.HXW", 10, rc::NameTooLong},
    };
    for (const auto& c : cases) {
        Bench b;
        if (c.size >= 0) WriteWhole(b.pc.file(c.name), Pattern(size_t(c.size)));
        EXPECT_EQ(b.ops.DownloadFile(b.pc.file(c.name), c.name, b.progress), c.code) << c.what;
        EXPECT_EQ(b.ops.LastResult, c.code);
        EXPECT_EQ(b.unit.SessionLog().Sessions, 0u) << c.what;
    }
    // A folder passed as the source is an open failure, while a 21-character name is accepted, so
    // 21 is the longest allowed.
    Bench b;
    EXPECT_EQ(b.ops.DownloadFile(b.pc.str(), "dir", b.progress), rc::FileOpen) << "a folder";
    EXPECT_EQ(b.Download("ABCDEFGHIJKLMNOPQ.HXW", Pattern(10)), 0u) << "21 characters";
}

// Every failure of every operation gives its code and leaves nothing open; a failed upload
// leaves no partial file and keeps an earlier file of the same name.
TEST(DeviceOperations, EveryFailureGivesItsCodeAndClosesTheLink) {
    // Each case names emulator faults in the text form ParseUnitFaults reads, the operation to
    // run, and the code expected both as the return value and in LastResult. product=0300 fails
    // because the link asks only for 0x0002 and 0x0100.
    enum Op { Down, Up, Sec };
    struct Case {
        const char* faults;
        Op op;
        uint32_t code;
    } cases[] = {
        {"refuse-open", Down, rc::UsbInit},
        {"refuse-open", Up, rc::UsbInit},
        {"refuse-open", Sec, rc::UsbInit},
        {"fail-check", Down, rc::UsbInit},
        {"fail-check", Up, rc::UsbInit},
        {"fail-check", Sec, rc::UsbInit},
        {"product=0300", Up, rc::UsbInit},
        {"fail-send=1", Down, rc::UsbSend},
        {"fail-send=1", Up, rc::UsbSend},
        {"fail-send=2", Up, rc::UsbSend},  // the upload command after the information request
        {"fail-send=1", Sec, rc::UsbSend},
        {"fail-receive=1", Down, rc::UsbReceive},
        {"fail-receive=1", Up, rc::UsbReceive},
        {"fail-receive=1", Sec, rc::UsbReceive},
        {"acks=0,fail-receive=2", Down, rc::UsbReceive},  // the final reply
        {"acks=0,fail-receive=2", Up, rc::UsbReceive},
        {"acks=0,fail-receive=2", Sec, rc::UsbReceive},
        {"first-result=1234", Down, 0x1234},
        {"first-result=1234", Sec, 0x1234},
        {"info-result=ABC", Up, 0xABC},
        {"final-result=5555", Down, 0x5555},
        {"final-result=5555", Up, 0x5555},
        {"final-result=5555", Sec, 0x5555},
        {"fail-bulk=1", Down, rc::UsbReceive},
        {"fail-bulk=3", Down, rc::UsbReceive},
        {"fail-bulk=1", Up, rc::UsbReceive},
        {"fail-bulk=3", Up, rc::UsbReceive},
        {"fail-bulk=2", Sec, rc::UsbReceive},
        {"short-info", Up, rc::UsbReceive},
        {"name=..\\evil.hxw", Up, rc::FileOpen},
        {"name=../evil.hxw", Up, rc::FileOpen},
        {"name=sub/PROG.HXW", Up, rc::FileOpen},
        {"name=C:PROG.HXW", Up, rc::FileOpen},
        {"name=", Up, rc::FileOpen},
    };
    // The earlier destination file holds 300 bytes against the unit's 1000, so any write into it,
    // partial or whole, would change what is read back.
    const auto earlier = Pattern(300, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.faults) + " op " + std::to_string(c.op));
        Bench b;
        // The unit holds a file and the PC has one to send, so each operation gets as far as its
        // injected fault lets it.
        b.Hold("PROG.HXW", Pattern(1000));
        std::string error;
        ASSERT_TRUE(ParseUnitFaults(c.faults, b.unit.Faults(), error)) << error;
        WriteWhole(b.pc.file("PROG.HXW"), Pattern(1000, 5));
        TempFolder dest;
        WriteWhole(dest.file("PROG.HXW"), earlier);
        std::string name = "unchanged";
        uint32_t code = 0;
        switch (c.op) {
            case Down:
                code = b.ops.DownloadFile(b.pc.file("PROG.HXW"), "PROG.HXW", b.progress);
                break;
            case Up:
                code = b.ops.UploadFile(dest.folder(), name, b.progress);
                break;
            case Sec:
                code = b.ops.SendSecurityRecord(BuildSecurityRecord(1, "AB12", "100", 0));
                break;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(b.ops.LastResult, c.code);
        EXPECT_TRUE(b.port.AllClosed());
        EXPECT_FALSE(b.unit.IsOpen());
        // UsbSlot returns to -1 once the link is closed, and a failed upload leaves the name
        // out-parameter as it was.
        EXPECT_EQ(b.ops.UsbSlot, -1);
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(dest.Entries(), std::vector<std::string>{"PROG.HXW"});
        EXPECT_EQ(ReadWholeBytes(dest.file("PROG.HXW")), earlier);
        // A name such as "../evil.hxw" must not leave a file beside the destination folder.
        EXPECT_FALSE(fs::exists(dest.path().parent_path() / "evil.hxw"));
    }
}

// Up to 200 acknowledgement bytes before a reply, and several replies missing their "}", are read
// past. A full download, upload and security record still succeed, and the link still ends closed.
TEST(DeviceOperations, AcknowledgementStormsAndUnterminatedRepliesAreWaitedOut) {
    for (const char* faults : {"acks=0", "acks=200", "unterminated=5", "acks=3,unterminated=3"}) {
        SCOPED_TRACE(faults);
        Bench b;
        std::string error;
        ASSERT_TRUE(ParseUnitFaults(faults, b.unit.Faults(), error));
        auto data = Pattern(700);
        ASSERT_EQ(b.Download("A.HXW", data), 0u);
        TempFolder dest;
        std::string name;
        ASSERT_EQ(b.ops.UploadFile(dest.folder(), name, b.progress), 0u);
        EXPECT_EQ(ReadWholeBytes(dest.file("A.HXW")), data);
        EXPECT_EQ(b.ops.SendSecurityRecord(BuildSecurityRecord(0, "", "", 1)), 0u);
        EXPECT_TRUE(b.port.AllClosed());
    }
}

// The link asks for product 0x0002 first and tries 0x0100 only when that finds nothing. A unit
// that answers as 0x0002 is asked just once, which is why the log is cleared before the second
// download.
TEST(OpenLink, FallsBackToTheSecondProductId) {
    Bench b;
    b.unit.Faults().ProductId = 0x0100;
    ASSERT_EQ(b.Download("P.HXW", Pattern(10)), 0u);
    EXPECT_EQ(b.port.ProductsAsked(), (std::vector<uint32_t>{0x0002, 0x0100}));
    b.unit.Faults().ProductId = 0x0002;
    b.port.ClearProductsAsked();
    ASSERT_EQ(b.Download("P.HXW", Pattern(10)), 0u);
    EXPECT_EQ(b.port.ProductsAsked(), (std::vector<uint32_t>{0x0002}));
}

// Reads follow the same 256-byte blocks, with the rest in one read (700 = 2 × 256 + 188); unlike a
// download, a file under one block gives a progress range of 0. An upload sends "<041A80>" then
// "<043201>", saves under the unit's name and returns that name.
TEST(UploadFile, ReadsBlocksAndRemainder) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> reads;
        uint32_t rangeHigh;
    } cases[] = {
        {100, {100}, 0},
        {256, {256}, 1},
        {512, {256, 256}, 2},
        {700, {256, 256, 188}, 2},
    };
    for (const auto& c : cases) {
        Bench b;
        auto data = Pattern(c.size, 3);
        b.Hold("UNIT.FXW", data);
        TempFolder dest;
        std::string name;
        ASSERT_EQ(b.ops.UploadFile(dest.folder(), name, b.progress), 0u) << c.size;
        EXPECT_EQ(name, "UNIT.FXW");
        EXPECT_EQ(ReadWholeBytes(dest.file("UNIT.FXW")), data);
        EXPECT_EQ(dest.Entries(), std::vector<std::string>{"UNIT.FXW"});
        auto log = b.unit.SessionLog();
        EXPECT_EQ(log.BulkIn, c.reads);
        EXPECT_EQ(log.Commands, (std::vector<std::string>{"<041A80>", "<043201>"}));
        EXPECT_EQ(b.progress.range, std::make_pair(0u, c.rangeHigh));
        EXPECT_EQ(b.progress.pos, c.rangeHigh);
        EXPECT_TRUE(b.port.AllClosed());
    }
}

TEST(UploadFile, RefusesEmptyUnitsAndMissingFolders) {
    {
        // A unit with no file reports size 0, which gives NoData, and nothing is created in the
        // destination.
        Bench b;  // holds no file: it reports size 0
        TempFolder dest;
        std::string name;
        EXPECT_EQ(b.ops.UploadFile(dest.folder(), name, b.progress), rc::NoData);
        EXPECT_TRUE(dest.Entries().empty());
        EXPECT_TRUE(b.port.AllClosed());
    }
    {
        Bench b;
        b.Hold("PROG.HXW", Pattern(10));
        std::string name;
        // A destination folder that does not exist is an open failure, even though the unit holds
        // a file.
        EXPECT_EQ(b.ops.UploadFile(b.pc.folder() + "no/such/", name, b.progress), rc::FileOpen);
        EXPECT_TRUE(b.port.AllClosed());
    }
}

// A destination that cannot be written under the unit's name is an open failure, found before
// the upload command goes out; it leaves no partial file and whatever stood there as it was.
TEST(UploadFile, UnwritableDestinationIsAnOpenFailureFoundBeforeTheTransfer) {
    // folder picks a folder of the unit's file name, else a read-only file. nonRoot marks the case
    // that needs permission bits to be enforced.
    struct Case {
        const char* what;
        bool folder;   // a folder of that name, else a read-only file
        bool nonRoot;  // the case holds only where permissions bind (not for root)
    } cases[] = {
        {"a folder of that name", true, false},
        {"a read-only file of that name", false, true},
    };
    for (const auto& c : cases) {
        // A process running as user 0 can write a read-only file, so that case is skipped there.
        if (c.nonRoot && ::geteuid() == 0) continue;
        SCOPED_TRACE(c.what);
        Bench b;
        b.Hold("PROG.HXW", Pattern(600));
        TempFolder dest;
        const auto earlier = Pattern(50, 4);
        if (c.folder) {
            fs::create_directories(dest.path() / "PROG.HXW" / "inside");
        } else {
            WriteWhole(dest.file("PROG.HXW"), earlier);
            fs::permissions(dest.file("PROG.HXW"), fs::perms::owner_read | fs::perms::group_read);
        }
        std::string name = "unchanged";
        EXPECT_EQ(b.ops.UploadFile(dest.folder(), name, b.progress), rc::FileOpen);
        EXPECT_EQ(name, "unchanged");
        // Only the information request went out, so the destination was checked before "<043201>"
        // was sent.
        EXPECT_EQ(b.unit.SessionLog().Commands, std::vector<std::string>{"<041A80>"});
        EXPECT_EQ(dest.Entries(), std::vector<std::string>{"PROG.HXW"});
        if (c.folder)
            EXPECT_TRUE(fs::is_directory(dest.path() / "PROG.HXW"));
        else
            EXPECT_EQ(ReadWholeBytes(dest.file("PROG.HXW")), earlier);
        EXPECT_TRUE(b.port.AllClosed());
        fs::permissions(dest.path(), fs::perms::owner_all);
    }
}

}  // namespace

namespace {

// Every file failure of a transfer leaves its reason beside the result code, for a caller that
// can show more than the window's message; the codes themselves are the ones described.
TEST(TransferFailures, EachUploadFailureLeavesItsReason) {
    // The destination holds a read-only file and a folder under names the unit is made to report.
    // It is shared by every case that uploads into it.
    TempFolder pc, dest;
    dest.Write("READONLY.HXW", "earlier");
    fs::permissions(dest.file("READONLY.HXW"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(dest.path() / "FOLDER.HXW");
    // Appended to the detail whenever the name the unit reports cannot be used.
    const std::string cannot = ": it cannot be saved under that name";
    struct Case {
        const char* what;
        std::string folder;
        std::string faults;  // the name the unit reports, through the emulator's faults
        std::string detail;
    } cases[] = {
        {"no folder", "", "", "no folder was given to upload into"},
        {"a missing folder", pc.folder() + "none/", "", "the folder " + pc.file("none") + " does not exist"},
        {"a read-only file of the name", dest.folder(), "name=READONLY.HXW", dest.file("READONLY.HXW") + " is read-only"},
        {"a folder of the name", dest.folder(), "name=FOLDER.HXW", dest.file("FOLDER.HXW") + " is a folder"},
        {"a separator", dest.folder(), "name=sub/x.hxw", "the unit's file name \"sub/x.hxw\" holds a folder separator" + cannot},
        {"a drive colon", dest.folder(), "name=C:x.hxw", "the unit's file name \"C:x.hxw\" holds a drive colon" + cannot},
        {"a device name", dest.folder(), "name=NUL.HXW", "the unit's file name \"NUL.HXW\" is the name of a Windows device" + cannot},
        {"no name", dest.folder(), "name=", "the unit's file name \"\" is empty" + cannot},
    };
    // Each case must fail with FileOpen, set DefectDetail to the exact text, leave the name
    // out-parameter alone and close the link.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.Hold("PROG.HXW", Pattern(600));
        std::string error;
        ASSERT_TRUE(ParseUnitFaults(c.faults, b.unit.Faults(), error)) << error;
        std::string name = "unchanged";
        EXPECT_EQ(b.ops.UploadFile(c.folder, name, b.progress), rc::FileOpen);
        EXPECT_EQ(b.ops.LastResult, rc::FileOpen);
        EXPECT_EQ(b.ops.DefectDetail, c.detail);
        EXPECT_EQ(name, "unchanged");
        EXPECT_TRUE(b.port.AllClosed());
        // Nothing went out but, at most, the information request.
        EXPECT_LE(b.unit.SessionLog().Commands.size(), 1u);
    }
    // After all cases the destination still holds just its two entries, so no case wrote a file.
    EXPECT_EQ(dest.Entries(), (std::vector<std::string>{"FOLDER.HXW", "READONLY.HXW"}));
    // Gives the read-only file its owner's full rights again.
    fs::permissions(dest.file("READONLY.HXW"), fs::perms::owner_all);

    // No folder is never the working folder: the unit is not even asked.
    {
        // An empty folder is refused before the link is used: no command reaches the unit, and
        // nothing lands in the working folder.
        Bench b;
        b.Hold("PROG.HXW", Pattern(600));
        std::string name;
        EXPECT_EQ(b.ops.UploadFile("", name, b.progress), rc::FileOpen);
        EXPECT_TRUE(b.unit.SessionLog().Commands.empty());
        EXPECT_FALSE(fs::exists("PROG.HXW"));
    }
    // A success leaves no reason from the failure before it.
    Bench b;
    b.Hold("PROG.HXW", Pattern(600));
    std::string name;
    ASSERT_EQ(b.ops.UploadFile(pc.folder() + "none/", name, b.progress), rc::FileOpen);
    ASSERT_EQ(b.ops.UploadFile(pc.folder(), name, b.progress), 0u);
    EXPECT_EQ(b.ops.DefectDetail, "");
}

// All cases share one bench, so an empty command log after each case shows that no refusal reached
// the unit.
TEST(TransferFailures, EachDownloadRefusalLeavesItsReason) {
    Bench b;
    b.pc.Write("EMPTY.HXW", "");
    fs::create_directories(b.pc.path() / "DIR.HXW");
    // Larger than the eight hexadecimal digits of the size can say, without writing 4 GiB.
    b.pc.Write("HUGE.HXW", "x");
    fs::resize_file(b.pc.file("HUGE.HXW"), 0x100000000ull);
    b.pc.Write("PROG.HXW", "data");
    struct Case {
        std::string file, name;
        uint32_t code;
        std::string detail;
    } cases[] = {
        {"NONE.HXW", "NONE.HXW", rc::FileOpen, "cannot open " + b.pc.file("NONE.HXW") + ": No such file or directory"},
        {"DIR.HXW", "DIR.HXW", rc::FileOpen, b.pc.file("DIR.HXW") + " is a folder"},
        {"EMPTY.HXW", "EMPTY.HXW", rc::NoData, b.pc.file("EMPTY.HXW") + " is empty"},
        {"HUGE.HXW", "HUGE.HXW", rc::FileInfo,
         b.pc.file("HUGE.HXW") + " holds 4294967296 bytes; the unit takes files of at most 4294967295 bytes (4 GiB - 1)"},
        {"PROG.HXW", std::string(22, 'N'), rc::NameTooLong,
         "the name \"" + std::string(22, 'N') + "\" has 22 characters; the unit holds at most 21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The refusals run in order (missing, folder, empty, too large, name too long), and each
        // gives its own code and detail text.
        EXPECT_EQ(b.ops.DownloadFile(b.pc.file(c.file), c.name, b.progress), c.code);
        EXPECT_EQ(b.ops.DefectDetail, c.detail);
        EXPECT_TRUE(b.unit.SessionLog().Commands.empty());
    }
}

}  // namespace
