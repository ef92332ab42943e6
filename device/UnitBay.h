// The bench as the station sees it: which units are attached now, and a UnitPort that reaches
// one of them. libusb, Fenlink, a single Dorlink unit and the emulator bay each bind it.
//
// Threads: List, WaitForChange and Open are called from one thread (the station's watcher). The
// ports Open hands out are each used on a thread of their own (one worker per unit), at the same
// time as each other and as List; the bay makes that safe. A port may outlive later calls to
// List that no longer name its unit (the unit was pulled out): its transfers then fail.
//
// Every operation that can fail returns one int status, as UnitPort does: PortOk (0), or a
// negative PortStatus saying what stood in the way.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/LinkTimeouts.h"
#include "device/UnitPort.h"

// One attached unit.
struct AttachedUnit {
    // Stable for as long as the unit stays attached, and the same when the same unit is plugged
    // into the same place again: "usb:1-4" (port path), "emulator-bay:DIR/NAME" (its folder).
    std::string Id;
    std::string Serial;  // empty when the unit has none, or it could not be read
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    // Empty when the unit may be opened; else why it cannot be ("permission denied ...", "in use
    // by another program"). Such a unit is listed all the same, so the operator is told.
    std::string Problem;
};

class UnitBay {
  public:
    virtual ~UnitBay() = default;

    // Fills units with every unit attached now, ordered by Id. A unit held by a port of this
    // bay is listed as long as it is attached. PortOk; PortFailed when the bay cannot look at
    // all (units is then empty and Problem() says why).
    virtual int List(std::vector<AttachedUnit>& units) = 0;
    // Returns once the units attached may have changed, or after timeoutMs at the latest. A
    // bay that cannot be told of changes just sleeps timeoutMs; the caller lists again either way.
    virtual void WaitForChange(uint32_t timeoutMs) = 0;
    // A port that reaches the unit listed as id and nothing else: its OpenMask opens that unit
    // (when the mask fits it) however many others are attached. The port holds the unit for as
    // long as it lives where the transport tells units apart only while holding them (Fenlink),
    // so no other open reaches it; elsewhere each OpenMask and Close opens and closes the link.
    // PortOk and the port; PortNotFound when no attached unit is id any more (port is then null).
    virtual int Open(const std::string& id, std::unique_ptr<UnitPort>& port) = 0;
    // The bounds of --timeout for the transfers of ports opened after this call.
    virtual void SetTimeouts(const LinkTimeouts&) {}
    // Why the last List failed; empty when it did not.
    virtual std::string Problem() const { return {}; }
};

// How often a bay that is not told of changes looks at the bench while the station waits.
constexpr uint32_t kBayScanPeriodMs = 200;

// WaitForChange for such a bay: looks every kBayScanPeriodMs whether changed() says the units may
// have changed, and returns when it does, or after timeoutMs at the latest.
template <class Changed>
void PollForChange(uint32_t timeoutMs, Changed changed) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kBayScanPeriodMs)));
        if (changed()) return;
    }
}
