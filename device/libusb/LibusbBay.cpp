/*
 * Lists and opens the units on the USB bus by their place. Scan reads the bus in a context of its
 * own and caches each attachment's serial number and open error in known_, keyed by place and
 * device address. List turns a scan into AttachedUnit entries sorted by id and records place ->
 * address in listed_. WaitForChange polls until a scan disagrees with listed_. Open only finds ids
 * that the last List reported, so List must run before Open.
 */
#include "device/libusb/LibusbBay.h"

#include <libusb.h>

#include <algorithm>

namespace {
constexpr char kIdPrefix[] = "usb:";
constexpr uint16_t kVendor = 0x1079;

// No open error gives no problem text; a permission failure gets a hint, any other error libusb's
// text.
std::string ProblemOf(int openError) {
    if (openError == 0) return {};
    if (openError == LIBUSB_ERROR_ACCESS)
        return "permission denied (the udev rule 60-tessmark.rules lets users open the unit)";
    return LibusbErrorText(openError);
}
}  // namespace

bool LibusbBay::Scan(std::vector<UsbUnitEntry>& units) {
    units.clear();
    // A context of its own for each scan: see the header.
    libusb_context* context = nullptr;
    const int r = libusb_init(&context);
    if (r != 0) {
        problem_ = std::string("libusb could not start (") + libusb_strerror(r) +
                   "): this system offers no USB device access";
        return false;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        problem_ = std::string("the USB devices could not be listed (") + libusb_strerror(int(count)) + ")";
        libusb_exit(context);
        return false;
    }
    decltype(known_) still;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != 0 || !IsUsbUnit(d)) continue;
        UsbUnitEntry e;
        e.Bus = libusb_get_bus_number(list[i]);
        e.Address = libusb_get_device_address(list[i]);
        e.Place = UsbPlaceOf(list[i]);
        e.ProductId = d.idProduct;
        const auto key = std::make_pair(e.Place, e.Address);
        auto it = known_.find(key);
        // The serial number is read once per attachment; an open that failed is tried again.
        if (it == known_.end() || it->second.second != 0) {
            libusb_device_handle* handle = nullptr;
            e.OpenError = libusb_open(list[i], &handle);
            if (e.OpenError == 0) {
                e.Serial = UsbSerialOf(handle, d, transferMs_);
                libusb_close(handle);
            }
            known_[key] = {e.Serial, e.OpenError};
            it = known_.find(key);
        }
        e.Serial = it->second.first;
        e.OpenError = it->second.second;
        // still keeps only the attachments seen in this scan, so a pulled unit is forgotten and a
        // replug at a new address has its serial number read again.
        still.insert(*it);
        units.push_back(e);
    }
    libusb_free_device_list(list, 1);
    libusb_exit(context);
    known_.swap(still);
    problem_.clear();
    return true;
}

int LibusbBay::List(std::vector<AttachedUnit>& units) {
    units.clear();
    std::vector<UsbUnitEntry> now;
    if (!Scan(now)) {
        // A failed scan empties listed_, so Open finds no unit until a List succeeds.
        listed_.clear();
        return PortFailed;
    }
    std::map<std::string, uint8_t> listed;
    for (const auto& e : now) {
        auto was = listed_.find(e.Place);
        // Another address at the same place: the unit was pulled out and plugged in again since
        // the last List. Gone this time, attached again the next.
        if (was != listed_.end() && was->second != e.Address) continue;
        listed[e.Place] = e.Address;
        AttachedUnit u;
        u.Id = kIdPrefix + e.Place;
        u.Serial = e.Serial;
        u.VendorId = kVendor;  // IsUsbUnit took no other
        u.ProductId = e.ProductId;
        u.Problem = ProblemOf(e.OpenError);
        units.push_back(u);
    }
    listed_.swap(listed);
    std::sort(units.begin(), units.end(),
              [](const AttachedUnit& a, const AttachedUnit& b) { return a.Id < b.Id; });
    return PortOk;
}

void LibusbBay::WaitForChange(uint32_t timeoutMs) {
    PollForChange(timeoutMs, [this] {
        std::vector<UsbUnitEntry> now;
        // A failed scan counts as a change, so the waiter lists again and meets the failure
        // itself.
        if (!Scan(now)) return true;
        std::map<std::string, uint8_t> seen;
        for (const auto& e : now) seen[e.Place] = e.Address;
        return seen != listed_;
    });
}

int LibusbBay::Open(const std::string& id, std::unique_ptr<UnitPort>& port) {
    port.reset();
    // rfind at position 0 is a prefix test.
    if (id.rfind(kIdPrefix, 0) != 0) return PortNotFound;
    // sizeof kIdPrefix - 1 is 4, the prefix without its terminator, so "usb:1-2" looks up "1-2".
    auto it = listed_.find(id.substr(sizeof kIdPrefix - 1));
    if (it == listed_.end()) return PortNotFound;
    auto p = std::make_unique<LibusbPort>();
    p->SetChoice(it->first);
    p->PinAddress(it->second);
    p->SetTransferTimeout(transferMs_);
    port = std::move(p);
    return PortOk;
}
