// The port of a program that has no transport to the unit: the unit is never found, so every
// operation ends with 0x4000 and nothing else is attempted.
#pragma once
#include "device/UnitPort.h"

class NullUnitPort final : public UnitPort {
  public:
    int OpenMask(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, DeviceHandle& device) override {
        device = kNoDevice;
        return PortNotFound;
    }
    void Close(DeviceHandle) override {}
    int OpenPipe(DeviceHandle, uint32_t, uint32_t, PipeHandle& pipe) override {
        pipe = kNoPipe;
        return PortNotOpen;
    }
    int Check(DeviceHandle) override { return PortNotOpen; }
    int SendData(DeviceHandle, uint32_t, const uint8_t*) override { return PortNotOpen; }
    int ReceiveData(DeviceHandle, uint32_t, uint8_t*) override { return PortNotOpen; }
    int WritePipe(DeviceHandle, PipeHandle, const uint8_t*, uint32_t, uint32_t& done) override {
        done = 0;
        return PortNotOpen;
    }
    int ReadPipe(DeviceHandle, PipeHandle, uint8_t*, uint32_t, uint32_t& done) override {
        done = 0;
        return PortNotOpen;
    }
    void ClosePipe(DeviceHandle, PipeHandle) override {}
};
