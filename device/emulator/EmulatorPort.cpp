/*
 * Maps the UnitPort calls onto one UnitEmulator: a single slot (0) that can be open once at a
 * time, and pipe handles drawn from a counter starting at 0x100 and kept in a set until ClosePipe.
 * OpenMask records every product ID it is asked for before matching, so tests can see the fallback
 * order. Pipe 0 is bulk in and pipe 1 bulk out; each OpenPipe replaces the session's current
 * handle for that pipe, and Close forgets both, so a handle from an earlier session stays in the
 * set but no longer transfers.
 */
#include "device/emulator/EmulatorPort.h"

namespace {
constexpr int32_t kSlot = 0;
}

int EmulatorPort::OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                           uint32_t productId, uint32_t release, DeviceHandle& slot) {
    productsAsked_.push_back(productId);
    slot = kNoDevice;
    // The unit describes itself as class 0, subclass 0, release 0.
    if (((mask & 0x01) && (deviceClass & 0xFF) != 0) || ((mask & 0x02) && (deviceSubClass & 0xFF) != 0) ||
        ((mask & 0x04) && (vendorId & 0xFFFF) != UnitEmulator::VendorId) ||
        ((mask & 0x08) && (productId & 0xFFFF) != unit_.ProductId()) ||
        ((mask & 0x10) && (release & 0xFF) != 0)) {
        // A product other than the unit's, with bit 3 set, ends here, as does any other selected
        // field that differs.
        return PortNotFound;
    }
    // One unit, one open at a time.
    if (slotOpen_ || !unit_.Open()) return PortNotFound;
    slotOpen_ = true;
    slot = kSlot;
    return PortOk;
}

void EmulatorPort::Close(DeviceHandle slot) {
    if (slot != kSlot || !slotOpen_) return;
    slotOpen_ = false;
    in_ = out_ = kNoPipe;
    unit_.Close();
}

int EmulatorPort::OpenPipe(DeviceHandle slot, uint32_t interfaceNumber, uint32_t pipeNumber,
                           PipeHandle& pipe) {
    pipe = kNoPipe;
    if (slot != kSlot || !slotOpen_) return PortNotOpen;
    if ((interfaceNumber & 0xFF) != 0 || (pipeNumber & 0xFF) > 1) return PortNoPipe;
    // Handles only grow, so a stale handle can never equal a later session's pipe.
    pipe = nextHandle_++;
    pipes_.insert(pipe);
    ((pipeNumber & 0xFF) == 0 ? in_ : out_) = pipe;
    return PortOk;
}

int EmulatorPort::Check(DeviceHandle slot) {
    if (slot != kSlot || !slotOpen_) return PortNotOpen;
    return unit_.Answers() ? PortOk : PortNoAnswer;
}

int EmulatorPort::SendData(DeviceHandle slot, uint32_t length, const uint8_t* buffer) {
    if (slot != kSlot || !slotOpen_) return PortNotOpen;
    return unit_.ControlOut(buffer, length & 0xFFFF) ? PortOk : PortFailed;
}

int EmulatorPort::ReceiveData(DeviceHandle slot, uint32_t length, uint8_t* buffer) {
    if (slot != kSlot || !slotOpen_) return PortNotOpen;
    return unit_.ControlIn(buffer, length & 0xFFFF) ? PortOk : PortFailed;
}

// A pipe handle outlives its slot (the host closes it itself), but the unit behind it is
// gone once the slot is closed.
int EmulatorPort::WritePipe(DeviceHandle, PipeHandle pipe, const uint8_t* data, uint32_t count,
                            uint32_t& done) {
    done = 0;
    // A handle that was closed, belongs to an earlier session, or is the in pipe is refused before
    // the unit sees it.
    if (!pipes_.count(pipe) || pipe != out_) return PortNotOpen;
    if (!unit_.BulkOut(data, count)) return PortFailed;
    // The unit takes a write whole or not at all, so on success done is the full count.
    done = count;
    return PortOk;
}

int EmulatorPort::ReadPipe(DeviceHandle, PipeHandle pipe, uint8_t* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    if (!pipes_.count(pipe) || pipe != in_) return PortNotOpen;
    return unit_.BulkIn(buffer, count, done) ? PortOk : PortFailed;
}

// The handle may still be in in_ or out_, but the set check in WritePipe and ReadPipe then refuses
// it.
void EmulatorPort::ClosePipe(DeviceHandle, PipeHandle pipe) { pipes_.erase(pipe); }
