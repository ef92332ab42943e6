// The bays of the Windows transports, natively: the Fenlink bay over the production Fenlink
// core and an emulated WinUSB holding several units, and the one-unit bay (Dorlink's) over the
// emulator's port. Which units they list, that each open reaches a unit not yet held, that a
// held unit stays held between operations, and that a unit pulled out is noticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/ResultCodes.h"
#include "device/FenlinkBay.h"
#include "device/OneUnitBay.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitWinUsb.h"
#include "engine/HxwConverter.h"
#include "tests/support/DeviceTestSupport.h"
#include "transport/winusb/FenlinkCore.h"

namespace {

// The Fenlink calls are plain functions, as the DLL's imports are: they reach the one core of
// the test in progress.
transport::FenlinkCore* gCore = nullptr;

// Captureless lambdas convert to the plain function pointers a FenlinkCalls holds, so each one
// forwards to whatever core gCore names at the moment of the call; the table is only usable while
// a FenlinkBench is alive, since the bench sets gCore in its constructor and clears it in its
// destructor.
const FenlinkCalls kCalls{
    [](int32_t m, int32_t c, int32_t s, int32_t v, int32_t p, int32_t r) {
        return gCore->Open(m, c, s, v, p, r);
    },
    [](void* d) { gCore->Close(d); },
    [](void* d) { return gCore->Check(d); },
    [](void* d, uint16_t n, const void* b) { return gCore->SendData(d, n, b); },
    [](void* d, uint16_t n, void* b) { return gCore->ReceiveData(d, n, b); },
    [](void* d, uint8_t i, uint8_t n, uint8_t* e) { return gCore->GetPipeEndpoint(d, i, n, e); },
    [](void* d, uint8_t e, const void* b, uint32_t n, uint32_t* c) {
        return gCore->BulkWrite(d, e, b, n, c);
    },
    [](void* d, uint8_t e, void* b, uint32_t n, uint32_t* c) { return gCore->BulkRead(d, e, b, n, c); },
};

// The member order is needed: folder is built first so unit can be given folder.str(), and unit
// before usb, which is built from it; reordering the fields would hand uninitialised members to
// the later constructors.
struct BenchUnit {
    TempFolder folder;
    UnitEmulator unit;
    UnitWinUsb usb;
    // Plug passes units.size() + 1 as the instance, so the units plugged into one bench get 1, 2,
    // 3 and so on, and the product id is then overwritten through the emulator's faults.
    BenchUnit(unsigned instance, uint16_t product) : unit(folder.str()), usb(unit, instance) {
        unit.Faults().ProductId = product;
    }
};

// Units on one emulated WinUSB behind the production Fenlink core.
struct FenlinkBench {
    // unique_ptr keeps each BenchUnit at a fixed address as the vector grows, so the usb given to
    // set.Add and the references Plug returns stay valid after later plugs.
    std::vector<std::unique_ptr<BenchUnit>> units;
    UnitWinUsbSet set;
    // Declared after set so that set is already constructed when the core is built from it.
    transport::FenlinkCore core{set};
    // Only one bench may exist at a time: Setup runs before the core is published through gCore,
    // and the destructor tears the core down and clears gCore so no call reaches a dead core.
    FenlinkBench() {
        core.Setup();
        gCore = &core;
    }
    ~FenlinkBench() {
        core.Teardown();
        gCore = nullptr;
    }
    // Defaults to product 0x0002; the tests pass 0x0100 to get a unit that the bay lists after the
    // 0x0002 ones.
    BenchUnit& Plug(uint16_t product = 0x0002) {
        units.push_back(std::make_unique<BenchUnit>(unsigned(units.size() + 1), product));
        set.Add(units.back()->usb);
        return *units.back();
    }
};

// EXPECT rather than ASSERT, so a failing List is recorded and whatever it filled in is still
// returned.
std::vector<AttachedUnit> Listed(UnitBay& bay) {
    std::vector<AttachedUnit> units;
    EXPECT_EQ(bay.List(units), PortOk);
    return units;
}

// Keeps the bay's listing order, which the tests compare exactly.
std::vector<std::string> Ids(UnitBay& bay) {
    std::vector<std::string> ids;
    for (const auto& u : Listed(bay)) ids.push_back(u.Id);
    return ids;
}

constexpr uint32_t kPatienceMs = 60000;
// True when WaitForChange returned before its whole patience ran out, that is, when it woke on a
// change; a missed change makes the test wait the full 60 s and then fail.
bool WaitSeesChange(UnitBay& bay) {
    const auto start = std::chrono::steady_clock::now();
    bay.WaitForChange(kPatienceMs);
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kPatienceMs);
}

// An empty vector both when the unit stores no file and when its file is empty, so "no file kept"
// compares against {}.
std::vector<uint8_t> HeldBy(UnitEmulator& unit) {
    UnitFileInfo info;
    std::vector<uint8_t> data;
    return unit.StoredFile(info, data) ? data : std::vector<uint8_t>{};
}

// A progress bar that runs a deed once the data phase reaches a block.
class DeedAt final : public Progress {
  public:
    DeedAt(uint32_t at, std::function<void()> deed) : at_(at), deed_(std::move(deed)) {}
    void SetRange(uint32_t low, uint32_t high) override { range_ = {low, high}; }
    // The deed runs at most once and only when pos equals at_ exactly: std::exchange nulls deed_
    // before the old function is called, so a repeated SetPos(at_) does nothing, and a null deed
    // never runs.
    void SetPos(uint32_t pos) override {
        if (pos == at_ && deed_) std::exchange(deed_, nullptr)();
    }
    std::pair<uint32_t, uint32_t> GetRange() const override { return range_; }

  private:
    uint32_t at_;
    std::function<void()> deed_;
    // What GetRange reports until SetRange is called.
    std::pair<uint32_t, uint32_t> range_{0, 100};
};

// The port is owned here and released on return, which gives the unit back to the bay; a failed
// Open yields rc::UsbInit, otherwise the result is the engine's, 0 on success.
uint32_t Download(UnitBay& bay, const std::string& id, const std::string& file, Progress& progress) {
    std::unique_ptr<UnitPort> port;
    if (bay.Open(id, port) != PortOk) return rc::UsbInit;
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    return engine.DownloadFile(file, "P.HXW", progress);
}

TEST(FenlinkBay, HoldsEveryUnitEachOpenReachingAnotherAndListsThem) {
    FenlinkBench bench;
    FenlinkBay bay(kCalls);
    // Before anything is plugged the listing is empty.
    EXPECT_EQ(Ids(bay), std::vector<std::string>{});
    bench.Plug();
    bench.Plug(0x0100);
    bench.Plug();
    const auto units = Listed(bay);
    ASSERT_EQ(units.size(), 3u);
    // Product 0002 first, as the link opens: the two of them, then the 0100 one.
    const char* ids[] = {"fenlink:1", "fenlink:2", "fenlink:3"};
    const uint16_t products[] = {0x0002, 0x0002, 0x0100};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(units[i].Id, ids[i]);
        EXPECT_EQ(units[i].VendorId, 0x1079);
        EXPECT_EQ(units[i].ProductId, products[i]);
        EXPECT_EQ(units[i].Serial, "");
        EXPECT_EQ(units[i].Problem, "");
    }
    // The bay keeps all three units open after listing them, and no other open through the core
    // reaches one while they are held.
    EXPECT_EQ(bench.core.OpenCount(), 3);
    EXPECT_EQ(bench.core.Open(0x0C, 0, 0, 0x1079, 0x0002, 0), nullptr) << "no other open reaches a held unit";
    // A second listing keeps the same numbers; the bay does not renumber units it already holds.
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"fenlink:1", "fenlink:2", "fenlink:3"})) << "a second look";
}

TEST(FenlinkBay, EachPortRunsItsUnitsOperationsOnTheHeldUnitAllAtOnce) {
    FenlinkBench bench;
    for (int i = 0; i < 3; ++i) bench.Plug(i == 1 ? 0x0100 : 0x0002);
    FenlinkBay bay(kCalls);
    const auto ids = Ids(bay);
    ASSERT_EQ(ids.size(), 3u);
    TempFolder pc;
    std::vector<std::string> files;
    for (size_t i = 0; i < 3; ++i) {
        files.push_back(pc.file("U" + std::to_string(i)));
        // Lengths 5000, 5700 and 6400 with distinct fill values, so no two files are equal and
        // each can be told apart on its unit.
        WriteWhole(files.back(), Pattern(5000 + 700 * i, uint8_t(i + 1)));
    }
    // 0xFFFF marks a worker that never stored its result; each thread writes only its own element.
    std::vector<uint32_t> results(3, 0xFFFF);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < 3; ++i)
        workers.emplace_back([&, i] {
            NullProgress progress;
            results[i] = Download(bay, ids[i], files[i], progress);
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0}));
    // Every file went to a unit of its own.
    std::vector<std::vector<uint8_t>> sent, held;
    for (size_t i = 0; i < 3; ++i) {
        sent.push_back(ReadWholeBytes(files[i]));
        held.push_back(HeldBy(bench.units[i]->unit));
    }
    // Both sides are sorted because ids[i] does not name units[i] here: the 0x0100 unit is plugged
    // second but listed last, so the check is that each file landed on exactly one unit.
    std::sort(sent.begin(), sent.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, sent);
    // The operations closed their links, the bay still holds the units.
    EXPECT_EQ(bench.core.OpenCount(), 3);

    std::unique_ptr<UnitPort> port, second;
    ASSERT_EQ(bay.Open(ids[0], port), PortOk);
    // A unit lent out refuses a second Open, which leaves the out-parameter null.
    EXPECT_EQ(bay.Open(ids[0], second), PortNotFound) << "one port per unit at a time";
    EXPECT_EQ(second, nullptr);
    // The port opens its unit only for a selection that fits it.
    DeviceHandle device = kNoDevice;
    // A product or vendor that does not match the held unit is refused; only the matching
    // selection opens it.
    EXPECT_EQ(port->OpenMask(0x0C, 0, 0, 0x1079, 0x0100, 0, device), PortNotFound);
    EXPECT_EQ(port->OpenMask(0x0C, 0, 0, 0x1234, 0x0002, 0, device), PortNotFound);
    EXPECT_EQ(port->OpenMask(0x0C, 0, 0, 0x1079, 0x0002, 0, device), PortOk);
    // Destroying the port returns the unit, so the next Open succeeds.
    port.reset();
    EXPECT_EQ(bay.Open(ids[0], second), PortOk) << "given back";
    // An unknown number, a missing number, another scheme and an empty id are all refused.
    for (const char* id : {"fenlink:9", "fenlink:", "usb:1-2", ""})
        EXPECT_EQ(bay.Open(id, port), PortNotFound) << id;
}

TEST(FenlinkBay, NoticesUnitsPulledOutAndPluggedIn) {
    FenlinkBench bench;
    bench.Plug();
    BenchUnit& second = bench.Plug();
    FenlinkBay bay(kCalls);
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"fenlink:1", "fenlink:2"}));

    second.usb.Pull();
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"fenlink:1"});
    // The bay closes the handle of a unit that disappeared, leaving one open.
    EXPECT_EQ(bench.core.OpenCount(), 1) << "the gone unit was closed";

    // The new unit gets instance 3 and is listed as fenlink:3; the number of the pulled unit is
    // not reused.
    bench.Plug();
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"fenlink:1", "fenlink:3"}))
        << "a new attachment, a new number";

    // Nothing changes: the wait lasts its time.
    bay.WaitForChange(3 * kBayScanPeriodMs);
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"fenlink:1", "fenlink:3"}));
}

TEST(FenlinkBay, AUnitPulledMidTransferFailsAloneAndGoesWhenItsPortIsBack) {
    FenlinkBench bench;
    for (int i = 0; i < 3; ++i) bench.Plug();
    FenlinkBay bay(kCalls);
    const auto ids = Ids(bay);
    ASSERT_EQ(ids.size(), 3u);
    TempFolder pc;
    const std::string file = pc.file("P.HXW");
    // 40 blocks of 256 bytes, 10240 bytes, so the data phase passes position 10 and the deed fires
    // mid-transfer.
    WriteWhole(file, Pattern(40 * 256));
    std::vector<uint32_t> results(3, 0xFFFF);
    std::vector<std::thread> workers;
    // The bay opened the units in their order: fenlink:2 is the second unit.
    for (size_t i = 0; i < 3; ++i)
        workers.emplace_back([&, i] {
            // Only the second worker gets a deed, which pulls its own unit when its progress
            // reaches 10; the others pass null and run undisturbed.
            DeedAt progress(10,
                            i == 1 ? std::function<void()>([&] { bench.units[1]->usb.Pull(); }) : nullptr);
            results[i] = Download(bay, ids[i], file, progress);
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], rc::UsbReceive);
    EXPECT_EQ(results[2], 0u);
    EXPECT_EQ(HeldBy(bench.units[0]->unit), ReadWholeBytes(file));
    // The pulled unit keeps nothing of the interrupted download, and once its port is returned the
    // bay drops it from the listing and closes it.
    EXPECT_EQ(HeldBy(bench.units[1]->unit), std::vector<uint8_t>{}) << "no partial file kept";
    EXPECT_EQ(HeldBy(bench.units[2]->unit), ReadWholeBytes(file));
    EXPECT_EQ(Ids(bay), (std::vector<std::string>{"fenlink:1", "fenlink:3"}));
    EXPECT_EQ(bench.core.OpenCount(), 2);
}

TEST(OneUnitBay, ListsTheOneUnitWhileItIsThereAndLendsOnePortAtATime) {
    TempFolder unitDir, pc;
    UnitEmulator unit(unitDir.str());
    EmulatorPort emulator(unit);
    // A bay over a single port that lists the unit under the fixed id it is given, and only while
    // the emulator answers.
    OneUnitBay bay(emulator, "dorlink:1");
    auto units = Listed(bay);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].Id, "dorlink:1");
    EXPECT_EQ(units[0].VendorId, 0x1079);
    EXPECT_EQ(units[0].ProductId, 0x0002);
    EXPECT_TRUE(emulator.AllClosed()) << "the look closed what it opened";

    std::unique_ptr<UnitPort> port, second;
    ASSERT_EQ(bay.Open("dorlink:1", port), PortOk);
    EXPECT_EQ(bay.Open("dorlink:1", second), PortNotFound);
    EXPECT_EQ(bay.Open("dorlink:2", second), PortNotFound);
    // A lent unit still appears in the listing, though a second Open is refused.
    EXPECT_EQ(Ids(bay), std::vector<std::string>{"dorlink:1"}) << "listed while lent";
    const std::string file = pc.file("P.HXW");
    WriteWhole(file, Pattern(3000));
    HxwConverter engine;
    engine.SetUnitPort(port.get());
    NullProgress progress;
    EXPECT_EQ(engine.DownloadFile(file, "P.HXW", progress), 0u);
    EXPECT_EQ(HeldBy(unit), ReadWholeBytes(file));
    EXPECT_TRUE(emulator.AllClosed()) << "each operation closes its link";
    port.reset();

    unit.Faults().RefuseOpen = true;  // pulled out
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), std::vector<std::string>{});
    EXPECT_EQ(bay.Open("dorlink:1", port), PortNotFound);
    unit.Faults().RefuseOpen = false;
    // Plugging back in as another product is noticed as a change and the new product id is listed.
    unit.Faults().ProductId = 0x0100;
    EXPECT_TRUE(WaitSeesChange(bay));
    units = Listed(bay);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].ProductId, 0x0100);
    unit.Faults().FailCheck = true;
    EXPECT_TRUE(WaitSeesChange(bay));
    EXPECT_EQ(Ids(bay), std::vector<std::string>{}) << "a unit that does not answer is not listed";
}
}  // namespace
