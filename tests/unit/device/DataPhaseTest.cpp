// Downloads over ports that misbehave in the data phase, and a round trip that outlives its
// emulator: what reaches the unit and what comes back.
#include <gtest/gtest.h>

#include "base/ResultCodes.h"
#include "engine/HxwConverter.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitEmulator.h"
#include "tests/support/DeviceTestSupport.h"

namespace {

// Shrinks the file being sent once the data phase has begun.
class ShrinkingPort : public EmulatorPort {
  public:
    // Every pipe write first cuts the PC file at path_ down to 10 bytes and then sends as usual,
    // so the file shrinks under a download already under way.
    ShrinkingPort(UnitEmulator& unit, std::string path) : EmulatorPort(unit), path_(std::move(path)) {}
    int WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                  uint32_t& done) override {
        fs::resize_file(path_, 10);
        return EmulatorPort::WritePipe(device, pipe, data, count, done);
    }

  private:
    std::string path_;
};

// A source that shrinks mid-transfer must end the download with rc::FileRead, with the port
// reporting everything closed and the unit storing nothing.
TEST(DownloadFile, ReadFailureInTheDataPhaseIsAReadFailure) {
    TempFolder pc, unitDir;
    UnitEmulator unit(unitDir.str());
    ShrinkingPort port(unit, pc.file("P.HXW"));
    HxwConverter ops;
    ops.SetUnitPort(&port);
    // Larger than any stdio buffer, so the shrinking is seen.
    WriteWhole(pc.file("P.HXW"), Pattern(40000));
    NullProgress progress;
    EXPECT_EQ(ops.DownloadFile(pc.file("P.HXW"), "P.HXW", progress), rc::FileRead);
    EXPECT_TRUE(port.AllClosed());
    UnitFileInfo held;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(unit.StoredFile(held, bytes)) << "the unit kept no partial file";
}

// A pipe that refuses zero-length writes.
class NoZeroLengthPort : public EmulatorPort {
  public:
    using EmulatorPort::EmulatorPort;
    int WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                  uint32_t& done) override {
        // The comma expression zeroes done and then returns PortFailed; writes that carry data
        // pass through.
        if (count == 0) return (done = 0), PortFailed;
        return EmulatorPort::WritePipe(device, pipe, data, count, done);
    }
};

TEST(DownloadFile, AFailedZeroLengthPacketDoesNotFailTheDownload) {
    // Three sizes, each a multiple of 64; every download must succeed and store all its bytes even
    // though the port fails any zero-length write.
    for (uint32_t size : {64u, 256u + 128u, 512u + 192u}) {
        TempFolder pc, unitDir;
        UnitEmulator unit(unitDir.str());
        NoZeroLengthPort port(unit);
        HxwConverter ops;
        ops.SetUnitPort(&port);
        const auto data = Pattern(size);
        WriteWhole(pc.file("Z.HXW"), data);
        NullProgress progress;
        EXPECT_EQ(ops.DownloadFile(pc.file("Z.HXW"), "Z.HXW", progress), 0u) << size;
        UnitFileInfo held;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(unit.StoredFile(held, bytes)) << size;
        EXPECT_EQ(bytes, data);
        EXPECT_TRUE(port.AllClosed());
    }
}

TEST(DeviceOperations, DownloadInfoUploadRoundTripSurvivesANewEmulator) {
    TempFolder pc, unitDir, dest;
    auto data = Pattern(5000, 42);
    WriteWhole(pc.file("ROUND.PBT"), data);
    {
        UnitEmulator unit(unitDir.str());
        EmulatorPort port(unit);
        HxwConverter ops;
        ops.SetUnitPort(&port);
        RecordingProgress progress;
        ASSERT_EQ(ops.DownloadFile(pc.file("ROUND.PBT"), "ROUND.PBT", progress), 0u);
    }
    // A later run: the unit still holds the file.
    UnitEmulator unit(unitDir.str());
    EmulatorPort port(unit);
    HxwConverter ops;
    ops.SetUnitPort(&port);
    // Reading the info needs the link opened and closed by hand; the download, security and upload
    // calls here run without OpenLink and leave the port closed.
    ASSERT_TRUE(ops.OpenLink());
    UnitFileInfo info;
    ASSERT_EQ(ops.ReadUnitFileInfo(info), 0u);
    ops.CloseLink();
    EXPECT_EQ(info.Name, "ROUND.PBT");
    EXPECT_EQ(info.Size, 5000u);
    EXPECT_TRUE(port.AllClosed());

    // The security record does not replace the unit's file.
    ASSERT_EQ(ops.SendSecurityRecord(BuildSecurityRecord(1, "AB12", "100", 0)), 0u);
    std::vector<uint8_t> record;
    // The record the unit received must equal a fresh build of the same record, byte for byte.
    ASSERT_TRUE(unit.LastSecurityRecord(record));
    auto expected = BuildSecurityRecord(1, "AB12", "100", 0);
    EXPECT_EQ(record, std::vector<uint8_t>(expected.begin(), expected.end()));

    std::string name;
    RecordingProgress progress;
    // The upload still brings back ROUND.PBT with all 5000 bytes, so the security record left the
    // file alone.
    ASSERT_EQ(ops.UploadFile(dest.folder(), name, progress), 0u);
    EXPECT_EQ(name, "ROUND.PBT");
    EXPECT_EQ(ReadWholeBytes(dest.file("ROUND.PBT")), data);
    EXPECT_TRUE(port.AllClosed());
}

}  // namespace
