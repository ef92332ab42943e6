// tessmark-cli's unit through libusb: "--unit usb[:CHOICE]", the default on this system, and
// the devices command that lists the attached units.
#include <libusb.h>

#include <cstdio>

#include "base/ResultCodes.h"
#include "cli/CliCommon.h"
#include "cli/CliReport.h"
#include "cli/DeviceCommands.h"
#include "device/DeviceOps.h"
#include "device/libusb/LibusbBay.h"
#include "device/libusb/LibusbPort.h"
#include "device/libusb/UsbSelection.h"

namespace {
// This text is spliced into sentences by both the permission explanation and the devices note, so
// it carries no final period.
const char kRuleHelp[] =
    "install the udev rule 60-tessmark.rules (as root: cp packaging/linux/60-tessmark.rules "
    "/etc/udev/rules.d/ && udevadm control --reload-rules && udevadm trigger), then plug the unit in again";

// Gives four lowercase hex digits, zero padded, e.g. 0x2 becomes "0002". buf holds the four digits
// and the NUL, and any uint16_t fits.
std::string ProductText(uint16_t product) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", unsigned(product));
    return buf;
}

// One line per unit: "usb:1-4  product 0002  serial ABC123  may be opened".
std::string UnitLine(const UsbUnitEntry& u) {
    std::string line = "usb:" + u.Place + "  product " + ProductText(u.ProductId);
    line += "  serial " + (u.Serial.empty() ? std::string("(none)") : u.Serial);
    if (u.OpenError == 0)
        line += "  may be opened";
    else
        line += "  cannot be opened: " + LibusbErrorText(u.OpenError);
    return line;
}

// An empty choice accepts every unit. A choice that looks like a port path is compared with Place,
// any other with Serial.
bool Fits(const UsbUnitEntry& u, const std::string& choice) {
    if (choice.empty()) return true;
    return LooksLikePortPath(choice) ? u.Place == choice : u.Serial == choice;
}

class UsbUnit final : public CliUnit {
  public:
    // Handing the choice to the port makes its open aim at that one unit.
    explicit UsbUnit(std::string choice) : choice_(std::move(choice)) { port_.SetChoice(choice_); }
    UnitPort& Port() override { return port_; }
    void SetTimeouts(const LinkTimeouts& t) override { port_.SetTransferTimeout(t.TransferMs); }

    // With an explicit choice, or with fewer than two units listed, the run goes on. With two or
    // more it refuses, e.g. "3 units are attached; ..." followed by one UnitLine per unit.
    bool Ready(std::string& problem) override {
        if (!choice_.empty()) return true;
        std::vector<UsbUnitEntry> units = port_.ListUnits();
        if (units.size() < 2) return true;
        problem = std::to_string(units.size()) +
                  " units are attached; choose one with --unit usb:BUS-PORT or --unit usb:SERIAL:";
        for (const auto& u : units) problem += "\n  " + UnitLine(u);
        return false;
    }

    // Opening failures go to ExplainOpen. Other codes than send and receive get an empty string,
    // which means no extra detail, as does a LastError of 0.
    std::string Explain(uint32_t code, const DeviceOps& engine) override {
        const int error = port_.LastError();
        if (code == rc::UsbInit) return ExplainOpen();
        // When the engine's own reply wait ran out, its milliseconds are reported instead of the
        // port's transfer error.
        if (code == rc::UsbReceive && engine.ReplyWaitExpiredMs())
            return "the unit did not answer within " + std::to_string(engine.ReplyWaitExpiredMs()) + " ms";
        if (code != rc::UsbSend && code != rc::UsbReceive) return {};
        switch (error) {
            case 0:
                return {};
            case LIBUSB_ERROR_TIMEOUT:
                return "the unit did not answer within " + std::to_string(port_.TransferTimeout()) + " ms";
            case LIBUSB_ERROR_NO_DEVICE:
                return "the unit was unplugged during the transfer; nothing was kept";
            default:
                return LibusbErrorText(error);
        }
    }

  private:
    // The causes are tried in order: the start problem, no fitting unit, access denied on any
    // fitting unit, a busy interface, any other open error, and last a device descriptor request
    // left unanswered.
    std::string ExplainOpen() {
        std::string problem = port_.StartProblem();
        if (!problem.empty()) return problem;
        const int error = port_.LastError();
        std::vector<UsbUnitEntry> all = port_.ListUnits();
        std::vector<UsbUnitEntry> units;
        for (const auto& u : all)
            if (Fits(u, choice_)) units.push_back(u);
        if (units.empty()) {
            if (all.empty()) return "no unit with vendor 1079 and product 0002 or 0100 is attached";
            // A choice that fits nothing lists every attached unit, so the user can see the names
            // to pick from.
            std::string text = "no attached unit is usb:" + choice_ + "; attached:";
            for (const auto& u : all) text += "\n  " + UnitLine(u);
            return text;
        }
        // Access is judged from each listed entry's own open error, not from the port's last
        // error.
        for (const auto& u : units)
            if (u.OpenError == LIBUSB_ERROR_ACCESS)
                return "permission denied opening the unit at usb:" + u.Place + ": " + kRuleHelp;
        if (error == LIBUSB_ERROR_BUSY)
            return "the unit's interface is in use by another program: end that program and try again";
        if (error != 0) return "the unit could not be opened: " + LibusbErrorText(error);
        return "the unit did not answer its device descriptor request";
    }

    std::string choice_;
    LibusbPort port_;
};

}  // namespace

// This never fails and leaves problem untouched; opening trouble shows up later through Explain.
std::unique_ptr<CliUnit> MakeUsbUnit(const std::string& choice, std::string& /*problem*/) {
    return std::make_unique<UsbUnit>(choice);
}

// The default is usb with no choice, so Ready's check for several units applies.
std::unique_ptr<CliUnit> MakeDefaultUnit(std::string& problem) { return MakeUsbUnit("", problem); }

std::unique_ptr<UnitBay> MakeDefaultBay(std::string&) { return std::make_unique<LibusbBay>(); }

const char* UnitHelp() {
    return "Without --unit, or with --unit usb, the unit is reached through libusb; with several units\n"
           "attached, --unit usb:BUS-PORT or --unit usb:SERIAL picks one (tessmark-cli devices lists\n"
           "them). With --unit emulator:DIR a unit emulator inside this program answers instead,\n"
           "keeping its file in the folder DIR.\n";
}

const char* DevicesSummary() { return "list the attached units (through libusb)"; }

std::string DevicesHelp() {
    return "usage: tessmark-cli devices [--json]\n"
           "\n"
           "Lists the units attached (vendor 1079, product 0002 or 0100) as usb:BUS-PORT with their\n"
           "product ID, serial number and whether this user may open them. Either name picks a unit\n"
           "for --unit: --unit usb:BUS-PORT or --unit usb:SERIAL.\n";
}

// Each unit is printed as one line and marked as denied when opening it was refused. The hint to
// install the rule goes once to stderr, and the report's units field is then replaced by the full
// list.
int RunDevices(const CliArgs&) {
    CliReport* report = CliReport::Current();
    // The list is in the answer whatever happens, empty when the bus cannot be looked at.
    if (report) report->Fields()["units"] = Json::array();
    LibusbPort port;
    const std::string problem = port.StartProblem();
    // The empty units array set above stays in the report on this early failure.
    if (!problem.empty()) return ReportFailure(rc::UsbInit, problem);
    std::vector<UsbUnitEntry> units = port.ListUnits();
    Json list = Json::array();
    bool denied = false;
    for (const auto& u : units) {
        Say("%s\n", UnitLine(u).c_str());
        denied = denied || u.OpenError == LIBUSB_ERROR_ACCESS;
        list.push_back({{"unit", "usb:" + u.Place},
                        {"product", ProductText(u.ProductId)},
                        {"serial", u.Serial},
                        {"may_open", u.OpenError == 0},
                        {"open_error", u.OpenError == 0 ? Json(nullptr) : Json(LibusbErrorText(u.OpenError))}});
    }
    const std::string none = "No unit is attached (vendor 1079, product 0002 or 0100).";
    if (units.empty()) Say("%s\n", none.c_str());
    if (denied) std::fprintf(stderr, "To open a unit without root, %s.\n", kRuleHelp);
    if (report) {
        // One unit gives "1 unit attached", two give "2 units attached"; an empty list uses the
        // none text instead.
        const std::string count = std::to_string(units.size()) + (units.size() == 1 ? " unit" : " units");
        report->Result(0, units.empty() ? none : count + " attached");
        report->Fields()["units"] = std::move(list);
        if (denied) report->Fields()["note"] = std::string("To open a unit without root, ") + kRuleHelp + ".";
    }
    return kExitOk;
}
