// The bench through Fenlink, the 64-bit WinUSB transport, which tells units apart only while it
// holds them: its open skips a unit already open in the process and reaches the next one. So
// the bay opens every unit it can reach and keeps each open for as long as it is attached. Fenlink
// names no place and no serial number, so a unit is "fenlink:N", N counting the attachments the
// bay has seen from 1: a unit pulled out and plugged in again is a new N, however quickly. A port of the
// bay runs its unit's operations on the held device, and its Close leaves the device held: no
// other open, ours or a worker's, can reach that unit meanwhile.
//
// A unit is gone when Fenlink's check says it no longer answers; the bay then closes it. A unit
// lent to a port is not checked (its worker's transfers would meet the check's requests): it is
// listed until its port is destroyed, and the next look decides. New units are found by opening
// until the open finds none.
//
// The bay and its ports share Fenlink's table; the bay's lock keeps List, WaitForChange and
// Open apart from ports being given back on the workers' threads.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/FenlinkPort.h"
#include "device/UnitBay.h"

class FenlinkBay final : public UnitBay {
  public:

    explicit FenlinkBay(const FenlinkCalls& calls) : calls_(calls) {}
    // Closes every unit it holds; its ports must be gone by then.
    ~FenlinkBay() override;
    FenlinkBay(const FenlinkBay&) = delete;
    FenlinkBay& operator=(const FenlinkBay&) = delete;

    int List(std::vector<AttachedUnit>& units) override;
    void WaitForChange(uint32_t timeoutMs) override;
    // One port per unit at a time: a unit already lent is PortNotFound until its port goes.
    int Open(const std::string& id, std::unique_ptr<UnitPort>& port) override;

  private:
    struct Held {
        std::string Id;
        void* Device = nullptr;
        uint16_t ProductId = 0;
        bool Lent = false;
    };
    class HeldPort;

    // Drops the units that stopped answering and takes the new ones; true when either happened.
    bool Refresh();
    void GiveBack(void* device);

    FenlinkCalls calls_;
    std::mutex mutex_;
    std::vector<Held> held_;
    unsigned nextNumber_ = 1;
};
