/*
 * Tells whether the single unit is there by opening it through the shared port with each product
 * ID in turn, checking it and closing it again. List stores that answer in present_ under mutex_,
 * and Open lends one LentPort at a time, only while present_ holds. The lent port forwards to the
 * same port and clears lent_ through GiveBack when destroyed, so while it is out Present reports
 * the unit without opening it. WaitForChange polls Present against the last List result.
 */
#include "device/OneUnitBay.h"

#include <algorithm>

#include "device/DeviceOps.h"
#include "device/ForwardingPort.h"

// The transport itself, given back to the bay when the worker is done with it.
class OneUnitBay::LentPort final : public ForwardingPort {
  public:
    explicit LentPort(OneUnitBay& bay) : ForwardingPort(bay.port_), bay_(bay) {}
    ~LentPort() override { bay_.GiveBack(); }

  private:
    OneUnitBay& bay_;
};

bool OneUnitBay::Present() {
    // A lent unit is not opened here, since the worker's own opens go through the same port.
    if (lent_) return true;
    // As the link opens it: product 0002, then 0100.
    for (uint32_t product : {unitlink::ProductId, unitlink::ProductIdAlt}) {
        DeviceHandle device = kNoDevice;
        if (port_.OpenMask(unitlink::MatchVendorProduct, 0, 0, unitlink::VendorId, product, 0, device) !=
            PortOk)
            continue;
        const bool answers = port_.Check(device) == PortOk;
        port_.Close(device);
        if (answers) productId_ = uint16_t(product);
        // The first product that opens decides: if it opens but does not answer, the alternate ID
        // is not tried.
        return answers;
    }
    return false;
}

int OneUnitBay::List(std::vector<AttachedUnit>& units) {
    std::lock_guard<std::mutex> lock(mutex_);
    units.clear();
    present_ = Present();
    if (present_) {
        AttachedUnit u;
        u.Id = id_;
        u.VendorId = uint16_t(unitlink::VendorId);
        u.ProductId = productId_;
        units.push_back(u);
    }
    return PortOk;
}

void OneUnitBay::WaitForChange(uint32_t timeoutMs) {
    PollForChange(timeoutMs, [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return Present() != present_;
    });
}

int OneUnitBay::Open(const std::string& id, std::unique_ptr<UnitPort>& port) {
    port.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    // A second open while the port is out, or one before any List has seen the unit, finds
    // nothing.
    if (id != id_ || lent_ || !present_) return PortNotFound;
    lent_ = true;
    port = std::make_unique<LentPort>(*this);
    return PortOk;
}

void OneUnitBay::GiveBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    lent_ = false;
}
