// The bench through libusb-1.0 (Linux, macOS): every unit attached (vendor 1079, product 0002 or
// 0100) is named by its place, "usb:BUS-PORT[.PORT...]", which stays the same for a socket
// whoever is plugged into it; its serial number, when it has one, comes with it.
//
// Units come and go by enumeration, not by libusb's hotplug events: every scan makes a libusb
// context of its own and reads the bus as it is now. libusb keeps a context's device list up to
// date only through hotplug events, and those come from udevd, which containers and minimal
// systems often lack: a context that lives on would then keep a pulled unit listed, and never
// list a new one. A scan costs well under a millisecond per context on the test bed, so the bay
// scans every kBayScanPeriodMs while the station waits.
//
// A unit pulled out and plugged into the same socket between two scans comes back with another
// device address; List then reports it gone once and attached again at the next List, so the
// station sees it was removed.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/UnitBay.h"
#include "device/libusb/LibusbPort.h"

class LibusbBay final : public UnitBay {
  public:

    int List(std::vector<AttachedUnit>& units) override;
    void WaitForChange(uint32_t timeoutMs) override;
    // The port is a LibusbPort of its own, restricted to the unit's place and to the device
    // address it had at the last List: a unit plugged into that socket since then is another
    // unit, and the open fails.
    int Open(const std::string& id, std::unique_ptr<UnitPort>& port) override;
    void SetTimeouts(const LinkTimeouts& t) override { transferMs_ = t.TransferMs ? t.TransferMs : 1; }
    std::string Problem() const override { return problem_; }

  private:
    // The units on the bus now, each with its serial number read once per attachment.
    bool Scan(std::vector<UsbUnitEntry>& units);

    uint32_t transferMs_ = 5000;
    std::string problem_;
    // What the last List reported: place -> device address.
    std::map<std::string, uint8_t> listed_;
    // Serial number and open error, by place and device address (one attachment).
    std::map<std::pair<std::string, uint8_t>, std::pair<std::string, int>> known_;
    // Places whose unit came back with another address: listed as gone once.
    std::map<std::string, uint8_t> replugged_;
};
