/*
 * Builds a umockdev test bed of emulated USB units and answers the usbdevfs ioctls that libusb
 * sends to their device nodes. UsbTestbed::Add creates a UsbUnitDevice, attaches its ioctl handler
 * to the node path, then adds the text record from Record() so the bed publishes the device;
 * Remove marks it gone and takes it off the bed. Each UsbUnitDevice keeps submitted URBs in
 * pending_ until they can be answered and in finished_ until a reap hands them back. Control
 * transfers are served from built-in descriptors and the emulator's link requests, and bulk
 * transfers from UnitEmulator, all under one per-device mutex.
 */
#include "tests/usb/UsbTestbed.h"

#include <errno.h>
#include <linux/ioctl.h>
// <linux/ioctl.h> first: the usbdevfs header needs it in C++.
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/TempFolder.h"

namespace {
// Both endpoint addresses also appear in ConfigDescriptor, and HandleIoctl rejects bulk URBs to
// any other endpoint, so they must change together.
constexpr uint8_t kEndpointIn = 0x81;   // pipe 0: unit to host
constexpr uint8_t kEndpointOut = 0x02;  // pipe 1: host to unit

// Two upper-case hex digits per byte with no separators, e.g. {0x12, 0x01} gives "1201"; buf holds
// the two digits and the terminator.
std::string HexUpper(const std::vector<uint8_t>& bytes) {
    std::string text;
    char buf[3];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        text += buf;
    }
    return text;
}

// Signal callback for handle-ioctl; self is the UsbUnitDevice given to g_signal_connect_after in
// its constructor.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<UsbUnitDevice*>(self)->HandleIoctl(client) ? TRUE : FALSE;
}

// Views resolved ioctl data as the program's usbdevfs_urb; the data must have been resolved with
// at least sizeof(usbdevfs_urb) bytes, as SUBMITURB does.
usbdevfs_urb* UrbOf(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }
}  // namespace

// --- the bed ---

UsbTestbed::UsbTestbed() {
    bed_ = umockdev_testbed_new();
    if (!bed_) throw std::runtime_error("umockdev_testbed_new failed");
    // The returned string belongs to the caller, so it is copied into root_ and then freed.
    gchar* root = umockdev_testbed_get_root_dir(bed_);
    root_ = root;
    g_free(root);
}

UsbTestbed::~UsbTestbed() {
    // The handlers go with the bed; the devices' URBs with the devices.
    g_clear_object(&bed_);
    units_.clear();
}

UsbUnitDevice& UsbTestbed::Add(const UsbUnitSetup& setup, const std::string& unitFolder) {
    // Addresses start at 2 and follow the count of units ever added, since Remove keeps the object
    // in units_; the third unit added gets 4, node /dev/bus/usb/001/004.
    const uint8_t address = uint8_t(units_.size() + 2);
    // unique_ptr keeps each device at a fixed place in memory, so the this pointer given to the
    // signal handler and the returned reference stay valid as units_ grows.
    units_.push_back(std::make_unique<UsbUnitDevice>(setup, unitFolder, address));
    UsbUnitDevice& unit = *units_.back();
    // The handler is attached before the device exists, so its first open already reaches it.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(bed_, unit.NodePath().c_str(), unit.Handler(), &error)) {
        // error may still be null on failure, hence the fallback text; it is cleared before the
        // throw so it is not leaked.
        std::string what = error ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(what);
    }
    // Adding the record creates the sysfs entry and the device node, whose contents are the
    // descriptor bytes given in hex.
    if (!umockdev_testbed_add_from_string(bed_, unit.Record().c_str(), &error)) {
        std::string what = error ? error->message : "add_from_string failed";
        g_clear_error(&error);
        throw std::runtime_error(what);
    }
    // Applied after add_from_string, which is what creates the node file under the bed's root.
    if (setup.Usb.NoAccess) chmod((root_ + unit.NodePath()).c_str(), 0600);
    return unit;
}

void UsbTestbed::Remove(UsbUnitDevice& unit, bool tell) {
    // Marking gone first makes later ioctls on an open node fail with ENODEV, except reap and
    // discard, which still let the program collect URBs that were in flight.
    unit.SetGone();
    // Told first, as the kernel does; a bed without the preload library in this process cannot
    // send the event, and readers that enumerate do not need it.
    if (tell) umockdev_testbed_uevent(bed_, unit.SysfsPath().c_str(), "remove");
    // The UsbUnitDevice stays in units_, so its counters remain readable and Add never gives its
    // address to another unit.
    umockdev_testbed_remove_device(bed_, unit.SysfsPath().c_str());
}

std::vector<std::string> UsbTestbed::ChildEnvironment() const {
    return {"LD_PRELOAD=libumockdev-preload.so.0", "UMOCKDEV_DIR=" + root_};
}

std::vector<std::string> UsbTestbed::UnknownRequests() const {
    std::vector<std::string> all;
    // Each entry is prefixed with the node path so a failing test shows which device saw the
    // request, e.g. "/dev/bus/usb/001/002: control request 64/1".
    for (const auto& u : units_)
        for (const auto& r : u->UnknownRequests()) all.push_back(u->NodePath() + ": " + r);
    return all;
}

// --- one unit ---

UsbUnitDevice::UsbUnitDevice(const UsbUnitSetup& setup, const std::string& folder, uint8_t address)
    : setup_(setup), unit_(folder, setup.Unit), address_(address) {
    // The emulator's faults get the same product id that the descriptors and the record carry.
    unit_.Faults().ProductId = setup.ProductId;
    handler_ = umockdev_ioctl_base_new();
    // Connected after the default handler; this must outlive handler_, which the destructor drops
    // last.
    g_signal_connect_after(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
}

UsbUnitDevice::~UsbUnitDevice() {
    // Locking keeps an ioctl still running on another thread off the queues while their resolved
    // data is released.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& u : pending_) Release(u);
    for (auto& u : finished_) Release(u);
    g_clear_object(&handler_);
}

std::string UsbUnitDevice::NodePath() const {
    char buf[40];
    // The bus is fixed at 001 and the address padded to three digits: address 2 gives
    // "/dev/bus/usb/001/002", matching the N: and DEVNAME lines of Record().
    std::snprintf(buf, sizeof buf, "/dev/bus/usb/001/%03u", unsigned(address_));
    return buf;
}

// Must equal the P: line of Record() with /sys in front, because Remove finds the device on the
// bed by this path.
std::string UsbUnitDevice::SysfsPath() const { return "/sys/devices/usb1/1-" + std::to_string(setup_.Port); }

bool UsbUnitDevice::Gone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

void UsbUnitDevice::SetGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
}

// The product id is stored low byte first; the serial string index is 3 only when a serial is set,
// the one index ServeControl answers for it.
std::vector<uint8_t> UsbUnitDevice::DeviceDescriptor() const {
    return {18,
            1,
            0x00,
            0x02,
            0x00,
            0x00,
            0x00,
            64,
            0x79,
            0x10,
            uint8_t(setup_.ProductId & 0xFF),
            uint8_t(setup_.ProductId >> 8),
            0x00,
            0x01,
            1,
            2,
            uint8_t(setup_.Serial.empty() ? 0 : 3),
            1};
}

// One configuration, interface 0 of vendor class with a bulk IN and a bulk OUT endpoint.
std::vector<uint8_t> UsbUnitDevice::ConfigDescriptor() const {
    // The total length 32 is the 9-byte configuration plus the 9-byte interface plus two 7-byte
    // endpoint entries.
    return {9, 2,    32,
            0, 1,    1,
            0, 0x80, 50,  // configuration
            9, 4,    0,
            0, 2,    0xFF,
            0, 0,    0,  // interface 0
            7, 5,    kEndpointIn,
            2, 64,   0,
            0,  // bulk IN
            7, 5,    kEndpointOut,
            2, 64,   0,
            0};  // bulk OUT
}

// 18 device bytes followed by the 32 configuration bytes, 50 in all, used as both the node
// contents and the descriptors attribute.
std::vector<uint8_t> UsbUnitDevice::Descriptors() const {
    std::vector<uint8_t> all = DeviceDescriptor();
    std::vector<uint8_t> config = ConfigDescriptor();
    all.insert(all.end(), config.begin(), config.end());
    return all;
}

// P is the sysfs path, N the device node with its contents in hex, E the properties, A the text
// attributes and H a binary attribute in hex.
std::string UsbUnitDevice::Record() const {
    char dev[8], product[8];
    std::snprintf(dev, sizeof dev, "%03u", unsigned(address_));
    // Lower-case, four digits: product 0x0002 gives "0002".
    std::snprintf(product, sizeof product, "%04x", unsigned(setup_.ProductId));
    const std::string hex = HexUpper(Descriptors());
    const std::string port = std::to_string(setup_.Port);
    std::string r;
    r += "P: /devices/usb1/1-" + port + "\n";
    r += "N: bus/usb/001/" + std::string(dev) + "=" + hex + "\n";
    r += "E: SUBSYSTEM=usb\n";
    r += "E: DEVNAME=/dev/bus/usb/001/" + std::string(dev) + "\n";
    r += "E: DEVTYPE=usb_device\n";
    r += "E: DRIVER=usb\n";
    r += "E: BUSNUM=001\n";
    r += "E: DEVNUM=" + std::string(dev) + "\n";
    // The doubled backslash writes the escape \n into the record, so the attribute value ends in a
    // newline.
    r += "A: busnum=1\\n\n";
    r += "A: devnum=" + std::to_string(address_) + "\\n\n";
    r += "A: speed=12\\n\n";
    r += "A: bConfigurationValue=1\\n\n";
    r += "A: idVendor=1079\\n\n";
    r += "A: idProduct=" + std::string(product) + "\\n\n";
    r += "H: descriptors=" + hex + "\n";
    return r;
}

uint32_t UsbUnitDevice::VendorRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return vendorRequests_;
}
uint32_t UsbUnitDevice::BulkTransfers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bulkTransfers_;
}
uint32_t UsbUnitDevice::Discards() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return discards_;
}
std::vector<std::string> UsbUnitDevice::UnknownRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unknown_;
}

// Drops the references taken when resolving; nulling the pointers makes a repeated Release on the
// same object do nothing.
void UsbUnitDevice::Release(Urb& urb) {
    if (urb.Buffer) umockdev_ioctl_data_unref(urb.Buffer);
    if (urb.Data) umockdev_ioctl_data_unref(urb.Data);
    urb.Buffer = urb.Data = nullptr;
}

// Writes the status and length into the program's URB through the resolved data and queues a copy
// that now owns the references, so the caller must not Release its own urb afterwards.
void UsbUnitDevice::Finish(Urb& urb, int status, int actual) {
    usbdevfs_urb* u = UrbOf(urb.Data);
    u->status = status;
    u->actual_length = actual;
    finished_.push_back(urb);
}

// The buffer starts with the 8-byte setup packet, fields little-endian, and the data stage follows
// it; room is the smaller of wLength and the bytes after the setup, so wLength 64 in a 40-byte
// buffer gives 32.
void UsbUnitDevice::ServeControl(Urb& urb) {
    uint8_t* buf = urb.Buffer->data;
    const int length = urb.Buffer->data_len;
    // Too short to hold a setup packet, so there is nothing to decode.
    if (length < 8) return Finish(urb, -EINVAL, 0);
    const uint8_t type = buf[0], request = buf[1];
    const uint16_t value = uint16_t(buf[2] | (buf[3] << 8));
    const uint16_t wLength = uint16_t(buf[6] | (buf[7] << 8));
    uint8_t* data = buf + 8;
    const int room = std::min<int>(wLength, length - 8);
    auto answer = [&](const std::vector<uint8_t>& bytes) {
        const int n = std::min<int>(room, int(bytes.size()));
        std::memcpy(data, bytes.data(), size_t(n));
        Finish(urb, 0, n);
    };
    // The high byte of value is the descriptor type, the low byte its index.
    if (type == 0x80 && request == 6) {  // GET_DESCRIPTOR
        const uint8_t kind = uint8_t(value >> 8), index = uint8_t(value & 0xFF);
        if (kind == 1) return answer(DeviceDescriptor());
        if (kind == 2) return answer(ConfigDescriptor());
        // String index 0 answers a fixed four-byte list.
        if (kind == 3 && index == 0) return answer({4, 3, 0x09, 0x04});
        if (kind == 3 && index == 3 && !setup_.Serial.empty()) {
            // Length 2 plus 2 per character, type 3, then each character as a 16-bit little-endian
            // unit with high byte 0: "TM0000" gives 14 bytes.
            std::vector<uint8_t> s = {uint8_t(2 + 2 * setup_.Serial.size()), 3};
            for (char c : setup_.Serial) s.insert(s.end(), {uint8_t(c), 0});
            return answer(s);
        }
        // Any other descriptor stalls: -EPIPE is the status libusb sees for a stalled pipe.
        return Finish(urb, -EPIPE, 0);
    }
    if (type == 0x41 && request == 0) {
        ++vendorRequests_;
        // All room bytes go to the emulator and are reported as sent; its refusal stalls the
        // request.
        if (!unit_.ControlOut(data, uint32_t(room))) return Finish(urb, -EPIPE, 0);
        return Finish(urb, 0, room);
    }
    if (type == 0xC1 && request == 0) {
        ++vendorRequests_;
        // The reply is zeroed with 0x06 in its first byte; with ShortReplies one byte is reported
        // (room 64 gives 1), otherwise all of room.
        if (setup_.Usb.AcksOnly) {
            std::memset(data, 0, size_t(room));
            if (room > 0) data[0] = 0x06;
            return Finish(urb, 0, setup_.Usb.ShortReplies ? std::min(room, 1) : room);
        }
        if (!unit_.ControlIn(data, uint32_t(room))) return Finish(urb, -EPIPE, 0);
        int actual = room;
        // Only the bytes before the first zero count, but at least one: a reply "OK" in room 64
        // gives 2, an empty one gives 1.
        if (setup_.Usb.ShortReplies) {
            actual = int(strnlen(reinterpret_cast<const char*>(data), size_t(room)));
            if (actual == 0 && room > 0) actual = 1;
        }
        return Finish(urb, 0, actual);
    }
    // Type and request are printed in decimal so UnknownRequests can fail the test with them.
    unknown_.push_back("control request " + std::to_string(type) + "/" + std::to_string(request));
    Finish(urb, -EPIPE, 0);
}

// Returns false only when a non-empty buffer finds no data yet, leaving the URB for the caller to
// queue; an emulator error or any data finishes it, and a zero-length buffer finishes at once with
// 0 bytes.
bool UsbUnitDevice::TryBulkIn(Urb& urb) {
    uint32_t done = 0;
    if (!unit_.BulkIn(urb.Buffer->data, uint32_t(urb.Buffer->data_len), done)) {
        Finish(urb, -EPIPE, 0);
        return true;
    }
    if (done == 0 && urb.Buffer->data_len > 0) return false;
    Finish(urb, 0, int(done));
    return true;
}

// Runs under the device mutex for the whole request; every path completes the client and returns
// true.
bool UsbUnitDevice::HandleIoctl(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    auto complete = [&](long result, int error) {
        umockdev_ioctl_client_complete(client, result, error);
        return true;
    };
    // A gone device still serves reap and discard, so the program can collect URBs that were in
    // flight.
    if (gone_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_DISCARDURB)
        return complete(-1, ENODEV);

    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
            uint32_t caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                            USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            // The capability bits are written straight into the program's 32-bit word.
            std::memcpy(d->data, &caps, sizeof caps);
            umockdev_ioctl_data_unref(d);
            return complete(0, 0);
        }
        case USBDEVFS_CLAIMINTERFACE:
            if (setup_.Usb.InterfaceBusy) return complete(-1, EBUSY);
            // The emulator opens on the first claim only; repeated claims succeed without
            // reopening, and release closes it once.
            if (!claimed_) {
                if (!unit_.Open()) return complete(-1, EIO);
                claimed_ = true;
            }
            return complete(0, 0);
        case USBDEVFS_RELEASEINTERFACE:
            if (claimed_) {
                unit_.Close();
                claimed_ = false;
            }
            return complete(0, 0);
        case USBDEVFS_GETDRIVER:
            // ENODATA is how usbdevfs reports that no kernel driver is bound to the interface.
            return complete(-1, ENODATA);
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
        case USBDEVFS_RESET:
            return complete(0, 0);
        case USBDEVFS_SUBMITURB: {
            Urb urb;
            // The URB is resolved first, then its buffer pointer at its offset with buffer_length
            // bytes, so reads and writes reach the program's memory.
            urb.Data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            if (!urb.Data) return complete(-1, EFAULT);
            usbdevfs_urb* u = UrbOf(urb.Data);
            urb.Buffer = umockdev_ioctl_data_resolve(urb.Data, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                     size_t(u->buffer_length), nullptr);
            // The URB's address in the program; DISCARDURB passes this address to name the URB.
            urb.ClientAddress = urb.Data->client_addr;
            urb.Type = u->type;
            urb.Endpoint = u->endpoint;
            if (!urb.Buffer) {
                // The URB struct is already referenced, so it is released before failing.
                Release(urb);
                return complete(-1, EFAULT);
            }
            if (urb.Type == USBDEVFS_URB_TYPE_CONTROL) {
                // Control transfers finish at once, stalls included, so the submit itself
                // succeeds.
                ServeControl(urb);
                return complete(0, 0);
            }
            if (urb.Type != USBDEVFS_URB_TYPE_BULK ||
                (urb.Endpoint != kEndpointIn && urb.Endpoint != kEndpointOut)) {
                unknown_.push_back("URB type " + std::to_string(urb.Type) + " endpoint " +
                                   std::to_string(urb.Endpoint));
                Release(urb);
                return complete(-1, EINVAL);
            }
            ++bulkTransfers_;
            // With UnplugAfterBulk 30 the 31st bulk submit fails with ENODEV and the device stays
            // gone; the count includes that failed submit.
            if (setup_.Usb.UnplugAfterBulk && bulkTransfers_ > setup_.Usb.UnplugAfterBulk) {
                gone_ = true;
                Release(urb);
                return complete(-1, ENODEV);
            }
            if (setup_.Usb.HangBulk) {
                // Hung URBs wait in pending_ until discarded; reaps do not retry them.
                pending_.push_back(urb);
                return complete(0, 0);
            }
            // OUT hands the whole buffer to the emulator and reports its full length; an IN with
            // no data yet waits in pending_ for a later reap.
            if (urb.Endpoint == kEndpointOut) {
                if (unit_.BulkOut(urb.Buffer->data, uint32_t(urb.Buffer->data_len)))
                    Finish(urb, 0, urb.Buffer->data_len);
                else
                    Finish(urb, -EPIPE, 0);
            } else if (!TryBulkIn(urb)) {
                pending_.push_back(urb);
            }
            return complete(0, 0);
        }
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            // At most one pending IN is moved per reap, the first that now has an answer, and only
            // when nothing finished is already waiting.
            if (finished_.empty() && !setup_.Usb.HangBulk) {
                // A bulk IN waiting for data may have it now.
                for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                    if (it->Endpoint == kEndpointIn && TryBulkIn(*it)) {
                        pending_.erase(it);
                        break;
                    }
                }
            }
            // Neither form waits: with nothing finished, ENODEV after unplug tells the program the
            // device is gone, EAGAIN that nothing is ready yet.
            if (finished_.empty()) return complete(-1, gone_ ? ENODEV : EAGAIN);
            Urb urb = finished_.front();
            finished_.pop_front();
            UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
            // The argument receives the URB's own address in the program, the pointer it
            // submitted.
            umockdev_ioctl_data_set_ptr(out, 0, urb.Data);
            umockdev_ioctl_data_unref(out);
            complete(0, 0);
            Release(urb);
            return true;
        }
        case USBDEVFS_DISCARDURB: {
            // The argument is the URB's address itself.
            unsigned long address = 0;
            // The copy is bounded by the argument's size, so a short argument leaves the upper
            // bytes zero.
            std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, size_t(arg->data_len)));
            // Only pending URBs can be discarded; one already finished gives EINVAL and stays for
            // reaping, while a discarded one finishes with -ENOENT and is reaped like any other.
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->ClientAddress != address) continue;
                ++discards_;
                Urb urb = *it;
                pending_.erase(it);
                Finish(urb, -ENOENT, 0);
                return complete(0, 0);
            }
            return complete(-1, EINVAL);
        }
        default: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "ioctl 0x%lx", request);
            unknown_.push_back(buf);
            // ENOTTY is the errno for an ioctl a device does not support.
            return complete(-1, ENOTTY);
        }
    }
}

UsbUnitSetup UnitAt(uint8_t port, const std::string& serial, uint16_t product) {
    UsbUnitSetup s;
    s.Port = port;
    s.Serial = serial;
    s.ProductId = product;
    return s;
}

std::vector<uint8_t> HeldBy(UsbUnitDevice& unit) {
    UnitFileInfo info;
    std::vector<uint8_t> data;
    // The stored data only when StoredFile reports success, otherwise an empty vector.
    return unit.Unit().StoredFile(info, data) ? data : std::vector<uint8_t>{};
}

std::vector<UsbUnitDevice*> AddFourUnits(UsbTestbed& bed, const TempFolder (&folders)[4], bool pullSecond) {
    std::vector<UsbUnitDevice*> units;
    for (uint8_t i = 0; i < 4; ++i) {
        // On a fresh bed these get node addresses 002 to 005, since addresses follow the bed's
        // count of units.
        UsbUnitSetup s = UnitAt(uint8_t(2 + i), "TM000" + std::to_string(i));
        if (pullSecond && i == 1) s.Usb.UnplugAfterBulk = 30;
        units.push_back(&bed.Add(s, folders[i].str()));
    }
    return units;
}
