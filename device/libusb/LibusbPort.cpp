/*
 * Carries the unit link over libusb. Helpers name a device by its bus place, test it against the
 * unit's vendor and products, read its serial string and turn libusb errors into text. LibusbPort
 * keeps up to kMaxOpen open devices in slots_, indexed by DeviceHandle. OpenMask (re)starts the
 * context and claims interface 0 on the first matching device that fits the pin and the choice.
 * OpenPipe claims the pipe's interface and records its endpoint type, which Transfer uses to pick
 * interrupt or bulk. Commands travel as vendor control transfers through SendData and ReceiveData.
 * Close releases every claim, reattaches detached kernel drivers and empties the slot.
 */
#include "device/libusb/LibusbPort.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "device/libusb/UsbSelection.h"

namespace {
// The link's control data: vendor requests to the interface, request 0, value 0, index 0.
constexpr uint8_t kControlOut = 0x41;
// 0xC1 is device-to-host, vendor, interface; 0x41 above is the same host-to-device.
constexpr uint8_t kControlIn = 0xC1;

// The unit's identity, for listing.
constexpr uint16_t kVendor = 0x1079;
constexpr uint16_t kProducts[] = {0x0002, 0x0100};

// Maps an endpoint address into 0..31: the number in the low four bits, with IN endpoints moved up
// by 16. For example 0x81 -> 17 and 0x02 -> 2, so one bit each fits OpenedPipes.
size_t EndpointIndex(uint8_t endpoint) { return (endpoint & 0x0F) | ((endpoint & 0x80) ? 16u : 0u); }
}  // namespace

std::string UsbPlaceOf(libusb_device* device) {
    uint8_t ports[8];
    // The call returns a negative error when the chain is deeper than the buffer; the place then
    // carries the bus alone.
    int n = libusb_get_port_numbers(device, ports, int(sizeof ports));
    return PortPathText(libusb_get_bus_number(device), ports, n > 0 ? n : 0);
}

bool IsUsbUnit(const libusb_device_descriptor& d) {
    return d.idVendor == kVendor && (d.idProduct == kProducts[0] || d.idProduct == kProducts[1]);
}

std::string UsbSerialOf(libusb_device_handle* handle, const libusb_device_descriptor& d, uint32_t timeoutMs) {
    if (!d.iSerialNumber) return {};
    // libusb_get_string_descriptor_ascii has no time-out of its own argument; read it raw.
    unsigned char langs[4] = {};
    int n = libusb_control_transfer(handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                    uint16_t(LIBUSB_DT_STRING << 8), 0, langs, sizeof langs, timeoutMs);
    // String descriptor 0 lists the language IDs: bytes 0-1 are length and type, and the first
    // language sits little-endian at bytes 2-3.
    if (n < 4) return {};
    const uint16_t lang = uint16_t(langs[2] | (langs[3] << 8));
    unsigned char raw[256] = {};
    n = libusb_control_transfer(handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                uint16_t((LIBUSB_DT_STRING << 8) | d.iSerialNumber), lang, raw, sizeof raw,
                                timeoutMs);
    if (n < 2 || raw[1] != LIBUSB_DT_STRING) return {};
    // raw[0] is the descriptor's own length; taking the smaller of it and the bytes received keeps
    // the walk inside what arrived.
    const int length = raw[0] < n ? raw[0] : n;
    std::string text;
    // UTF-16LE code units start at byte 2, and an odd last byte is dropped. For example a length
    // of 10 gives 4 characters, each outside printable ASCII turned into '?'.
    for (int i = 2; i + 1 < length; i += 2) {
        const uint16_t c = uint16_t(raw[i] | (raw[i + 1] << 8));
        text += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    return text;
}

std::string LibusbErrorText(int error) {
    switch (error) {
        case LIBUSB_ERROR_ACCESS:
            return "permission denied";
        case LIBUSB_ERROR_BUSY:
            return "the unit's interface is in use by another program";
        case LIBUSB_ERROR_NO_DEVICE:
            return "the unit is no longer attached";
        case LIBUSB_ERROR_TIMEOUT:
            return "the unit did not answer in time";
        case LIBUSB_ERROR_PIPE:
            return "the unit refused the transfer (endpoint stalled)";
        case LIBUSB_ERROR_OVERFLOW:
            return "the unit sent more than was asked";
        default:
            // Any other code takes libusb's own text.
            return libusb_strerror(error);
    }
}

LibusbPort::LibusbPort() = default;

LibusbPort::~LibusbPort() {
    // Close ignores empty slots, so each slot can be passed.
    for (DeviceHandle i = 0; i < kMaxOpen; ++i) Close(i);
    if (context_) libusb_exit(context_);
}

bool LibusbPort::Start(bool fresh) {
    // libusb keeps a context's device list up to date only through hotplug events, which a
    // system without udevd never sends: with no device open, a look at the bus starts over
    // with a new context, so a unit plugged in since the last look is seen (and a pulled one
    // is not).
    if (fresh && started_ && context_) {
        // Open handles belong to the context, so the context is restarted only when no slot holds
        // one.
        bool anyOpen = false;
        for (const Slot& s : slots_) anyOpen = anyOpen || s.Handle != nullptr;
        if (!anyOpen) {
            libusb_exit(context_);
            context_ = nullptr;
            started_ = false;
        }
    }
    if (!started_) {
        // started_ is set before libusb_init, so a failed start is not tried again on each call;
        // its code stays in startError_ for StartProblem.
        started_ = true;
        startError_ = libusb_init(&context_);
        if (startError_ != 0) context_ = nullptr;
    }
    return context_ != nullptr;
}

std::string LibusbPort::StartProblem() {
    if (Start()) return {};
    return std::string("libusb could not start (") + libusb_strerror(startError_) +
           "): this system offers no USB device access";
}

LibusbPort::Slot* LibusbPort::Open(DeviceHandle device) {
    // A handle is usable only when it is in range and its slot holds a libusb handle; otherwise
    // the result is null.
    if (device < 0 || device >= kMaxOpen || !slots_[size_t(device)].Handle) return nullptr;
    return &slots_[size_t(device)];
}

bool LibusbPort::ChoiceFits(libusb_device* device, libusb_device_handle* handle) const {
    // An empty choice takes any device, and a port path is compared by place without opening
    // anything. Any other choice is a serial number, which needs an open handle, so a null handle
    // never fits.
    if (choice_.empty()) return true;
    if (LooksLikePortPath(choice_)) return UsbPlaceOf(device) == choice_;
    libusb_device_descriptor d;
    if (!handle || libusb_get_device_descriptor(device, &d) != 0) return false;
    return UsbSerialOf(handle, d, transferMs_) == choice_;
}

bool LibusbPort::Claim(Slot& s, uint8_t interfaceNumber) {
    // Claimed and Detached are 32-bit masks, so interfaces 32 and above are refused; an interface
    // already claimed costs no libusb call.
    if (interfaceNumber >= 32) return false;
    const uint32_t bit = 1u << interfaceNumber;
    if (s.Claimed & bit) return true;
    // A kernel driver bound to the interface would keep it from us.
    if (libusb_kernel_driver_active(s.Handle, interfaceNumber) == 1 &&
        libusb_detach_kernel_driver(s.Handle, interfaceNumber) == 0) {
        s.Detached |= bit;
    }
    int r = libusb_claim_interface(s.Handle, interfaceNumber);
    if (r != 0) {
        lastError_ = r;
        // After a failed claim, a driver detached just now is attached again, so the interface is
        // left as it was found.
        if (s.Detached & bit) libusb_attach_kernel_driver(s.Handle, interfaceNumber);
        s.Detached &= ~bit;
        return false;
    }
    s.Claimed |= bit;
    return true;
}

int LibusbPort::OpenMask(uint32_t mask, uint32_t deviceClass, uint32_t deviceSubClass, uint32_t vendorId,
                         uint32_t productId, uint32_t release, DeviceHandle& device) {
    device = kNoDevice;
    if (!Start(true)) return PortNotFound;
    DeviceHandle free = kNoDevice;
    // The first free slot is taken; with all kMaxOpen in use the bus is not even listed.
    for (DeviceHandle i = 0; i < kMaxOpen && free == kNoDevice; ++i)
        if (!slots_[size_t(i)].Handle) free = i;
    if (free == kNoDevice) return PortNotFound;

    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) return PortNotFound;
    DeviceHandle result = kNoDevice;
    for (ssize_t i = 0; i < count && result == kNoDevice; ++i) {
        libusb_device* candidate = list[i];
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(candidate, &d) != 0) continue;
        if (!MatchesSelection(d, mask, deviceClass, deviceSubClass, vendorId, productId, release)) continue;
        // A device this process holds already is skipped, as the interface could not be claimed twice.
        bool held = false;
        for (const Slot& s : slots_) held = held || s.Device == candidate;
        if (held) continue;
        // A zero pin lets any address through; otherwise only the address recorded at listing time
        // matches.
        if (pinned_ && libusb_get_device_address(candidate) != pinned_) continue;
        // A place choice is checked before libusb_open, so devices elsewhere are never opened; a
        // serial choice can only be checked once the handle is open.
        if (!choice_.empty() && LooksLikePortPath(choice_) && !ChoiceFits(candidate, nullptr)) continue;
        libusb_device_handle* handle = nullptr;
        if (int r = libusb_open(candidate, &handle); r != 0) {
            lastError_ = r;
            continue;
        }
        if (!ChoiceFits(candidate, handle)) {
            libusb_close(handle);
            continue;
        }
        Slot& s = slots_[size_t(free)];
        s = Slot{};
        s.Handle = handle;
        // The slot takes its own reference, which outlives the unref that
        // libusb_free_device_list(list, 1) applies to the list entries.
        s.Device = libusb_ref_device(candidate);
        // When interface 0 cannot be claimed, the slot is emptied and the loop goes on to the next
        // candidate, with lastError_ holding the claim's error.
        if (!Claim(s, 0)) {
            libusb_close(handle);
            libusb_unref_device(s.Device);
            s = Slot{};
            continue;
        }
        // lastError_ is cleared only when a device is actually taken.
        lastError_ = 0;
        result = free;
    }
    libusb_free_device_list(list, 1);
    device = result;
    return result == kNoDevice ? PortNotFound : PortOk;
}

void LibusbPort::Close(DeviceHandle device) {
    Slot* s = Open(device);
    if (!s) return;
    // Every bit set by Claim is undone: the interface is released and a driver it detached is
    // attached again.
    for (uint8_t i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if (s->Claimed & bit) libusb_release_interface(s->Handle, i);
        if (s->Detached & bit) libusb_attach_kernel_driver(s->Handle, i);
    }
    libusb_close(s->Handle);
    libusb_unref_device(s->Device);
    *s = Slot{};
}

int LibusbPort::OpenPipe(DeviceHandle device, uint32_t interfaceNumber, uint32_t pipeNumber,
                         PipeHandle& pipe) {
    pipe = kNoPipe;
    Slot* s = Open(device);
    if (!s) return PortNotOpen;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(s->Device, &config) != 0) return PortNoPipe;
    // A negative endpoint means the pipe was not found; the descriptor is still freed before
    // returning.
    const int endpoint = PipeEndpoint(*config, uint8_t(interfaceNumber), uint8_t(pipeNumber));
    uint8_t type = 0;
    if (endpoint >= 0) {
        // The walk found it among alternate setting 0's bulk and interrupt endpoints.
        for (int i = 0; i < config->bNumInterfaces; ++i)
            for (int a = 0; a < config->interface[i].num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = config->interface[i].altsetting[a];
                if (alt.bInterfaceNumber != uint8_t(interfaceNumber) || alt.bAlternateSetting != 0) continue;
                for (int e = 0; e < alt.bNumEndpoints; ++e)
                    if (alt.endpoint[e].bEndpointAddress == endpoint)
                        type = alt.endpoint[e].bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            }
    }
    libusb_free_config_descriptor(config);
    if (endpoint < 0 || !Claim(*s, uint8_t(interfaceNumber))) return PortNoPipe;
    // If the walk found no matching endpoint the type stays 0, and Transfer then uses a bulk
    // transfer for anything not interrupt.
    s->EndpointType[EndpointIndex(uint8_t(endpoint))] = type;
    s->OpenedPipes |= 1u << EndpointIndex(uint8_t(endpoint));
    // The pipe handle is the endpoint address itself, for example 0x81, which Transfer reads back.
    pipe = PipeHandle(endpoint);
    return PortOk;
}

int LibusbPort::Check(DeviceHandle device) {
    Slot* s = Open(device);
    if (!s) return PortNotOpen;
    // A real request to the device: a cached descriptor would not notice a unit gone silent.
    unsigned char descriptor[LIBUSB_DT_DEVICE_SIZE];
    int r = libusb_control_transfer(s->Handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                    uint16_t(LIBUSB_DT_DEVICE << 8), 0, descriptor, sizeof descriptor,
                                    transferMs_);
    // Success needs a full device descriptor whose type byte is LIBUSB_DT_DEVICE; a short reply is
    // PortNoAnswer without touching lastError_.
    if (r == int(sizeof descriptor) && descriptor[1] == LIBUSB_DT_DEVICE) return PortOk;
    if (r < 0) lastError_ = r;
    return PortNoAnswer;
}

int LibusbPort::SendData(DeviceHandle device, uint32_t length, const uint8_t* buffer) {
    Slot* s = Open(device);
    if (!s) return PortNotOpen;
    // A control transfer's length field is 16 bits, so anything longer is refused.
    if (length > 0xFFFF) return PortFailed;
    int r = libusb_control_transfer(s->Handle, kControlOut, 0, 0, 0, const_cast<uint8_t*>(buffer),
                                    uint16_t(length), transferMs_);
    if (r < 0) lastError_ = r;
    // A command counts as sent only when all of it went.
    return r == int(length) ? PortOk : PortFailed;
}

int LibusbPort::ReceiveData(DeviceHandle device, uint32_t length, uint8_t* buffer) {
    Slot* s = Open(device);
    if (!s) return PortNotOpen;
    if (length > 0xFFFF) return PortFailed;
    // A shorter answer is the text it carries: what did not arrive reads as zero bytes.
    std::memset(buffer, 0, length);
    // A short reply still returns PortOk; the bytes it did not fill stay zero from the memset.
    int r = libusb_control_transfer(s->Handle, kControlIn, 0, 0, 0, buffer, uint16_t(length), transferMs_);
    if (r < 0) {
        lastError_ = r;
        return PortFailed;
    }
    return PortOk;
}

int LibusbPort::Transfer(DeviceHandle device, PipeHandle pipe, uint8_t direction, uint8_t* data,
                         uint32_t count, uint32_t& done) {
    done = 0;
    // Pipe handles are endpoint addresses, so only 0..255 can be valid.
    if (pipe < 0 || pipe > 0xFF) return PortNotOpen;
    Slot* s = Open(device);
    const uint8_t endpoint = uint8_t(pipe);
    // The pipe must have been opened on this slot, and its direction bit must match the call, so
    // reading from 0x02 gives PortNotOpen.
    if (!s || !(s->OpenedPipes & (1u << EndpointIndex(endpoint))) ||
        (endpoint & LIBUSB_ENDPOINT_DIR_MASK) != direction)
        return PortNotOpen;
    // libusb takes the length as an int.
    if (count > 0x7FFFFFFF) return PortFailed;
    int moved = 0;
    int r;
    if (s->EndpointType[EndpointIndex(endpoint)] == LIBUSB_TRANSFER_TYPE_INTERRUPT)
        r = libusb_interrupt_transfer(s->Handle, endpoint, data, int(count), &moved, transferMs_);
    else
        r = libusb_bulk_transfer(s->Handle, endpoint, data, int(count), &moved, transferMs_);
    // done reports the bytes moved even when the transfer fails, for example after a timeout part
    // way through.
    done = moved > 0 ? uint32_t(moved) : 0;
    if (r != 0) lastError_ = r;
    return r == 0 ? PortOk : PortFailed;
}

int LibusbPort::WritePipe(DeviceHandle device, PipeHandle pipe, const uint8_t* data, uint32_t count,
                          uint32_t& done) {
    return Transfer(device, pipe, LIBUSB_ENDPOINT_OUT, const_cast<uint8_t*>(data), count, done);
}

int LibusbPort::ReadPipe(DeviceHandle device, PipeHandle pipe, uint8_t* buffer, uint32_t count,
                         uint32_t& done) {
    return Transfer(device, pipe, LIBUSB_ENDPOINT_IN, buffer, count, done);
}

// Pipes belong to their slot here; closing the slot ends them.
void LibusbPort::ClosePipe(DeviceHandle, PipeHandle) {}

// Unlike LibusbBay's Scan, this opens every unit and reads its serial number on each call, with no
// cache.
std::vector<UsbUnitEntry> LibusbPort::ListUnits() {
    std::vector<UsbUnitEntry> units;
    if (!Start(true)) return units;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) return units;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != 0 || !IsUsbUnit(d)) continue;
        UsbUnitEntry e;
        e.Bus = libusb_get_bus_number(list[i]);
        e.Address = libusb_get_device_address(list[i]);
        e.Place = UsbPlaceOf(list[i]);
        e.ProductId = d.idProduct;
        libusb_device_handle* handle = nullptr;
        e.OpenError = libusb_open(list[i], &handle);
        if (e.OpenError == 0) {
            e.Serial = UsbSerialOf(handle, d, transferMs_);
            libusb_close(handle);
        }
        units.push_back(e);
    }
    libusb_free_device_list(list, 1);
    // Listed by place, so the same units always read the same.
    std::stable_sort(units.begin(), units.end(), [](const UsbUnitEntry& a, const UsbUnitEntry& b) {
        // Ordered by bus, then the shorter place, then text: for example "1-2" comes before
        // "1-10", and "1-10" before "1-2.1".
        return a.Bus != b.Bus                     ? a.Bus < b.Bus
               : a.Place.size() != b.Place.size() ? a.Place.size() < b.Place.size()
                                                  : a.Place < b.Place;
    });
    return units;
}
