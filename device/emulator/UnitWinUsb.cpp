/*
 * Puts a UnitEmulator behind the transport::WinUsbApi calls so WinUSB host code can enumerate and
 * drive it. A UnitWinUsb needs its calls in order: CreateDeviceFile only accepts the path
 * DevicePath reports, Initialize only that open file, and it opens the emulator's session; every
 * later call must carry the handle Initialize gave while the unit is attached and initialized.
 * Vendor request 0 goes to ControlOut or ControlIn, reads of pipe 0x81 to BulkIn and writes to
 * pipe 0x02 to BulkOut. UnitWinUsbSet keeps a list of such units, enumerates the attached ones and
 * routes each call by path, file or handle.
 */
#include "device/emulator/UnitWinUsb.h"

#include <algorithm>
#include <cstring>

#include "transport/common/UsbDescriptor.h"

using transport::OsHandle;
using transport::UsbPipeType;
using transport::WinUsbInterfaceHandle;

namespace {
// Stand-ins for the device file and the WinUSB interface handle: the Fenlink core only hands
// them back to this object, never to the operating system.
constexpr OsHandle kUnitFile = 0x7E11;
constexpr uintptr_t kUnitHandle = 0x7E20;
// Instance n adds 0x100 * n to both bases, so instance 1 gets file 0x7F11 and handle 0x7F20.
constexpr uintptr_t kInstanceStep = 0x100;

// Only ASCII letters are folded; any other character must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Paths compare without regard to ASCII letter case, so a path handed back in upper case still
// matches.
bool SamePath(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// The unit's text protocol: vendor requests to the interface, request 0, value 0, index 0.
bool IsUnitRequest(const transport::UsbSetupPacket& setup) {
    // In bmRequestType, 0x41 is a host-to-device vendor request to an interface and 0xC1 the
    // device-to-host one.
    return (setup.RequestType == 0x41 || setup.RequestType == 0xC1) && setup.Request == 0 &&
           setup.Value == 0 && setup.Index == 0;
}
}  // namespace

UnitWinUsb::UnitWinUsb(UnitEmulator& unit, unsigned instance)
    : unit_(unit),
      file_(OsHandle(kUnitFile + kInstanceStep * instance)),
      handle_(reinterpret_cast<WinUsbInterfaceHandle>(kUnitHandle + kInstanceStep * instance)),
      instance_(instance) {}

std::u16string UnitWinUsb::DevicePath() const {
    static const char16_t hex[] = u"0123456789abcdef";
    std::u16string pid;
    // Always four lowercase hex digits, e.g. product 0x0100 gives "0100".
    for (int shift = 12; shift >= 0; shift -= 4) pid += hex[(unit_.ProductId() >> shift) & 0xF];
    std::u16string instance;
    // Digits are inserted at the front, so they come out most significant first: instance 12 gives
    // "12", then "-12"; instance 0 gives no suffix.
    for (unsigned n = instance_; n != 0; n /= 10) instance.insert(instance.begin(), char16_t(u'0' + n % 10));
    if (instance_ != 0) instance.insert(instance.begin(), u'-');
    return u"\\\\?\\usb#vid_1079&pid_" + pid + u"#tessmark-emulated" + instance +
           u"#{31303033-5355-4750-4a50-42524f56494b}";
}

transport::WinUsbApi::Lookup UnitWinUsb::InterfacePath(uint32_t index, std::u16string& path) {
    // A single unit has only index 0, and a pulled unit enumerates nothing.
    if (index != 0 || !Attached()) return Lookup::NoDevice;
    path = DevicePath();
    return Lookup::Found;
}

OsHandle UnitWinUsb::CreateDeviceFile(const std::u16string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only one open at a time: a second CreateDeviceFile fails until CloseHandle.
    if (!attached_ || fileOpen_ || !SamePath(path, DevicePath())) return transport::kInvalidHandle;
    fileOpen_ = true;
    return file_;
}

void UnitWinUsb::CloseHandle(OsHandle file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file == file_) fileOpen_ = false;
}

bool UnitWinUsb::Initialize(OsHandle file, WinUsbInterfaceHandle& handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Initialize fails until Free, and a closed or foreign file is refused.
    if (!attached_ || file != file_ || !fileOpen_ || initialized_) return false;
    // On refusal initialized_ stays false; the device file stays open.
    if (!unit_.Open()) return false;  // a refusing unit
    initialized_ = true;
    // The count restarts each session, so the first descriptor read of every session succeeds even
    // for a unit that fails the check.
    descriptorReads_ = 0;
    timeouts_.clear();
    handle = handle_;
    return true;
}

void UnitWinUsb::Free(WinUsbInterfaceHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle != handle_ || !initialized_) return;
    initialized_ = false;
    // After a Pull the unit was already closed there, so it is not closed twice.
    if (attached_) unit_.Close();
}

void UnitWinUsb::Pull() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!attached_) return;
    attached_ = false;
    // initialized_ stays set; IsOurs still fails because attached_ is false, and a later Free
    // skips Close.
    if (initialized_) unit_.Close();
}

bool UnitWinUsb::Attached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attached_;
}

bool UnitWinUsb::IsOurs(WinUsbInterfaceHandle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // All three must hold, so every handle call fails after Pull or before Initialize.
    return attached_ && initialized_ && handle == handle_;
}

bool UnitWinUsb::GetDescriptor(WinUsbInterfaceHandle handle, uint8_t type, uint8_t index, uint16_t language,
                               uint8_t* buffer, uint32_t size, uint32_t& transferred) {
    transferred = 0;
    // Only the device descriptor (type 1), index 0, language 0 is served.
    if (!IsOurs(handle) || type != 1 || index != 0 || language != 0 || buffer == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first read of a session is always served; each later one needs the unit to answer
        // the check.
        if (descriptorReads_++ > 0 && !unit_.Answers()) return false;
    }
    const auto bytes = transport::MakeDeviceDescriptor(UnitEmulator::VendorId, unit_.ProductId()).ToBytes();
    // A short buffer gets a truncated copy, e.g. size 8 takes the first 8 bytes.
    transferred = uint32_t(std::min<std::size_t>(size, bytes.size()));
    std::memcpy(buffer, bytes.data(), transferred);
    return true;
}

bool UnitWinUsb::QueryInterfaceSettings(WinUsbInterfaceHandle handle, uint8_t alternate,
                                        transport::UsbInterfaceInfo& info) {
    if (!IsOurs(handle) || alternate != 0) return false;
    info = {0, 0, 2};
    return true;
}

bool UnitWinUsb::QueryPipe(WinUsbInterfaceHandle handle, uint8_t alternate, uint8_t pipeIndex,
                           transport::UsbPipeInfo& info) {
    if (!IsOurs(handle) || alternate != 0 || pipeIndex > 1) return false;
    // Index 0 is the unit-to-host pipe 0x81, index 1 the host-to-unit pipe 0x02.
    info = {UsbPipeType::Bulk, pipeIndex == 0 ? PipeToHost : PipeToUnit, 64, 0};
    return true;
}

bool UnitWinUsb::SetPipeTimeout(WinUsbInterfaceHandle handle, uint8_t pipeId, uint32_t milliseconds) {
    if (!IsOurs(handle) || (pipeId != PipeToHost && pipeId != PipeToUnit)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the two pipe ids are accepted; a later setting replaces an earlier one.
    timeouts_[pipeId] = milliseconds;
    return true;
}

uint32_t UnitWinUsb::PipeTimeout(uint8_t pipeId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timeouts_.find(pipeId);
    return it == timeouts_.end() ? 0 : it->second;
}

bool UnitWinUsb::ControlTransfer(WinUsbInterfaceHandle handle, const transport::UsbSetupPacket& setup,
                                 uint8_t* buffer, uint32_t size, uint32_t& transferred) {
    transferred = 0;
    if (!IsOurs(handle) || !IsUnitRequest(setup)) return false;
    // The smaller of the setup length and the buffer size is used, so the unit never reads or
    // writes past the buffer.
    const uint32_t length = std::min<uint32_t>(setup.Length, size);
    // A zero-length request may come with a null buffer.
    if (length > 0 && buffer == nullptr) return false;
    const bool ok =
        setup.RequestType == 0x41 ? unit_.ControlOut(buffer, length) : unit_.ControlIn(buffer, length);
    if (!ok) return false;  // the unit stalls the request
    // On success the whole length is reported as moved, whatever the unit put in it.
    transferred = length;
    return true;
}

bool UnitWinUsb::ReadPipe(WinUsbInterfaceHandle handle, uint8_t pipeId, uint8_t* buffer, uint32_t size,
                          uint32_t& transferred) {
    transferred = 0;
    if (!IsOurs(handle) || pipeId != PipeToHost || buffer == nullptr) return false;
    // One transfer is at most one of the host's 256-byte reads. With nothing to hand out within
    // the pipe's time-out the transfer fails, as WinUSB's does (ERROR_SEM_TIMEOUT); a pipe that
    // was given none still gives up after 5 s, so an emulated read never hangs.
    uint32_t wait = PipeTimeout(pipeId);
    // A pipe given no time-out waits 5000 ms.
    if (wait == 0) wait = 5000;
    uint32_t done = 0;
    if (!unit_.BulkIn(buffer, std::min<uint32_t>(size, unitlink::BlockSize), done, wait)) return false;
    // Nothing within the wait counts as a failed transfer; a zero-size read with nothing ready
    // succeeds with 0 bytes.
    if (done == 0 && size > 0) return false;
    transferred = done;
    return true;
}

bool UnitWinUsb::WritePipe(WinUsbInterfaceHandle handle, uint8_t pipeId, const uint8_t* buffer, uint32_t size,
                           uint32_t& transferred) {
    transferred = 0;
    // A null buffer is allowed only for a zero-length write, which the unit takes as the end of a
    // transfer.
    if (!IsOurs(handle) || pipeId != PipeToUnit || (buffer == nullptr && size > 0)) return false;
    if (!unit_.BulkOut(buffer, size)) return false;
    transferred = size;
    return true;
}

// --- several units ---

void UnitWinUsbSet::Add(UnitWinUsb& unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing checks for duplicates; the order of adding is the order of enumeration.
    units_.push_back(&unit);
}

UnitWinUsb* UnitWinUsbSet::ByFile(OsHandle file) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (UnitWinUsb* u : units_)
        if (u->OwnsFile(file)) return u;
    return nullptr;
}

UnitWinUsb* UnitWinUsbSet::ByHandle(WinUsbInterfaceHandle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (UnitWinUsb* u : units_)
        if (u->OwnsHandle(handle)) return u;
    return nullptr;
}

transport::WinUsbApi::Lookup UnitWinUsbSet::InterfacePath(uint32_t index, std::u16string& path) {
    // Survey runs only when enumeration starts from index 0, not once per index.
    if (index == 0) Survey();
    std::vector<UnitWinUsb*> units;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is copied so each unit is queried without holding the set's lock, and a unit's
        // lock is never taken under it.
        units = units_;
    }
    for (UnitWinUsb* u : units) {
        if (!u->Attached()) continue;
        // Only attached units are counted: with A pulled and B, C attached, index 1 gives C.
        if (index-- == 0) return u->InterfacePath(0, path);
    }
    return Lookup::NoDevice;
}

OsHandle UnitWinUsbSet::CreateDeviceFile(const std::u16string& path) {
    std::vector<UnitWinUsb*> units;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        units = units_;
    }
    for (UnitWinUsb* u : units)
        if (SamePath(path, u->DevicePath())) return u->CreateDeviceFile(path);
    return transport::kInvalidHandle;
}

void UnitWinUsbSet::CloseHandle(OsHandle file) {
    if (UnitWinUsb* u = ByFile(file)) u->CloseHandle(file);
}

bool UnitWinUsbSet::Initialize(OsHandle file, WinUsbInterfaceHandle& handle) {
    UnitWinUsb* u = ByFile(file);
    // An unknown file fails instead of being sent to any unit.
    return u && u->Initialize(file, handle);
}

void UnitWinUsbSet::Free(WinUsbInterfaceHandle handle) {
    if (UnitWinUsb* u = ByHandle(handle)) u->Free(handle);
}

bool UnitWinUsbSet::GetDescriptor(WinUsbInterfaceHandle handle, uint8_t type, uint8_t index,
                                  uint16_t language, uint8_t* buffer, uint32_t size, uint32_t& transferred) {
    // transferred is cleared here so a handle no unit owns reports 0 bytes.
    transferred = 0;
    UnitWinUsb* u = ByHandle(handle);
    return u && u->GetDescriptor(handle, type, index, language, buffer, size, transferred);
}

bool UnitWinUsbSet::QueryInterfaceSettings(WinUsbInterfaceHandle handle, uint8_t alternate,
                                           transport::UsbInterfaceInfo& info) {
    UnitWinUsb* u = ByHandle(handle);
    return u && u->QueryInterfaceSettings(handle, alternate, info);
}

bool UnitWinUsbSet::QueryPipe(WinUsbInterfaceHandle handle, uint8_t alternate, uint8_t pipeIndex,
                              transport::UsbPipeInfo& info) {
    UnitWinUsb* u = ByHandle(handle);
    return u && u->QueryPipe(handle, alternate, pipeIndex, info);
}

bool UnitWinUsbSet::SetPipeTimeout(WinUsbInterfaceHandle handle, uint8_t pipeId, uint32_t milliseconds) {
    UnitWinUsb* u = ByHandle(handle);
    return u && u->SetPipeTimeout(handle, pipeId, milliseconds);
}

bool UnitWinUsbSet::ControlTransfer(WinUsbInterfaceHandle handle, const transport::UsbSetupPacket& setup,
                                    uint8_t* buffer, uint32_t size, uint32_t& transferred) {
    transferred = 0;
    // A handle no unit owns fails the transfer without reaching any emulator.
    UnitWinUsb* u = ByHandle(handle);
    return u && u->ControlTransfer(handle, setup, buffer, size, transferred);
}

bool UnitWinUsbSet::ReadPipe(WinUsbInterfaceHandle handle, uint8_t pipeId, uint8_t* buffer, uint32_t size,
                             uint32_t& transferred) {
    transferred = 0;
    UnitWinUsb* u = ByHandle(handle);
    return u && u->ReadPipe(handle, pipeId, buffer, size, transferred);
}

bool UnitWinUsbSet::WritePipe(WinUsbInterfaceHandle handle, uint8_t pipeId, const uint8_t* buffer,
                              uint32_t size, uint32_t& transferred) {
    transferred = 0;
    UnitWinUsb* u = ByHandle(handle);
    return u && u->WritePipe(handle, pipeId, buffer, size, transferred);
}
