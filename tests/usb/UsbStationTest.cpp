// The station over the libusb bay, in this process, against emulated units on a umockdev test
// bed through the real libusb: every unit downloaded and read back at once, a unit pulled out
// in the middle failing alone, and units plugged in, pulled out and put back while the station
// waits for them, each attachment programmed once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "base/ResultCodes.h"
#include "device/libusb/LibusbBay.h"
#include "station/Station.h"
#include "tests/support/DeviceTestSupport.h"
#include "tests/usb/UsbTestbed.h"

namespace {
using namespace std::chrono_literals;

// A job that downloads path and verifies it, with every link timeout at 3000 ms and UploadPauseMs
// set to 1.
StationJob DownloadAndVerify(const std::string& path) {
    StationJob job;
    job.Path = path;
    job.Verify = true;
    job.Timeouts = LinkTimeouts::All(3000);
    job.UploadPauseMs = 1;
    return job;
}

// Counts the events by kind and unit; a test thread waits for them.
class Tally final : public StationListener {
  public:
    // Events arrive from the station's side. Each is counted under the lock, keyed by kind and
    // unit id, and notify_all wakes every waiting WaitFor.
    void OnEvent(const StationEvent& e) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++counts_[{int(e.What), e.Unit.Id}];
        changed_.notify_all();
    }
    // Returns false if 60 s pass before the count reaches n. The predicate is checked first under
    // the lock, so events that came before the call count. operator[] inserts a zero count for a
    // key not yet seen.
    bool WaitFor(StationEvent::Kind kind, const std::string& unit, unsigned n = 1) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, 60s, [&] { return counts_[{int(kind), unit}] >= n; });
    }
    unsigned Count(StationEvent::Kind kind, const std::string& unit) {
        std::lock_guard<std::mutex> hold(lock_);
        return counts_[{int(kind), unit}];
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::pair<int, std::string>, unsigned> counts_;
};

TEST(UsbStation, EveryUnitIsDownloadedAndReadBackAtOnceAndAPulledOneFailsAlone) {
    for (bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "one unit pulled out in the middle" : "four units");
        UsbTestbed bed;
        TempFolder pc, f[4];
        const std::vector<UsbUnitDevice*> units = AddFourUnits(bed, f, pull);
        const std::string file = pc.file("PROG.HXW");
        WriteWhole(file, Pattern(64 * 1024 + 100, 7));
        LibusbBay bay;
        std::vector<AttachedUnit> attached;
        // List enumerates the bed. The ids, in port order, are passed to RunOnce, and the outcomes
        // must come back in the same order.
        ASSERT_EQ(bay.List(attached), PortOk);
        std::vector<std::string> ids;
        for (const auto& u : attached) ids.push_back(u.Id);
        ASSERT_EQ(ids, (std::vector<std::string>{"usb:1-2", "usb:1-3", "usb:1-4", "usb:1-5"}));

        Station station(bay, DownloadAndVerify(file), nullptr, nullptr);
        const std::vector<UnitOutcome> outcomes = station.RunOnce(ids);
        ASSERT_EQ(outcomes.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(ids[i]);
            EXPECT_EQ(outcomes[i].Unit.Id, ids[i]);
            EXPECT_EQ(outcomes[i].Unit.Serial, "TM000" + std::to_string(i));
            if (pull && i == 1) {
                EXPECT_FALSE(outcomes[i].Ok);
                // The pulled unit fails alone with rc::UsbReceive and keeps no partial file.
                EXPECT_EQ(outcomes[i].Result, rc::UsbReceive);
                EXPECT_EQ(HeldBy(*units[i]), std::vector<uint8_t>{}) << "no partial file kept";
            } else {
                EXPECT_TRUE(outcomes[i].Ok) << outcomes[i].Message;
                EXPECT_EQ(outcomes[i].Done, (std::vector<std::string>{"download", "verify"}));
                EXPECT_EQ(HeldBy(*units[i]), ReadWholeBytes(file)) << "byte for byte";
            }
        }
        EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
    }
}

TEST(UsbStation, UnitsPluggedInAndPulledOutWhileItWaitsAreEachProgrammedOncePerAttachment) {
    using K = StationEvent::Kind;
    UsbTestbed bed;
    TempFolder pc, f[4];
    const std::string file = pc.file("PROG.HXW");
    WriteWhole(file, Pattern(9000, 3));
    LibusbBay bay;
    Tally tally;
    Station station(bay, DownloadAndVerify(file), &tally, nullptr);
    std::vector<UnitOutcome> outcomes;
    // RunStation(4) runs on its own thread and returns after four outcomes. outcomes is written
    // there and read only after join.
    std::thread running([&] { outcomes = station.RunStation(4); });

    UsbUnitDevice& a = bed.Add(UnitAt(2, "A"), f[0].str());
    // Each unit is added only after the one before it has finished, so the order of attachments is
    // fixed.
    ASSERT_TRUE(tally.WaitFor(K::Finished, "usb:1-2"));
    bed.Add(UnitAt(3, "B"), f[1].str());
    ASSERT_TRUE(tally.WaitFor(K::Finished, "usb:1-3"));
    // A is left attached: not programmed again. Pulled out and put back, it is.
    bed.Remove(a);
    ASSERT_TRUE(tally.WaitFor(K::Removed, "usb:1-2"));
    // Still 1 after the removal: A was not programmed again while it stayed attached.
    EXPECT_EQ(tally.Count(K::Finished, "usb:1-2"), 1u);
    UsbUnitDevice& again = bed.Add(UnitAt(2, "A"), f[2].str());
    ASSERT_TRUE(tally.WaitFor(K::Finished, "usb:1-2", 2));
    // C is the fourth attachment. Its outcome lets RunStation return, and join then ends.
    bed.Add(UnitAt(4, "C"), f[3].str());
    running.join();

    ASSERT_EQ(outcomes.size(), 4u);
    std::vector<std::string> order;
    for (const auto& o : outcomes) {
        EXPECT_TRUE(o.Ok) << o.Unit.Id << ": " << o.Message;
        order.push_back(o.Unit.Id);
    }
    // The outcomes follow the order of attachment, and usb:1-2 appears once for each of its two
    // attachments.
    EXPECT_EQ(order, (std::vector<std::string>{"usb:1-2", "usb:1-3", "usb:1-2", "usb:1-4"}));
    EXPECT_EQ(tally.Count(K::Finished, "usb:1-3"), 1u) << "B, left attached, once only";
    EXPECT_EQ(HeldBy(again), ReadWholeBytes(file));
    EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
}
}  // namespace
