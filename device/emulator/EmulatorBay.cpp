#include "device/emulator/EmulatorBay.h"

#include <chrono>
#include <thread>

#include "base/File.h"
#include "device/ForwardingPort.h"
#include "device/emulator/EmulatorPort.h"

namespace {
// One unit of the bay behind a port: a unit emulator over the unit's folder, which notices the
// folder going away (the unit pulled out) and then fails as a pulled unit does.
class BayUnitPort final : public ForwardingPort {
  public:
    BayUnitPort(const std::string& folder, const UnitFaults& faults)
        : ForwardingPort(port_), folder_(folder), unit_(folder, faults, false), port_(unit_) {}

  private:
    bool Reachable(bool atOpen) override { return Present(atOpen); }

    // Whether the unit's folder is still there: looked at on every open and check, and at most
    // every 50 ms during transfers (replies are polled back to back). Once gone, gone for good.
    bool Present(bool now) {
        if (gone_) return false;
        const auto t = std::chrono::steady_clock::now();
        if (now || t - lastLook_ >= std::chrono::milliseconds(50)) {
            lastLook_ = t;
            gone_ = hxw::KindOf(folder_) != hxw::PathKind::Folder;
        }
        return !gone_;
    }

    std::string folder_;
    UnitEmulator unit_;
    EmulatorPort port_;
    bool gone_ = false;
    std::chrono::steady_clock::time_point lastLook_{};
};

std::string WithoutClosingSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}
}  // namespace

EmulatorBay::EmulatorBay(std::string folder, UnitFaults faults)
    : folder_(WithoutClosingSeparator(std::move(folder))), faults_(std::move(faults)) {}

std::string EmulatorBay::IdOf(const std::string& name) const { return std::string(kPrefix) + folder_ + "/" + name; }

bool EmulatorBay::FaultsOf(const std::string& name, UnitFaults& faults, std::string& problem) const {
    faults = faults_;
    const std::string path = folder_ + "/" + name + "/" + kFaultFile;
    if (hxw::KindOf(path) == hxw::PathKind::Missing) return true;
    std::string text;
    if (!hxw::ReadWholeFile(path, text)) {
        problem = "its fault file cannot be read";
        return false;
    }
    // One list; line ends and blanks around it are not part of it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::string bad;
    if (!ParseUnitFaults(text, faults, bad)) {
        problem = "its fault file has an unknown fault '" + bad + "'";
        return false;
    }
    return true;
}

int EmulatorBay::List(std::vector<AttachedUnit>& units) {
    units.clear();
    std::vector<std::string> names;
    if (!hxw::ListFolder(folder_, names)) {
        problem_ = "the bay's folder " + folder_ + " cannot be read";
        return PortFailed;
    }
    problem_.clear();
    for (const std::string& name : names) {  // sorted by their bytes, so the ids are too
        if (name.empty() || name[0] == '.' || hxw::KindOf(folder_ + "/" + name) != hxw::PathKind::Folder) continue;
        AttachedUnit unit;
        unit.Id = IdOf(name);
        unit.Serial = name;
        unit.VendorId = UnitEmulator::VendorId;
        UnitFaults faults;
        if (!FaultsOf(name, faults, unit.Problem)) faults = faults_;
        unit.ProductId = faults.ProductId;
        units.push_back(std::move(unit));
    }
    return PortOk;
}

void EmulatorBay::WaitForChange(uint32_t timeoutMs) {
    // A folder cannot be watched the same way on every system; the caller's next look finds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

int EmulatorBay::Open(const std::string& id, std::unique_ptr<UnitPort>& port) {
    port.reset();
    const std::string head = IdOf("");
    if (id.size() <= head.size() || id.compare(0, head.size(), head) != 0) return PortNotFound;
    const std::string name = id.substr(head.size());
    if (name[0] == '.' || name.find_first_of("/\\") != std::string::npos) return PortNotFound;
    const std::string folder = folder_ + "/" + name;
    if (hxw::KindOf(folder) != hxw::PathKind::Folder) return PortNotFound;
    UnitFaults faults;
    std::string problem;
    // A unit whose list cannot be read is there, but refuses every open.
    if (!FaultsOf(name, faults, problem)) faults.RefuseOpen = true;
    port = std::make_unique<BayUnitPort>(folder, faults);
    return PortOk;
}
