// A UnitPort that hands every call to another one, for ports that lend, hold or cut off a unit
// the bay or the station keeps: the held Fenlink unit, the lent Dorlink one, an emulated unit
// that may be pulled out, a worker's port that the station may abort. A port that can lose its
// unit says so through Reachable: then an open finds nothing, the check gets no answer and every
// transfer fails at once, so the operation under way ends through its own failure path.
#pragma once
#include "device/UnitPort.h"

class ForwardingPort : public UnitPort {
  public:
    // The inner port must outlive this one; it is only kept here, not used, until the first call.
    explicit ForwardingPort(UnitPort& inner) : inner_(inner) {}

    int OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                 uint32_t productId, uint32_t release, DeviceHandle& device) override {
        device = kNoDevice;
        if (!Reachable(true)) return PortNotFound;
        return inner_.OpenMask(mask, deviceClass, deviceSubClass, vendorId, productId, release, device);
    }
    void Close(DeviceHandle device) override { inner_.Close(device); }
    int OpenPipe(DeviceHandle device, uint32_t interfaceNumber, uint32_t pipeNumber, PipeHandle& pipe) override {
        return inner_.OpenPipe(device, interfaceNumber, pipeNumber, pipe);
    }
    int Check(DeviceHandle device) override { return Reachable(true) ? inner_.Check(device) : PortNoAnswer; }
    int SendData(DeviceHandle device, uint32_t length, const uint8_t* buffer) override {
        return Reachable(false) ? inner_.SendData(device, length, buffer) : PortFailed;
    }
    int ReceiveData(DeviceHandle device, uint32_t length, uint8_t* buffer) override {
        return Reachable(false) ? inner_.ReceiveData(device, length, buffer) : PortFailed;
    }
    int WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                  uint32_t& done) override {
        done = 0;
        return Reachable(false) ? inner_.WritePipe(device, pipe, data, count, done) : PortFailed;
    }
    int ReadPipe(DeviceHandle device, PipeHandle pipe, uint8_t* buffer, uint32_t count, uint32_t& done) override {
        done = 0;
        return Reachable(false) ? inner_.ReadPipe(device, pipe, buffer, count, done) : PortFailed;
    }
    void ClosePipe(DeviceHandle device, PipeHandle pipe) override { inner_.ClosePipe(device, pipe); }

  protected:
    // Whether the unit can still be reached. atOpen is true for an open or a check, false for a
    // transfer (where replies are polled back to back, so a costly look may be spaced out).
    virtual bool Reachable(bool /*atOpen*/) { return true; }
    UnitPort& Inner() { return inner_; }

  private:
    UnitPort& inner_;
};
