// --wait's look for a unit: it returns as soon as a unit can be opened, says once that it waits,
// gives up after its time, and stops at once when told (Ctrl+C).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/WaitForUnit.h"
#include "tests/support/DeviceTestSupport.h"

namespace {
// A unit that can be opened once it is plugged in, and only as product 0100 when told so.
class PluggablePort final : public ScriptPort {
  public:
    std::atomic<bool> plugged{false};
    uint32_t product = 0x0002;
    std::atomic<int> opens{0}, closes{0};
    int OpenMask(uint32_t mask, uint32_t, uint32_t, uint32_t vendorId, uint32_t productId, uint32_t,
                 DeviceHandle& device) override {
        device = kNoDevice;
        if (!plugged || mask != 0x0C || vendorId != 0x1079 || productId != product) return PortNotFound;
        ++opens;
        device = 5;
        return PortOk;
    }
    void Close(DeviceHandle) override { ++closes; }
};

std::atomic<bool> gStop{false};
bool Stop() { return gStop.load(); }

std::string NoteOf(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    return text;
}

TEST(WaitForUnit, ReturnsWhenAUnitIsThereSaysOnceThatItWaitsAndGivesUpOrStops) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        bool pluggedAtStart;
        int plugAfterMs;  // -1: never
        uint32_t product;
        uint32_t seconds;
        bool stopAfter;  // stop is asked 300 ms in
        bool found;
        const char* note;
    } cases[] = {
        {"there at once", true, -1, 0x0002, 5, false, true, ""},
        {"there at once, product 0100", true, -1, 0x0100, 5, false, true, ""},
        {"plugged in while waiting", false, 300, 0x0002, 60, false, true,
         "waiting up to 60 s for a unit to be attached...\na unit is attached\n"},
        {"never, no time to wait", false, -1, 0x0002, 0, false, false, ""},
        {"never, a second", false, -1, 0x0002, 1, false, false,
         "waiting up to 1 s for a unit to be attached...\n"},
        {"stopped", false, -1, 0x0002, 600, true, false,
         "waiting up to 600 s for a unit to be attached...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluggablePort port;
        port.plugged = c.pluggedAtStart;
        port.product = c.product;
        gStop = false;
        std::FILE* note = std::tmpfile();
        ASSERT_NE(note, nullptr);
        std::thread deed([&] {
            if (c.plugAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.plugAfterMs));
                port.plugged = true;
            }
            if (c.stopAfter) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                gStop = true;
            }
        });
        const auto start = Clock::now();
        EXPECT_EQ(WaitForUnit(port, c.seconds, Stop, note), c.found);
        const auto took = Clock::now() - start;
        deed.join();
        EXPECT_EQ(NoteOf(note), c.note);
        std::fclose(note);
        EXPECT_EQ(port.opens.load(), c.found ? 1 : 0);
        EXPECT_EQ(port.closes.load(), port.opens.load()) << "every open closed";
        EXPECT_TRUE(port.sent.empty()) << "nothing sent";
        // Not a speed bound: a stopped wait of ten minutes did not wait them out.
        if (c.stopAfter) {
            EXPECT_LT(took, std::chrono::seconds(300));
        }
    }
}
}  // namespace
