// The emulated Fenlink.dll: the production export code and Fenlink core over an emulated
// WinUSB whose devices are unit emulators. Under Wine the production x86_64 Tessmark.exe and
// tessmark-cli.exe talk to them as to real units.
//
// One unit, by default: TESSMARK_UNIT_DIR and TESSMARK_UNIT_FAULT as for the emulated
// Dorlink.dll. A session of the unit runs from one open of the link to its close, so fault
// counters count per operation.
//
// Several units: TESSMARK_UNIT_BAY names a folder whose every sub-folder is one attached unit
// keeping its file there. A sub-folder made is a unit plugged in, one removed a unit pulled out;
// Fenlink's enumeration looks at the folder each time it starts. A unit's faults are
// TESSMARK_UNIT_FAULT followed by the list in its file "fault", read when it is plugged in (a
// list that cannot be read makes that unit refuse every open).
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/File.h"
#include "device/emulator/UnitEmulator.h"
#include "device/emulator/UnitWinUsb.h"
#include "device/emulator/win32/UnitEnvironment.h"
#include "transport/winusb/FenlinkExports.h"

namespace {
class FolderUnits final : public UnitWinUsbSet {
  public:
    explicit FolderUnits(std::string folder) : folder_(std::move(folder)) {}

  protected:
    void Survey() override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        if (!hxw::ListFolder(folder_, names)) names.clear();
        std::map<std::string, Plugged*> now;
        for (const std::string& name : names) {
            const std::string path = folder_ + "\\" + name;
            if (hxw::KindOf(path) != hxw::PathKind::Folder) continue;
            auto it = live_.find(name);
            if (it != live_.end()) {
                now[name] = it->second;
                continue;
            }
            // Units are never destroyed: Fenlink may still hold a pulled one's handles.
            all_.emplace_back(new Plugged(path, FaultsOf(path), ++instances_));
            Add(all_.back()->usb);
            now[name] = all_.back().get();
        }
        for (auto& [name, unit] : live_)
            if (!now.count(name)) unit->usb.Pull();
        live_.swap(now);
    }

  private:
    struct Plugged {
        UnitEmulator unit;
        UnitWinUsb usb;
        Plugged(const std::string& folder, const UnitFaults& faults, unsigned instance)
            : unit(folder, faults), usb(unit, instance) {}
    };

    static UnitFaults FaultsOf(const std::string& folder) {
        UnitFaults faults = UnitFaultsFromEnvironment();
        std::string text, bad;
        const std::string file = folder + "\\fault";
        if (hxw::KindOf(file) == hxw::PathKind::Missing) return faults;
        if (!hxw::ReadWholeFile(file, text) ||
            !ParseUnitFaults(text.substr(0, text.find_last_not_of("\r\n") + 1), faults, bad)) {
            faults = UnitFaults{};
            faults.RefuseOpen = true;
        }
        return faults;
    }

    std::string folder_;
    std::mutex mutex_;
    std::deque<std::unique_ptr<Plugged>> all_;
    std::map<std::string, Plugged*> live_;
    unsigned instances_ = 0;
};
}  // namespace

transport::WinUsbApi& FenlinkWinUsbApi() {
    // Built during process attach: nothing here starts a thread or waits.
    static const std::string bay = UnitBayFolderFromEnvironment();
    if (!bay.empty()) {
        static FolderUnits units(bay);
        return units;
    }
    static UnitEmulator unit(UnitFolderFromEnvironment(), UnitFaultsFromEnvironment());
    static UnitWinUsb api(unit);
    return api;
}
