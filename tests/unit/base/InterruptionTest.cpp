// An interruption from outside (the command line's signals) ends an operation at its next safe
// point with rc::Interrupted: the earlier target whole, nothing temporary left behind. A transfer
// with the unit runs to its end on the first request; the second ends it at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include "base/Interruption.h"
#include "base/ResultCodes.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitEmulator.h"
#include "engine/HxwConverter.h"
#include "engine/TestSeam.h"
#include "tests/support/DeviceTestSupport.h"
#include "tests/support/TestFiles.h"

using enum HxwFileType;
using enum DomainMode;
using testfiles::HexLinear;
using testfiles::HexRecord;

namespace {

// Every test starts and ends without a request.
struct Clear {
    Clear() { hxw::ClearInterruption(); }
    ~Clear() { hxw::ClearInterruption(); }
};

// A progress bar that asks for the interruption (as a signal handler would) at its at-th move,
// times times over.
class InterruptingProgress final : public Progress {
  public:
    InterruptingProgress(uint32_t at, int times = 1) : at_(at), times_(times) {}
    void SetRange(uint32_t low, uint32_t high) override { range_ = {low, high}; }
    void SetPos(uint32_t) override {
        if (++moves_ == at_)
            for (int i = 0; i < times_; ++i) hxw::RequestInterruption(SIGINT);
    }
    std::pair<uint32_t, uint32_t> GetRange() const override { return range_; }
    uint32_t Moves() const { return moves_; }

  private:
    uint32_t at_;
    int times_;
    uint32_t moves_ = 0;
    std::pair<uint32_t, uint32_t> range_{0, 100};
};

// Ascending 16-byte records, enough lines for many buffers of the reader and windows of the writer.
std::string LargeSource(unsigned records) {
    std::string text;
    text.reserve(size_t(records) * 46);
    std::vector<uint8_t> data(16);
    for (unsigned i = 0; i < records; ++i) {
        const unsigned address = i * 16;
        if (address % 0x10000 == 0) text += HexLinear(address >> 16) + "\n";
        for (unsigned j = 0; j < 16; ++j) data[j] = uint8_t(i * 31 + j);
        text += HexRecord(0, address & 0xFFFF, data) + "\n";
    }
    return text + ":00000001FF\n";
}

TEST(Interruption, AConversionStopsAtItsNextBlockKeepingTheEarlierFileAndLeavingNothing) {
    struct Case {
        const char* what;
        HxwFileType type;
        DomainMode domain;
        bool fast;
        uint64_t splitAt;  // where the one walk reads its second half on another core
        uint32_t at;       // the progress move at which the request comes (0: before the start)
    };
    // The one walk moves the bar only once its image is complete: there the request meets the
    // last point before the image takes the target's place. The general passes move it as they go.
    const Case cases[] = {
        {"before the start", Normal, Auto, true, UINT64_MAX, 0},
        {"one walk, before the replace", Normal, Auto, true, UINT64_MAX, 1},
        {"one walk in two halves, before the replace", Normal, Auto, true, 4 << 20, 1},
        {"word mode, before the start", Byte4Mode, Auto, true, UINT64_MAX, 0},
        {"word mode, before the replace", Byte4Mode, Auto, true, UINT64_MAX, 1},
        {"general passes, early", Normal, Auto, false, UINT64_MAX, 2},
        {"general passes, midway", Normal, Auto, false, UINT64_MAX, 500},
        {"general passes, late", Normal, Auto, false, UINT64_MAX, 1000},
        {"manual domain, midway", Normal, Manual, true, UINT64_MAX, 500},
        {"word mode, general passes, midway", Byte8Mode, Auto, false, UINT64_MAX, 500},
    };
    const std::string source = LargeSource(200000);
    for (const Case& c : cases) {
        Clear clear;
        TempFolder dir;
        dir.Write("P.HEX", source);
        dir.Write("P.HXW", "OLD");
        HxwConverter engine;
        engine.SetUpperHalfPath(dir / "Hxw.tmp");
        hxw::test::EngineSeam::Tuning(engine) = {c.fast, c.splitAt};
        InterruptingProgress progress(c.at);
        if (c.at == 0) hxw::RequestInterruption(SIGTERM);
        const uint32_t code =
            engine.CreateHxwFile(dir / "P.HEX", dir / "P.HXW", c.type, c.domain, 0, 0x30D3FF, progress);
        EXPECT_EQ(code, rc::Interrupted) << c.what << ": " << engine.DefectDetail;
        EXPECT_EQ(engine.LastResult, rc::Interrupted) << c.what;
        EXPECT_NE(engine.DefectDetail.find("was not changed"), std::string::npos) << c.what << ": " << engine.DefectDetail;
        EXPECT_EQ(dir.Read("P.HXW"), "OLD") << c.what;
        std::vector<std::string> left = dir.Entries();
        std::erase(left, "Hxw.tmp");  // the upper-half file stays where it is put, as always
        EXPECT_EQ(left, (std::vector<std::string>{"P.HEX", "P.HXW"})) << c.what;
        // It did stop early: not every move of the bar came.
        if (c.at > 0) {
            EXPECT_LT(progress.Moves(), 2100u) << c.what;
        }
    }
    // Without a request the same conversion completes.
    TempFolder dir;
    dir.Write("P.HEX", source);
    HxwConverter engine;
    InterruptingProgress none(0);
    EXPECT_EQ(engine.CreateHxwFile(dir / "P.HEX", dir / "P.HXW", Normal, Auto, 0, 0, none), rc::Ok);
}

// A source read once (a pipe) is copied to the temporary folder; an interruption removes the copy.
TEST(Interruption, ThePipedSourcesCopyGoesWithTheInterruption) {
    Clear clear;
    TempFolder dir;
    TempFolder temp;
    const char* was = ::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    ::setenv("TMPDIR", temp.str().c_str(), 1);
    dir.Write("P.HXW", "OLD");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string source = LargeSource(100000);
    std::thread writer([&] {
        // Ends when the reader has gone too (the pipe breaks), or when everything went.
        ::signal(SIGPIPE, SIG_IGN);
        hxw::File pipe;
        if (pipe.Open(dir / "pipe", "wb")) pipe.Write(source.data(), source.size());
    });
    hxw::RequestInterruption(SIGINT);
    HxwConverter engine;
    NullProgress progress;
    EXPECT_EQ(engine.CreateHxwFile(dir / "pipe", dir / "P.HXW", Normal, Auto, 0, 0, progress), rc::Interrupted);
    writer.join();
    if (was) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    EXPECT_EQ(dir.Read("P.HXW"), "OLD");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"P.HXW", "pipe"}));
    EXPECT_TRUE(temp.Entries().empty());
}

TEST(Interruption, AChecksumStopsAtItsNextChunk) {
    Clear clear;
    TempFolder dir;
    dir.Write("P.HEX", LargeSource(1000));
    HxwConverter engine;
    NullProgress progress;
    ASSERT_EQ(engine.CreateHxwFile(dir / "P.HEX", dir / "P.HXW", Normal, Auto, 0, 0, progress), rc::Ok);
    hxw::RequestInterruption(SIGHUP);
    EXPECT_EQ(engine.CheckSumFile(dir / "P.HXW", 2, 0, false, 0, 0), rc::Interrupted);
    EXPECT_EQ(hxw::InterruptionSignal(), SIGHUP);
}

// Downloads and uploads through the emulated unit, the request at the fourth of 40 blocks.
TEST(Interruption, AUnitTransferEndsOnTheFirstRequestAndStopsAtOnceOnTheSecond) {
    struct Case {
        const char* what;
        bool download;
        int requests;
        bool unitWhole;  // the unit holds the whole new file afterwards
        const char* detail;
    };
    const Case cases[] = {
        {"download, one request", true, 1, true, "the unit holds the whole file"},
        {"download, two requests", true, 2, false, "the unit may hold a partial file"},
        {"upload, one request", false, 1, true, "was not changed"},
        {"upload, two requests", false, 2, true, "ended at once"},
    };
    const std::vector<uint8_t> content = Pattern(40 * 256 + 17);
    for (const Case& c : cases) {
        Clear clear;
        TempFolder dir;
        UnitEmulator unit(dir / "unit");
        UnitFileInfo held;
        held.Name = "HELD.HXW";
        held.Size = 3;
        ASSERT_TRUE(unit.StoreFile(held, {1, 2, 3}));
        if (!c.download) {
            held.Size = uint32_t(content.size());
            ASSERT_TRUE(unit.StoreFile(held, content));
        }
        EmulatorPort port(unit);
        HxwConverter engine;
        engine.SetUnitPort(&port);
        engine.SetUploadPause(0);
        InterruptingProgress progress(4, c.requests);
        ASSERT_TRUE(hxw::MakeFolder(dir / "pc"));
        dir.Write("pc/HELD.HXW", "OLD");
        uint32_t code;
        if (c.download) {
            dir.Write("NEW.HXW", std::string(content.begin(), content.end()));
            code = engine.DownloadFile(dir / "NEW.HXW", "NEW.HXW", progress);
        } else {
            std::string name;
            code = engine.UploadFile(dir.folder() + "pc/", name, progress);
        }
        EXPECT_EQ(code, rc::Interrupted) << c.what;
        EXPECT_NE(engine.DefectDetail.find(c.detail), std::string::npos) << c.what << ": " << engine.DefectDetail;
        EXPECT_EQ(ReadWholeBytes(dir / "unit/unit.bin") == content, c.unitWhole) << c.what;
        EXPECT_EQ(dir.Read("pc/HELD.HXW"), "OLD") << c.what;
        EXPECT_EQ(TempFolder::FolderEntries(dir / "pc"), std::vector<std::string>{"HELD.HXW"}) << c.what;
        EXPECT_EQ(hxw::TransferUnderWay(), hxw::UnitTransfer::None) << c.what;
    }
}

TEST(Interruption, KeepsTheFirstSignalAndCountsTheRequests) {
    Clear clear;
    EXPECT_FALSE(hxw::Interrupted());
    EXPECT_EQ(hxw::RequestInterruption(SIGTERM), 1);
    EXPECT_EQ(hxw::RequestInterruption(SIGINT), 2);
    EXPECT_TRUE(hxw::Interrupted());
    EXPECT_EQ(hxw::InterruptionSignal(), SIGTERM);
    EXPECT_EQ(hxw::InterruptionRequests(), 2);
    {
        hxw::TransferScope transfer(hxw::UnitTransfer::ToUnit);
        EXPECT_EQ(hxw::TransferUnderWay(), hxw::UnitTransfer::ToUnit);
    }
    EXPECT_EQ(hxw::TransferUnderWay(), hxw::UnitTransfer::None);
}

}  // namespace
