/*
 * Polls for an attached unit by trying to open it with each of the two product IDs in turn and
 * closing the handle at once, until one opens, the time runs out or stop asks to end. The note
 * stream gets at most one waiting line, and only after that line has been written a line saying
 * the unit came.
 */
#include "cli/WaitForUnit.h"

#include <chrono>
#include <thread>

#include "device/DeviceOps.h"
#include "device/UnitPort.h"

namespace {
bool UnitThere(UnitPort& port) {
    for (uint32_t product : {unitlink::ProductId, unitlink::ProductIdAlt}) {
        DeviceHandle device = kNoDevice;
        if (port.OpenMask(unitlink::MatchVendorProduct, 0, 0, unitlink::VendorId, product, 0, device) !=
            PortOk)
            continue;
        port.Close(device);
        return true;
    }
    return false;
}
}  // namespace

bool WaitForUnit(UnitPort& port, uint32_t seconds, bool (*stop)(), std::FILE* note) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    bool told = false;
    for (;;) {
        if (UnitThere(port)) {
            if (told && note) std::fprintf(note, "a unit is attached\n");
            return true;
        }
        // This is checked after the probe, so seconds 0 still probes exactly once; stop is only
        // called when it is not null.
        if (Clock::now() >= end || (stop && stop())) return false;
        if (!told && note) {
            std::fprintf(note, "waiting up to %u s for a unit to be attached...\n", unsigned(seconds));
            std::fflush(note);
            told = true;
        }
        // Short sleeps, so an interruption is answered at once.
        for (uint32_t slept = 0; slept < kWaitPollMs && !(stop && stop()); slept += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
