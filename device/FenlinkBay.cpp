#include "device/FenlinkBay.h"

#include <algorithm>

#include "device/ForwardingPort.h"

namespace {
constexpr char kIdPrefix[] = "fenlink:";
constexpr uint16_t kVendor = 0x1079;
constexpr uint16_t kProducts[] = {0x0002, 0x0100};
constexpr uint32_t kMaskVendor = 0x04, kMaskProduct = 0x08;

// Numbered ids sort by number, so "fenlink:10" follows "fenlink:9".
bool ById(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}
}  // namespace

// The held unit as the link sees it: the open gives the held device (when the selection fits
// the unit), the close keeps it held, everything else is Fenlink's own call.
class FenlinkBay::HeldPort final : public ForwardingPort {
  public:
    HeldPort(FenlinkBay& bay, void* device, uint16_t productId)
        : ForwardingPort(port_), bay_(bay), port_(bay.calls_), device_(device), productId_(productId) {}
    ~HeldPort() override { bay_.GiveBack(device_); }

    int OpenMask(uint32_t mask, uint32_t, uint32_t, uint32_t vendorId, uint32_t productId, uint32_t,
                 DeviceHandle& device) override {
        device = kNoDevice;
        if ((mask & kMaskVendor) && vendorId != kVendor) return PortNotFound;
        if ((mask & kMaskProduct) && productId != productId_) return PortNotFound;
        device = reinterpret_cast<DeviceHandle>(device_);
        return PortOk;
    }
    void Close(DeviceHandle) override {}

  private:
    FenlinkBay& bay_;
    FenlinkPort port_;
    void* device_;
    uint16_t productId_;
};

FenlinkBay::~FenlinkBay() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Held& h : held_) calls_.Close(h.Device);
}

bool FenlinkBay::Refresh() {
    bool changed = false;
    // Fenlink's check: 0 answering, 1 not open, 2 open but not answering.
    for (auto it = held_.begin(); it != held_.end();) {
        if (!it->Lent && calls_.Check(it->Device) != 0) {
            calls_.Close(it->Device);
            it = held_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (uint16_t product : kProducts) {
        // Each open reaches a unit not held yet, until none is left (or Fenlink's table is full).
        while (void* device = calls_.Open(int32_t(kMaskVendor | kMaskProduct), 0, 0, kVendor, product, 0)) {
            held_.push_back(Held{kIdPrefix + std::to_string(nextNumber_++), device, product, false});
            changed = true;
        }
    }
    return changed;
}

int FenlinkBay::List(std::vector<AttachedUnit>& units) {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    units.clear();
    for (const Held& h : held_) {
        AttachedUnit u;
        u.Id = h.Id;
        u.VendorId = kVendor;
        u.ProductId = h.ProductId;
        units.push_back(u);
    }
    std::sort(units.begin(), units.end(),
              [](const AttachedUnit& a, const AttachedUnit& b) { return ById(a.Id, b.Id); });
    return PortOk;
}

void FenlinkBay::WaitForChange(uint32_t timeoutMs) {
    PollForChange(timeoutMs, [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return Refresh();
    });
}

int FenlinkBay::Open(const std::string& id, std::unique_ptr<UnitPort>& port) {
    port.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    for (Held& h : held_) {
        if (h.Id != id) continue;
        if (h.Lent) return PortNotFound;
        h.Lent = true;
        port = std::make_unique<HeldPort>(*this, h.Device, h.ProductId);
        return PortOk;
    }
    return PortNotFound;
}

void FenlinkBay::GiveBack(void* device) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Held& h : held_)
        if (h.Device == device) h.Lent = false;
}
