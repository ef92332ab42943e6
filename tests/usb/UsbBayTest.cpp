// The libusb bay against emulated units on a umockdev test bed, in this process and through the
// real libusb: which units it lists and how it names them, units plugged in and pulled out while
// it watches, and a port per unit that reaches that unit alone, several at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/ResultCodes.h"
#include "device/libusb/LibusbBay.h"
#include "engine/HxwConverter.h"
#include "tests/support/DeviceTestSupport.h"
#include "tests/usb/UsbTestbed.h"

namespace {
// Reduces a listing to its ids, recording a failed listing as a non-fatal expectation together
// with the bay's problem text.
std::vector<std::string> Ids(LibusbBay& bay) {
    std::vector<AttachedUnit> units;
    EXPECT_EQ(bay.List(units), PortOk) << bay.Problem();
    std::vector<std::string> ids;
    for (const auto& u : units) ids.push_back(u.Id);
    return ids;
}

// A generous bound: WaitForChange returning before it means it saw the change.
constexpr uint32_t kPatienceMs = 60000;

// The wait counts as having seen a change only if it returned before the full patience ran out.
bool WaitSeesChange(LibusbBay& bay) {
    const auto start = std::chrono::steady_clock::now();
    bay.WaitForChange(kPatienceMs);
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kPatienceMs);
}

// Downloads the file as "P.HXW" through the bay's port for id, on the calling thread.
uint32_t DownloadThrough(LibusbBay& bay, const std::string& id, const std::string& path) {
    // A port that cannot be opened is reported as rc::UsbInit, so every caller gets a result code.
    std::unique_ptr<UnitPort> port;
    if (bay.Open(id, port) != PortOk) return rc::UsbInit;
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    NullProgress progress;
    return engine.DownloadFile(path, "P.HXW", progress);
}

// Units added at places 5, 2, 4 and 3 are listed in place order with ids "usb:1-N". An empty
// serial is reported as empty, and a product given in the setup (0x0100) is reported as it is.
TEST(LibusbBay, ListsEveryUnitByPlaceWithItsSerialVendorAndProduct) {
    UsbTestbed bed;
    LibusbBay bay;
    EXPECT_EQ(Ids(bay), std::vector<std::string>{});

    // Each emulated unit gets its own folder.
    TempFolder f[4];
    bed.Add(UnitAt(5, "TM0005"), f[0].str());
    bed.Add(UnitAt(2, "TM0002"), f[1].str());
    bed.Add(UnitAt(4, "", 0x0100), f[2].str());
    bed.Add(UnitAt(3, "SN-3"), f[3].str());
    std::vector<AttachedUnit> units;
    ASSERT_EQ(bay.List(units), PortOk) << bay.Problem();
    struct Want {
        const char* id;
        const char* serial;
        uint16_t product;
    } want[] = {{"usb:1-2", "TM0002", 0x0002},
                {"usb:1-3", "SN-3", 0x0002},
                {"usb:1-4", "", 0x0100},
                {"usb:1-5", "TM0005", 0x0002}};
    ASSERT_EQ(units.size(), std::size(want));
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(units[i].Id, want[i].id);
        EXPECT_EQ(units[i].Serial, want[i].serial);
        EXPECT_EQ(units[i].VendorId, 0x1079);
        EXPECT_EQ(units[i].ProductId, want[i].product);
        EXPECT_EQ(units[i].Problem, "");
    }
    // The bay sent no request that the emulated units did not know.
    EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
}

TEST(LibusbBay, SeesUnitsPluggedInAndPulledOutWhileItWaits) {
    UsbTestbed bed;
    LibusbBay bay;
    TempFolder f[4];
    UsbUnitDevice& first = bed.Add(UnitAt(2, "A"), f[0].str());
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"usb:1-2"});

    // The list is checked again only after WaitSeesChange, because the bay is expected to report
    // the new unit while it waits.
    UsbUnitDevice& second = bed.Add(UnitAt(3, "B"), f[1].str());
    EXPECT_TRUE(WaitSeesChange(bay)) << "a unit plugged in";
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"usb:1-2", "usb:1-3"}));

    bed.Remove(second);
    EXPECT_TRUE(WaitSeesChange(bay)) << "a unit pulled out";
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"usb:1-2"});

    // Nothing changes: the wait lasts its time and the list stays.
    bay.WaitForChange(3 * kBayScanPeriodMs);
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"usb:1-2"});

    // The same socket again, with another unit, before the bay looked: it saw a unit go and come.
    bed.Add(UnitAt(3, "C"), f[2].str());
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"usb:1-2", "usb:1-3"}));
    // Pulled out and put back between two looks.
    bed.Remove(first);
    // The unit is removed and added again at the same place before the bay looks, so the next list
    // must first drop 1-2.
    bed.Add(UnitAt(2, "A"), f[3].str());
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"usb:1-3"}) << "the unit at 1-2 was replugged: gone once";
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"usb:1-2", "usb:1-3"})) << "and attached again";
}

// Four threads download at once, each through its own port. The files differ in size (20000 to
// 23000 bytes) and in pattern, so a unit that received another unit's data would not match.
TEST(LibusbBay, EachPortReachesItsOwnUnitAllAtOnce) {
    UsbTestbed bed;
    LibusbBay bay;
    TempFolder pc, f[4];
    std::vector<UsbUnitDevice*> units;
    for (uint8_t i = 0; i < 4; ++i)
        units.push_back(&bed.Add(UnitAt(uint8_t(2 + i), "TM000" + std::to_string(i)), f[i].str()));
    const std::vector<std::string> ids = Ids(bay);
    ASSERT_EQ(ids.size(), 4u);

    std::vector<std::string> files;
    for (size_t i = 0; i < 4; ++i) {
        files.push_back(pc.file("U" + std::to_string(i) + ".HXW"));
        WriteWhole(files.back(), Pattern(20000 + 1000 * i, uint8_t(i + 3)));
    }
    // 0xFFFF stays in place for a worker that never wrote its result, and the check against 0 then
    // fails.
    std::vector<uint32_t> results(4, 0xFFFF);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < 4; ++i)
        workers.emplace_back([&, i] { results[i] = DownloadThrough(bay, ids[i], files[i]); });
    for (auto& w : workers) w.join();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(results[i], 0u);
        EXPECT_EQ(HeldBy(*units[i]), ReadWholeBytes(files[i])) << "each unit holds its own file";
    }

    std::unique_ptr<UnitPort> port;
    // Refused ids: an empty place, a place with no unit, a serial in place of a place, another
    // bay's id and an id without a prefix.
    for (const char* id : {"usb:1-9", "usb:", "usb:TM0001", "emulator-bay:x/1-2", "1-2"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(bay.Open(id, port), PortNotFound);
        EXPECT_EQ(port, nullptr);
    }
    EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
}

// libusb's own list follows the bus only through hotplug events; without them (no udevd) both
// the bay and the single unit's port still see a unit go.
TEST(LibusbBay, AUnitPulledOutWithoutAnEventIsGoneAllTheSame) {
    UsbTestbed bed;
    LibusbBay bay;
    LibusbPort port;
    TempFolder a, b;
    bed.Add(UnitAt(2, "A"), a.str());
    UsbUnitDevice& second = bed.Add(UnitAt(3, "B"), b.str());
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"usb:1-2", "usb:1-3"}));
    EXPECT_EQ(port.ListUnits().size(), 2u);
    // The second argument false removes the unit without a hotplug event.
    bed.Remove(second, false);
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"usb:1-2"});
    const auto units = port.ListUnits();
    ASSERT_EQ(units.size(), 1u);
    // Place holds the bus position without the "usb:" prefix.
    EXPECT_EQ(units[0].Place, "1-2");
}

// The port is opened for the unit called OLD. After OLD is pulled and NEW is plugged at the same
// place, downloading through that port fails with rc::UsbInit, and NEW receives nothing.
TEST(LibusbBay, APortKeepsToTheAttachmentItWasOpenedFor) {
    UsbTestbed bed;
    LibusbBay bay;
    TempFolder pc, a, b;
    UsbUnitDevice& old = bed.Add(UnitAt(2, "OLD"), a.str());
    ASSERT_EQ(Ids(bay), std::vector<std::string>{"usb:1-2"});
    std::unique_ptr<UnitPort> port;
    ASSERT_EQ(bay.Open("usb:1-2", port), PortOk);

    bed.Remove(old);
    UsbUnitDevice& replacement = bed.Add(UnitAt(2, "NEW"), b.str());
    const std::string file = pc.file("P.HXW");
    WriteWhole(file, Pattern(3000));
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    NullProgress progress;
    EXPECT_EQ(engine.DownloadFile(file, "P.HXW", progress), rc::UsbInit);
    EXPECT_EQ(HeldBy(replacement), std::vector<uint8_t>{}) << "the unit plugged in since is another one";
}

TEST(LibusbBay, AUnitPulledMidTransferFailsAloneWhileTheOthersSucceed) {
    UsbTestbed bed;
    LibusbBay bay;
    TempFolder pc, f[4];
    std::vector<UsbUnitDevice*> units;
    for (uint8_t i = 0; i < 4; ++i) {
        UsbUnitSetup s = UnitAt(uint8_t(2 + i));
        // The unit at place 1-4 unplugs itself after 20 bulk transfers, partway through the 64 KiB
        // file.
        if (i == 2) s.Usb.UnplugAfterBulk = 20;
        units.push_back(&bed.Add(s, f[i].str()));
    }
    const std::vector<std::string> ids = Ids(bay);
    ASSERT_EQ(ids.size(), 4u);
    const std::string file = pc.file("P.HXW");
    WriteWhole(file, Pattern(64 * 1024));
    std::vector<uint32_t> results(4, 0xFFFF);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < 4; ++i)
        workers.emplace_back([&, i] { results[i] = DownloadThrough(bay, ids[i], file); });
    for (auto& w : workers) w.join();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(ids[i]);
        if (i == 2) {
            // The failure stays with this one port: the other three still return 0, and this unit
            // keeps no part of the file.
            EXPECT_EQ(results[i], rc::UsbReceive);
            EXPECT_EQ(HeldBy(*units[i]), std::vector<uint8_t>{}) << "no partial file kept";
        } else {
            EXPECT_EQ(results[i], 0u);
            EXPECT_EQ(HeldBy(*units[i]), ReadWholeBytes(file));
        }
    }
    // The unit has already gone itself. Removing it from the bed then lets the bay see it leave,
    // and 1-4 drops out of the list.
    ASSERT_TRUE(units[2]->Gone());
    bed.Remove(*units[2]);
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"usb:1-2", "usb:1-3", "usb:1-5"}));
}
}  // namespace

namespace {
// Not a timed test: it prints what a look at the bench costs and how soon a new unit is seen.
TEST(LibusbBay, Figures) {
    UsbTestbed bed;
    LibusbBay bay;
    TempFolder f[5];
    for (uint8_t i = 0; i < 4; ++i) bed.Add(UnitAt(uint8_t(2 + i), "TM" + std::to_string(i)), f[i].str());
    std::vector<AttachedUnit> units;
    ASSERT_EQ(bay.List(units), PortOk);
    std::vector<double> ms;
    // Lists the bay 21 times after a first listing and sorts the times, so ms[10] is the median.
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        bay.List(units);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // The new unit is added just before the wait, and the time until the wait returns is printed
    // without being checked.
    bed.Add(UnitAt(9), f[4].str());
    const auto start = std::chrono::steady_clock::now();
    bay.WaitForChange(kPatienceMs);
    const double seen =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "figure: a look at 4 units on the test bed: median %.2f ms; a unit plugged in seen after %.0f ms\n",
        ms[ms.size() / 2], seen);
}
}  // namespace
