// The transport as the link sees it: open a device by selection mask, check it, open the pipes of
// an interface, control data out and in, bulk data out and in on a pipe, close. Dorlink's slot
// and pipe handles, Fenlink's handle and endpoint numbers and libusb's device and endpoint all
// fit in the two integer handles.
//
// Every operation that can fail returns one int status, as libusb's backends do: PortOk (0) when
// it did what was asked, else a negative PortStatus saying what stood in the way. Handles come
// back through out-parameters. The two releases (Close, ClosePipe) cannot fail and return nothing.
#pragma once
#include <cstdint>

// One open device, as the transport names it; kNoDevice when none is open.
using DeviceHandle = std::intptr_t;
constexpr DeviceHandle kNoDevice = -1;
// One pipe of an open device, as the transport names it; kNoPipe when none is open.
using PipeHandle = std::intptr_t;
constexpr PipeHandle kNoPipe = -1;

enum PortStatus : int {
    PortOk = 0,
    PortNotFound = -1,  // OpenMask: no device matches, or the one that matches cannot be opened
    PortNotOpen = -2,   // the device, or the pipe on it, is not open
    PortNoAnswer = -3,  // Check: the device is open but does not answer
    PortNoPipe = -4,    // OpenPipe: the interface has no such pipe, or it cannot be opened
    PortFailed = -5,    // a transfer failed: refused, stalled, timed out, incomplete, or the device gone
};

class UnitPort {
  public:
    virtual ~UnitPort() = default;

    // Opens the first device whose descriptor matches every field the mask selects (bit 0
    // class, 1 subclass, 2 vendor, 3 product, 4 release) into device. PortOk, or PortNotFound
    // when none matches or the match cannot be opened (device is then kNoDevice).
    virtual int OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                         uint32_t productId, uint32_t release, DeviceHandle& device) = 0;
    // Closes the device; a handle that is not open is ignored. Pipes are closed on their own.
    virtual void Close(DeviceHandle device) = 0;
    // Opens pipe pipeNumber of interface interfaceNumber into pipe. PortOk; PortNotOpen when the
    // device is not open, PortNoPipe when the pipe does not exist or cannot be opened (pipe is
    // then kNoPipe; a port that cannot tell the two apart says PortNoPipe).
    virtual int OpenPipe(DeviceHandle device, uint32_t interfaceNumber, uint32_t pipeNumber,
                         PipeHandle& pipe) = 0;
    // PortOk when the device is open and answering, PortNotOpen when it is not open,
    // PortNoAnswer when it is open but does not answer.
    virtual int Check(DeviceHandle device) = 0;
    // One control transfer out (length bytes of buffer) or in (up to length bytes into buffer).
    // PortOk; PortNotOpen when the device is not open, PortFailed when the transfer failed (a
    // port that cannot tell the two apart says PortFailed).
    virtual int SendData(DeviceHandle device, uint32_t length, const uint8_t* buffer) = 0;
    virtual int ReceiveData(DeviceHandle device, uint32_t length, uint8_t* buffer) = 0;

    // One synchronous bulk write or read on a pipe of the device; done receives the bytes moved
    // (after a failure it tells nothing to rely on). PortOk; PortNotOpen when the device or the
    // pipe is not open, PortFailed when the transfer failed.
    virtual int WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                          uint32_t& done) = 0;
    virtual int ReadPipe(DeviceHandle device, PipeHandle pipe, uint8_t* buffer, uint32_t count,
                         uint32_t& done) = 0;
    // Releases the pipe handle; it may outlive the device's Close.
    virtual void ClosePipe(DeviceHandle device, PipeHandle pipe) = 0;
};
