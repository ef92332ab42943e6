// The emulator bay: a folder per unit, the unit's own fault file, the unit pulled out, the rate.
#include <gtest/gtest.h>

#include <chrono>

#include "base/File.h"
#include "device/emulator/EmulatorBay.h"
#include "engine/HxwConverter.h"
#include "tests/support/DeviceTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

// Listing problems are recorded as non-fatal expectations, so the test goes on with whatever units
// were gathered, which may be none.
std::vector<AttachedUnit> Units(EmulatorBay& bay) {
    std::vector<AttachedUnit> units;
    EXPECT_EQ(bay.List(units), PortOk);
    return units;
}

// Only folders become units. The file "c" and the dot-named folder ".being-made" are skipped, and
// units are listed in name order: "b" is made before "a" yet "a" comes first. A unit without a
// fault file gets vendor 0x1079 and product 0x0002, and a fault file of "product=0100" turns the
// product into 0x0100 and parses without a problem.
TEST(EmulatorBay, EverySubFolderIsAUnitAndDotFoldersAreNot) {
    TempFolder dir;
    EmulatorBay bay(dir.folder());  // a closing separator is not part of the ids
    EXPECT_TRUE(Units(bay).empty());
    for (const char* name : {"b", "a", ".being-made"}) ASSERT_TRUE(hxw::MakeFolder(dir.file(name)));
    dir.Write("c", "a file, not a unit");
    dir.Write("b/fault", "product=0100\n");
    const auto units = Units(bay);
    ASSERT_EQ(units.size(), 2u);
    // The id is "emulator-bay:", the bay folder, a "/" and the folder name. The serial is the
    // folder name alone.
    EXPECT_EQ(units[0].Id, "emulator-bay:" + dir.str() + "/a");
    EXPECT_EQ(units[0].Serial, "a");
    EXPECT_EQ(units[0].VendorId, 0x1079);
    EXPECT_EQ(units[0].ProductId, 0x0002);
    EXPECT_EQ(units[1].Id, "emulator-bay:" + dir.str() + "/b");
    EXPECT_EQ(units[1].ProductId, 0x0100);
    EXPECT_TRUE(units[1].Problem.empty());

    // A bay folder that does not exist is a failure (PortFailed with a Problem text). An empty
    // folder is not: it lists nothing with PortOk.
    EmulatorBay missing(dir.file("nothing-here"));
    std::vector<AttachedUnit> none;
    EXPECT_EQ(missing.List(none), PortFailed);
    EXPECT_FALSE(missing.Problem().empty());
}

// Open accepts only the id of a unit folder directly inside the bay. Five ids are refused, each
// with PortNotFound and a null port: an absent unit, "..", a path one level deeper, the wrong
// "emulator:" prefix, and an empty name.
TEST(EmulatorBay, OpensOnlyItsOwnAttachedUnits) {
    TempFolder dir;
    ASSERT_TRUE(hxw::MakeFolder(dir.file("u1")));
    EmulatorBay bay(dir.str());
    std::unique_ptr<UnitPort> port;
    for (const std::string& id : {std::string("emulator-bay:") + dir.str() + "/u2", "emulator-bay:" + dir.str() + "/..",
                                  "emulator-bay:" + dir.str() + "/u1/x", "emulator:" + dir.str() + "/u1",
                                  std::string("emulator-bay:") + dir.str() + "/"}) {
        EXPECT_EQ(bay.Open(id, port), PortNotFound) << id;
        EXPECT_EQ(port, nullptr);
    }
    // IdOf builds the same id form that List reports, so an id from either one opens the same
    // unit.
    ASSERT_EQ(bay.Open(bay.IdOf("u1"), port), PortOk);
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    const std::string file = dir.file("PROG.BIN");
    const auto data = Pattern(1000);
    ASSERT_TRUE(WriteWhole(file, std::string(data.begin(), data.end())));
    NullProgress progress;
    // A result of 0 is success. The emulated unit keeps what it received as "unit.bin" in its own
    // folder, which is what the next line compares against.
    EXPECT_EQ(engine.DownloadFile(file, "PROG.BIN", progress), 0u);
    EXPECT_EQ(ReadWhole(dir.file("u1/unit.bin")), std::string(data.begin(), data.end()));
}

// The common faults given to the bay apply to a unit whose folder holds no fault file. Units are
// listed by name as bad, failing, good, and an unknown fault name makes the listed unit carry a
// Problem that quotes the unknown word. Each unit is then opened and downloaded to, and the test
// expects 0 for "good" and a different nonzero code for each of the other two.
TEST(EmulatorBay, AUnitsFaultFileIsItsOwnAndABadOneIsNamed) {
    TempFolder dir;
    for (const char* name : {"good", "failing", "bad"}) ASSERT_TRUE(hxw::MakeFolder(dir.file(name)));
    dir.Write("failing/fault", "fail-bulk=2");
    dir.Write("bad/fault", "acks=1,no-such-fault\n");
    UnitFaults common;
    common.Acks = 3;
    EmulatorBay bay(dir.str(), common);
    const auto units = Units(bay);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].Serial, "bad");
    EXPECT_NE(units[0].Problem.find("no-such-fault"), std::string::npos) << units[0].Problem;

    const std::string file = dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(2000, 'x')));
    struct Case {
        const char* unit;
        uint32_t code;
    } cases[] = {{"good", 0}, {"failing", 0x4002}, {"bad", 0x4000}};
    for (const Case& c : cases) {
        std::unique_ptr<UnitPort> port;
        ASSERT_EQ(bay.Open(bay.IdOf(c.unit), port), PortOk);
        HxwConverter engine;
        engine.SetUnitPort(port.get());
        NullProgress progress;
        EXPECT_EQ(engine.DownloadFile(file, "PROG.BIN", progress), c.code) << c.unit;
    }
}

// The port is opened while "u1" exists and its folder is removed afterwards. From then on the bay
// lists nothing, the engine cannot open the link, and the failed attempt does not create the
// folder again.
TEST(EmulatorBay, APulledUnitFailsAndIsNotMadeAgain) {
    TempFolder dir;
    ASSERT_TRUE(hxw::MakeFolder(dir.file("u1")));
    EmulatorBay bay(dir.str());
    std::unique_ptr<UnitPort> port;
    ASSERT_EQ(bay.Open(bay.IdOf("u1"), port), PortOk);
    ASSERT_TRUE(hxw::RemoveTree(dir.file("u1")));
    EXPECT_TRUE(Units(bay).empty());
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    EXPECT_FALSE(engine.OpenLink());
    EXPECT_EQ(hxw::KindOf(dir.file("u1")), hxw::PathKind::Missing);
}

TEST(EmulatorBay, TheRateHoldsTheLinkBack) {
    UnitFaults faults;
    std::string error;
    // The parsed rate is kept as given, in bytes per second.
    ASSERT_TRUE(ParseUnitFaults("rate=20000", faults, error));
    EXPECT_EQ(faults.Rate, 20000u);
    // A rate of zero, an empty value and a non-numeric value are each rejected.
    for (const char* bad : {"rate=0", "rate=", "rate=x"}) {
        UnitFaults g;
        EXPECT_FALSE(ParseUnitFaults(bad, g, error)) << bad;
    }
    // 4000 bytes at 20000 bytes a second take a fifth of a second at least (a lower bound only).
    TempFolder dir;
    ASSERT_TRUE(hxw::MakeFolder(dir.file("u1")));
    dir.Write("u1/fault", "rate=20000");
    EmulatorBay bay(dir.str());
    std::unique_ptr<UnitPort> port;
    ASSERT_EQ(bay.Open(bay.IdOf("u1"), port), PortOk);
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    ASSERT_TRUE(WriteWhole(dir.file("PROG.BIN"), std::string(4000, 'r')));
    NullProgress progress;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.DownloadFile(dir.file("PROG.BIN"), "PROG.BIN", progress), 0u);
    // The steady clock is used so that changes to the wall clock cannot shorten or stretch the
    // measured time.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
}

}  // namespace
