/*
 * Carries the port's operations over to Fenlink's calls. A device handle is the Fenlink device
 * record itself, cast to DeviceHandle, and a pipe handle is the endpoint address Fenlink reports
 * for an interface and pipe number. Each call that takes a device answers PortNotOpen for
 * kNoDevice before calling Fenlink. Fenlink's success results become PortOk and everything else
 * becomes PortFailed, apart from Check's three states.
 */
#include "device/FenlinkPort.h"

namespace {
// The reverse of OpenMask's cast: kNoDevice becomes a null record, and any other handle is the
// record pointer OpenMask gave out.
void* Record(DeviceHandle device) { return device == kNoDevice ? nullptr : reinterpret_cast<void*>(device); }

// Endpoint addresses are 1-255 (0 is the default control pipe, never a bulk pipe).
bool IsEndpoint(PipeHandle pipe) { return pipe > 0 && pipe <= 0xFF; }
}  // namespace

int FenlinkPort::OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                          uint32_t productId, uint32_t release, DeviceHandle& device) {
    void* record = calls_.Open(int32_t(mask), int32_t(deviceClass), int32_t(deviceSubClass),
                               int32_t(vendorId), int32_t(productId), int32_t(release));
    device = record == nullptr ? kNoDevice : reinterpret_cast<DeviceHandle>(record);
    return record == nullptr ? PortNotFound : PortOk;
}

void FenlinkPort::Close(DeviceHandle device) {
    if (device != kNoDevice) calls_.Close(Record(device));
}

int FenlinkPort::OpenPipe(DeviceHandle device, uint32_t interfaceNumber, uint32_t pipeNumber,
                          PipeHandle& pipe) {
    pipe = kNoPipe;
    if (device == kNoDevice) return PortNotOpen;
    // Fenlink takes both numbers as bytes, so a larger number would wrap onto another pipe; such
    // numbers are refused instead.
    if (interfaceNumber > 0xFF || pipeNumber > 0xFF) return PortNoPipe;
    uint8_t endpoint = 0;
    // A reported endpoint of 0 is the control pipe, which IsEndpoint would later reject, so it
    // counts as no pipe here.
    if (calls_.GetPipeEndpoint(Record(device), uint8_t(interfaceNumber), uint8_t(pipeNumber), &endpoint) ==
            0 ||
        endpoint == 0)
        return PortNoPipe;
    pipe = PipeHandle(endpoint);
    return PortOk;
}

// Fenlink's Check: 0 open and answering, 1 not an open device, 2 open but not answering.
int FenlinkPort::Check(DeviceHandle device) {
    if (device == kNoDevice) return PortNotOpen;
    const int32_t state = calls_.Check(Record(device));
    // Any state other than 0 or 1 is treated as open but not answering.
    return state == 0 ? PortOk : state == 1 ? PortNotOpen : PortNoAnswer;
}

// Fenlink's control transfers carry a 16-bit length: a longer one is refused, not cut short.
// They give 1 when the whole length went, 0 otherwise.
int FenlinkPort::SendData(DeviceHandle device, uint32_t length, const uint8_t* buffer) {
    if (device == kNoDevice) return PortNotOpen;
    if (length > 0xFFFF) return PortFailed;
    return calls_.SendData(Record(device), uint16_t(length), buffer) == 1 ? PortOk : PortFailed;
}

int FenlinkPort::ReceiveData(DeviceHandle device, uint32_t length, uint8_t* buffer) {
    if (device == kNoDevice) return PortNotOpen;
    if (length > 0xFFFF) return PortFailed;
    return calls_.ReceiveData(Record(device), uint16_t(length), buffer) == 1 ? PortOk : PortFailed;
}

int FenlinkPort::WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                           uint32_t& done) {
    done = 0;
    if (device == kNoDevice || !IsEndpoint(pipe)) return PortNotOpen;
    // A zero-length write still needs a buffer: Fenlink refuses a null one.
    const uint8_t none = 0;
    uint32_t moved = 0;
    // A short write still answers PortOk, and done tells the caller how many bytes actually went.
    if (calls_.BulkWrite(Record(device), uint8_t(pipe), data ? data : &none, count, &moved) == 0)
        return PortFailed;
    done = moved;
    return PortOk;
}

int FenlinkPort::ReadPipe(DeviceHandle device, PipeHandle pipe, uint8_t* buffer, uint32_t count,
                          uint32_t& done) {
    done = 0;
    if (device == kNoDevice || !IsEndpoint(pipe)) return PortNotOpen;
    if (buffer == nullptr) return PortFailed;
    uint32_t moved = 0;
    if (calls_.BulkRead(Record(device), uint8_t(pipe), buffer, count, &moved) == 0) return PortFailed;
    done = moved;
    return PortOk;
}

// A pipe handle is only an endpoint address, so there is nothing to release.
void FenlinkPort::ClosePipe(DeviceHandle, PipeHandle) {}
