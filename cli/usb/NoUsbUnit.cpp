// tessmark-cli built without libusb: "--unit usb" is not there, and the devices command answers
// with an empty list and a note saying why.
#include "cli/CliCommon.h"
#include "cli/CliReport.h"
#include "cli/DeviceCommands.h"

namespace {
// The text is picked at compile time; the Windows text points the user to the info command instead
// of libusb.
const char* ListingNote() {
#ifdef _WIN32
    return "this build does not list units: it reaches the unit through its transport library "
           "(tessmark-cli info shows whether one answers)";
#else
    return "this build does not list units: it was built without libusb";
#endif
}
}  // namespace

// This always fails: it returns nullptr with problem set, so the caller must go by problem.
std::unique_ptr<CliUnit> MakeUsbUnit(const std::string&, std::string& problem) {
    problem = "this tessmark-cli was built without libusb: --unit usb is not available";
    return nullptr;
}

const char* DevicesSummary() { return "list the attached units (not in this build)"; }

std::string DevicesHelp() {
    return "usage: tessmark-cli devices [--json]\n"
           "\n"
           "Lists the attached units where the program reaches them through libusb. This build does\n"
           "not: it answers with an empty list and a note saying why.\n";
}

// The note goes to the plain output. When a report is active it also gets result 0, an empty units
// array and the note, and the run still ends with kExitOk.
int RunDevices(const CliArgs&) {
    Say("No unit listed: %s.\n", ListingNote());
    if (CliReport* report = CliReport::Current()) {
        report->Result(0, std::string("No unit listed: ") + ListingNote() + ".");
        report->Fields()["units"] = Json::array();
        report->Fields()["note"] = ListingNote();
    }
    return kExitOk;
}
