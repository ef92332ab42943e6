// The unit emulator as WinUSB sees it: one device of the unit's interface class with two bulk
// pipes on interface 0 (0x81 unit to host, 0x02 host to unit) and the unit's text protocol on
// vendor requests to the interface. Behind FenlinkCore it lets the production Fenlink code (in
// tests, and in the emulated Fenlink.dll) talk to the unit.
//
// A session of the unit runs from WinUsb_Initialize to WinUsb_Free, so the unit's fault counters
// count per link. A refusing unit fails the initialisation; a unit that does not answer the
// check still answers the open's descriptor read and fails every later one.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/emulator/UnitEmulator.h"
#include "transport/winusb/WinUsbApi.h"

class UnitWinUsb : public transport::WinUsbApi {
  public:
    // Units of one emulated WinUSB are told apart by their instance number: it goes into the
    // interface path and the stand-in handles (instance 0 keeps the single unit's own).
    explicit UnitWinUsb(UnitEmulator& unit, unsigned instance = 0);

    static constexpr uint8_t PipeToHost = 0x81;  // interface 0, pipe 0
    static constexpr uint8_t PipeToUnit = 0x02;  // interface 0, pipe 1

    // The unit's interface path (it names the product ID the unit reports).
    std::u16string DevicePath() const;

    Lookup InterfacePath(uint32_t index, std::u16string& path) override;
    transport::OsHandle CreateDeviceFile(const std::u16string& path) override;
    void CloseHandle(transport::OsHandle file) override;
    bool Initialize(transport::OsHandle file, transport::WinUsbInterfaceHandle& handle) override;
    void Free(transport::WinUsbInterfaceHandle handle) override;
    bool GetDescriptor(transport::WinUsbInterfaceHandle handle, uint8_t type, uint8_t index,
                       uint16_t language, uint8_t* buffer, uint32_t size, uint32_t& transferred) override;
    bool QueryInterfaceSettings(transport::WinUsbInterfaceHandle handle, uint8_t alternate,
                                transport::UsbInterfaceInfo& info) override;
    bool QueryPipe(transport::WinUsbInterfaceHandle handle, uint8_t alternate, uint8_t pipeIndex,
                   transport::UsbPipeInfo& info) override;
    bool SetPipeTimeout(transport::WinUsbInterfaceHandle handle, uint8_t pipeId,
                        uint32_t milliseconds) override;
    bool ControlTransfer(transport::WinUsbInterfaceHandle handle, const transport::UsbSetupPacket& setup,
                         uint8_t* buffer, uint32_t size, uint32_t& transferred) override;
    bool ReadPipe(transport::WinUsbInterfaceHandle handle, uint8_t pipeId, uint8_t* buffer, uint32_t size,
                  uint32_t& transferred) override;
    bool WritePipe(transport::WinUsbInterfaceHandle handle, uint8_t pipeId, const uint8_t* buffer,
                   uint32_t size, uint32_t& transferred) override;

    // The transfer time-out a pipe was given (0: none set), for tests.
    uint32_t PipeTimeout(uint8_t pipeId) const;

    // Pulls the unit out: it is no longer enumerated, and every call on its handles fails (a
    // session in progress ends, as the unit loses power).
    void Pull();
    bool Attached() const;
    // Whether a handle is this unit's (whatever its state), for a set of units routing calls.
    bool OwnsFile(transport::OsHandle file) const { return file == file_; }
    bool OwnsHandle(transport::WinUsbInterfaceHandle handle) const { return handle == handle_; }

  private:
    bool IsOurs(transport::WinUsbInterfaceHandle handle) const;

    UnitEmulator& unit_;
    transport::OsHandle file_;
    transport::WinUsbInterfaceHandle handle_;
    unsigned instance_;
    bool attached_ = true;
    mutable std::mutex mutex_;
    bool fileOpen_ = false;
    bool initialized_ = false;
    uint32_t descriptorReads_ = 0;
    std::map<uint8_t, uint32_t> timeouts_;
};

// Several emulated units on one WinUSB: enumerated in the order they were added, less those
// pulled out; each call goes to the unit whose path or handle it names. Units must outlive the
// set. Add and the calls may come from different threads.
class UnitWinUsbSet : public transport::WinUsbApi {
  public:
    void Add(UnitWinUsb& unit);

    Lookup InterfacePath(uint32_t index, std::u16string& path) override;
    transport::OsHandle CreateDeviceFile(const std::u16string& path) override;
    void CloseHandle(transport::OsHandle file) override;
    bool Initialize(transport::OsHandle file, transport::WinUsbInterfaceHandle& handle) override;
    void Free(transport::WinUsbInterfaceHandle handle) override;
    bool GetDescriptor(transport::WinUsbInterfaceHandle handle, uint8_t type, uint8_t index,
                       uint16_t language, uint8_t* buffer, uint32_t size, uint32_t& transferred) override;
    bool QueryInterfaceSettings(transport::WinUsbInterfaceHandle handle, uint8_t alternate,
                                transport::UsbInterfaceInfo& info) override;
    bool QueryPipe(transport::WinUsbInterfaceHandle handle, uint8_t alternate, uint8_t pipeIndex,
                   transport::UsbPipeInfo& info) override;
    bool SetPipeTimeout(transport::WinUsbInterfaceHandle handle, uint8_t pipeId,
                        uint32_t milliseconds) override;
    bool ControlTransfer(transport::WinUsbInterfaceHandle handle, const transport::UsbSetupPacket& setup,
                         uint8_t* buffer, uint32_t size, uint32_t& transferred) override;
    bool ReadPipe(transport::WinUsbInterfaceHandle handle, uint8_t pipeId, uint8_t* buffer, uint32_t size,
                  uint32_t& transferred) override;
    bool WritePipe(transport::WinUsbInterfaceHandle handle, uint8_t pipeId, const uint8_t* buffer,
                   uint32_t size, uint32_t& transferred) override;

  protected:
    // Called before each enumeration from its first index: a set that follows the bench adds
    // and pulls units here.
    virtual void Survey() {}

  private:
    UnitWinUsb* ByFile(transport::OsHandle file) const;
    UnitWinUsb* ByHandle(transport::WinUsbInterfaceHandle handle) const;

    mutable std::mutex mutex_;
    std::vector<UnitWinUsb*> units_;
};
