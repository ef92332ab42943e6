// The link's port over Dorlink, the 32-bit transport through the unit's kernel driver: its six
// imports for the device and the system's own calls on the pipe handles it hands out.
#include "device/win32/SystemPort.h"

#include <windows.h>

#include "device/OneUnitBay.h"
#include "device/UnitPort.h"
#include "transport/common/Ravio.h"

namespace {
class DorlinkPort final : public UnitPort {
  public:
    int OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                 uint32_t productId, uint32_t release, DeviceHandle& device) override {
        const int32_t slot = Ravio_Open_mask(int32_t(mask), int32_t(deviceClass), int32_t(deviceSubClass),
                                             int32_t(vendorId), int32_t(productId), int32_t(release));
        device = slot < 0 ? kNoDevice : slot;
        return slot < 0 ? PortNotFound : PortOk;
    }
    void Close(DeviceHandle slot) override { Ravio_Close(int32_t(slot)); }
    // Dorlink gives INVALID_HANDLE_VALUE both for a slot that is not open and for a pipe that
    // cannot be opened.
    int OpenPipe(DeviceHandle slot, uint32_t interfaceNumber, uint32_t pipeNumber,
                 PipeHandle& pipe) override {
        HANDLE handle = Ravio_OpenPipe(int32_t(slot), int32_t(interfaceNumber), int32_t(pipeNumber));
        pipe = handle == INVALID_HANDLE_VALUE ? kNoPipe : reinterpret_cast<PipeHandle>(handle);
        return handle == INVALID_HANDLE_VALUE ? PortNoPipe : PortOk;
    }
    // Dorlink's Check: 0 open and answering, 1 not an open slot, 2 open but not answering.
    int Check(DeviceHandle slot) override {
        const int32_t state = Ravio_Check(int32_t(slot));
        return state == 0 ? PortOk : state == 1 ? PortNotOpen : PortNoAnswer;
    }
    // Dorlink's control transfers give 1 when done, 0 on any failure (a slot not open included).
    int SendData(DeviceHandle slot, uint32_t length, const uint8_t* buffer) override {
        return Ravio_SendData(int32_t(slot), int32_t(length), buffer) == 1 ? PortOk : PortFailed;
    }
    int ReceiveData(DeviceHandle slot, uint32_t length, uint8_t* buffer) override {
        return Ravio_ReceiveData(int32_t(slot), int32_t(length), buffer) == 1 ? PortOk : PortFailed;
    }
    int WritePipe(DeviceHandle, PipeHandle pipe, const uint8_t* data, uint32_t count,
                  uint32_t& done) override {
        DWORD n = 0;
        const BOOL ok = WriteFile(reinterpret_cast<HANDLE>(pipe), data, count, &n, nullptr);
        done = n;
        return ok != FALSE ? PortOk : PortFailed;
    }
    int ReadPipe(DeviceHandle, PipeHandle pipe, uint8_t* buffer, uint32_t count, uint32_t& done) override {
        DWORD n = 0;
        const BOOL ok = ReadFile(reinterpret_cast<HANDLE>(pipe), buffer, count, &n, nullptr);
        done = n;
        return ok != FALSE ? PortOk : PortFailed;
    }
    void ClosePipe(DeviceHandle, PipeHandle pipe) override { CloseHandle(reinterpret_cast<HANDLE>(pipe)); }
};
}  // namespace

UnitPort& SystemUnitPort() {
    static DorlinkPort port;
    return port;
}

std::unique_ptr<UnitBay> MakeSystemUnitBay() {
    return std::make_unique<OneUnitBay>(SystemUnitPort(), "dorlink:1");
}
