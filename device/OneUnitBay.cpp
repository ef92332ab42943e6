#include "device/OneUnitBay.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/DeviceOps.h"

// The transport itself, given back to the bay when the worker is done with it.
class OneUnitBay::LentPort final : public UnitPort {
  public:
    explicit LentPort(OneUnitBay& bay) : bay_(bay), port_(bay.port_) {}
    ~LentPort() override { bay_.GiveBack(); }

    int OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                 uint32_t productId, uint32_t release, DeviceHandle& device) override {
        return port_.OpenMask(mask, deviceClass, deviceSubClass, vendorId, productId, release, device);
    }
    void Close(DeviceHandle device) override { port_.Close(device); }
    int OpenPipe(DeviceHandle device, uint32_t interfaceNumber, uint32_t pipeNumber,
                 PipeHandle& pipe) override {
        return port_.OpenPipe(device, interfaceNumber, pipeNumber, pipe);
    }
    int Check(DeviceHandle device) override { return port_.Check(device); }
    int SendData(DeviceHandle device, uint32_t length, const uint8_t* buffer) override {
        return port_.SendData(device, length, buffer);
    }
    int ReceiveData(DeviceHandle device, uint32_t length, uint8_t* buffer) override {
        return port_.ReceiveData(device, length, buffer);
    }
    int WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                  uint32_t& done) override {
        return port_.WritePipe(device, pipe, data, count, done);
    }
    int ReadPipe(DeviceHandle device, PipeHandle pipe, uint8_t* buffer, uint32_t count,
                 uint32_t& done) override {
        return port_.ReadPipe(device, pipe, buffer, count, done);
    }
    void ClosePipe(DeviceHandle device, PipeHandle pipe) override { port_.ClosePipe(device, pipe); }

  private:
    OneUnitBay& bay_;
    UnitPort& port_;
};

bool OneUnitBay::Present() {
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
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(ScanPeriodMs)));
        std::lock_guard<std::mutex> lock(mutex_);
        if (Present() != present_) return;
    }
}

int OneUnitBay::Open(const std::string& id, std::unique_ptr<UnitPort>& port) {
    port.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    if (id != id_ || lent_ || !present_) return PortNotFound;
    lent_ = true;
    port = std::make_unique<LentPort>(*this);
    return PortOk;
}

void OneUnitBay::GiveBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    lent_ = false;
}
