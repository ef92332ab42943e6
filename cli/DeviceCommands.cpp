// The device commands: info, download, upload and security.
#include "cli/DeviceCommands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CliCommon.h"
#include "base/File.h"
#include "base/Interruption.h"
#include "base/ResultCodes.h"
#include "cli/CliReport.h"
#include "cli/CommandTable.h"
#include "cli/StationCommands.h"
#include "cli/VerifyDownload.h"
#include "cli/WaitForUnit.h"
#include "engine/HxwConverter.h"
#include "engine/OperationTexts.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitEmulator.h"

// With --timeout, LinkTimeouts::All gives every bound that one value; without it, a default-built
// LinkTimeouts is used. On the command line CheckTimeout allows at most nine digits, so the value
// fits in 32 bits before the cast.
LinkTimeouts TimeoutsOf(const CliArgs& args) {
    return args.Has("timeout") ? LinkTimeouts::All(uint32_t(std::stoul(args.Get("timeout")))) : LinkTimeouts{};
}

namespace {
// The same two paragraphs close the help of info, download, upload and security, each time after
// UnitHelp's text.
#define TM_TIMEOUT_HELP                                                                          \
    "--timeout MS bounds every USB transfer and the whole wait for each reply of the unit (by\n" \
    "default 5000 ms a transfer, 30 s of silence, 10 minutes while the unit reports it is busy).\n" \
    "--wait SECONDS waits up to SECONDS for a unit to be attached instead of failing at once\n"     \
    "(looking every 200 ms; Ctrl+C ends the wait).\n"

// Built as a std::string so that UnitHelp's text and the shared timeout text can be appended; the
// usage line comes first, as the command table expects.
std::string InfoHelp() {
    return std::string("usage: tessmark-cli info [--unit UNIT] [--timeout MS] [--wait SECONDS] [--json]\n"
                       "\n"
                       "Shows the name, size, time stamps and attributes of the file the unit holds.\n") +
           UnitHelp() + TM_TIMEOUT_HELP;
}

std::string DownloadHelp() {
    return std::string(
    "usage: tessmark-cli download FILE [--verify] [--unit UNIT] [--timeout MS] [--wait SECONDS]\n"
    "                         [--json]\n"
    "\n"
    "Sends FILE (HXW, FXW, PBT or any other file; its bytes are sent unchanged) to the unit under\n"
    "its own name (at most 21 bytes, without ':', '\\' or control characters: a name the unit\n"
    "cannot hold is refused before anything is sent), with its size, time stamps and attributes.\n"
    "With --verify it then reads the unit's file information (name and size must match) and\n"
    "the file itself back into a temporary folder, compares them byte for byte, removes the\n"
    "copy and ends with one verdict line: \"verified: N bytes identical\", or the first\n"
    "difference and exit status 1.\n") + UnitHelp() + TM_TIMEOUT_HELP;
}

std::string UploadHelp() {
    return std::string(
    "usage: tessmark-cli upload FOLDER [--unit UNIT] [--timeout MS] [--wait SECONDS] [--json]\n"
    "\n"
    "Reads the unit's file into FOLDER under the name the unit gives it, replacing a file of that\n"
    "name only once the whole file has arrived.\n") + UnitHelp() + TM_TIMEOUT_HELP;
}

std::string SecurityHelp() {
    return std::string(
    "usage: tessmark-cli security [--set|--cancel] [--id ID] [--count N] [--buzzer on|off]\n"
    "                             [--unit UNIT] [--timeout MS] [--wait SECONDS] [--json]\n"
    "\n"
    "Sends the unit its security record: security on (--set) or off (--cancel, the default), an\n"
    "ID code of up to 4 letters or digits, an execution count of up to 5 decimal digits (both\n"
    "blank when not given) and the buzzer on (the default) or off.\n") + UnitHelp() + TM_TIMEOUT_HELP;
}

// Read only when an emulator unit is made. Its text goes through ParseUnitFaults, and an unknown
// fault refuses the unit, with the offending name in the problem.
const char kFaultVariable[] = "TESSMARK_UNIT_FAULT";

// Gives an emulator the CliUnit interface, so the device commands reach it through Port() exactly
// as they reach a USB unit.
class EmulatedUnit final : public CliUnit {
  public:
    EmulatedUnit(const std::string& folder, const UnitFaults& faults) : unit_(folder, faults), port_(unit_) {}
    UnitPort& Port() override { return port_; }

  private:
    // Declared before port_ so it is built first; port_ receives unit_ in its constructor, and
    // swapping the two members would hand it an emulator not yet constructed.
    UnitEmulator unit_;
    EmulatorPort port_;
};

// What every device command holds: its unit and the engine that talks to it.
struct DeviceCommand {
    // Set by Prepare. The engine keeps a pointer to this unit's port, so the unit must stay alive
    // while the engine may use it.
    std::unique_ptr<CliUnit> unit;
    // Declared after unit, so it is destroyed first and never outlives the port it points at.
    HxwConverter engine;
};

// Reaches the unit --unit names with the bounds of --timeout. The exit status when that fails
// (a usage error, or the unit's failure), else -1.
int Prepare(const CliArgs& args, DeviceCommand& cmd) {
    std::string problem;
    // Read once and given to both the unit and the engine, so the transfer bounds and the
    // reply-wait bounds agree.
    const LinkTimeouts timeouts = TimeoutsOf(args);
    cmd.unit = MakeCliUnit(args.Get("unit"), problem);
    // An unknown or malformed --unit value is a usage error carrying MakeCliUnit's problem text.
    if (!cmd.unit) return UsageError(problem);
    cmd.unit->SetTimeouts(timeouts);
    cmd.engine.SetLinkTimeouts(timeouts);
    // This must come after MakeCliUnit, because the pointer is to the port that cmd.unit owns.
    cmd.engine.SetUnitPort(&cmd.unit->Port());
    // A unit that does not come in time, or a wait cut by Ctrl+C, is the operation's to report
    // (0x4000 with what the transport can tell, or the interruption).
    if (args.Has("wait"))
        WaitForUnit(cmd.unit->Port(), uint32_t(std::stoul(args.Get("wait"))), hxw::Interrupted, stderr);
    // Settled before anything goes to the unit (several units and no choice, for one).
    if (!cmd.unit->Ready(problem)) return ReportFailure(rc::UsbInit, problem);
    // -1 means carry on. Every caller tests exit >= 0, so any real exit status ends the command.
    return -1;
}

// The failure line, with the reason the operation found (a file, a folder, a name) or else what
// the transport can tell about it.
int DeviceFailure(DeviceCommand& cmd, uint32_t code) {
    // What became of the files (the unit's, the target) is the engine's to say.
    if (code == rc::Interrupted) return ReportInterrupted(cmd.engine.DefectDetail);
    // The detail is chosen in this order: the engine's DefectDetail; else the unit's Explain of
    // the code and device; else, for rc::UsbReceive, the reply wait that ran out (30000 gives "the
    // unit did not answer within 30000 ms"). An empty detail is still reported.
    std::string detail = cmd.engine.DefectDetail;
    if (detail.empty()) detail = cmd.unit->Explain(code, cmd.engine.Device());
    if (detail.empty() && code == rc::UsbReceive && cmd.engine.ReplyWaitExpiredMs())
        detail = "the unit did not answer within " + std::to_string(cmd.engine.ReplyWaitExpiredMs()) + " ms";
    return ReportFailure(code, detail);
}

// Unpacks a packed DOS date and time: years from 1980 in bits 25–31, month in 21–24, day in 16–20,
// hour in 11–15, minute in 5–10, and halved seconds in 0–4, so a field of 29 prints as 58 seconds.
// Fields are printed unchecked, so 0 prints as 1980-00-00 00:00:00.
std::string DosDateTimeText(uint32_t v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (v >> 25), (v >> 21) & 0x0F,
                  (v >> 16) & 0x1F, (v >> 11) & 0x1F, (v >> 5) & 0x3F, (v & 0x1F) * 2);
    return buf;
}

// Names only the read-only, hidden, system and archive bits and ignores the rest. 0x21 gives
// "read-only, archive"; a value with none of the four gives "none".
std::string AttributeText(uint8_t a) {
    std::string text;
    auto add = [&](uint8_t bit, const char* name) {
        if (!(a & bit)) return;
        if (!text.empty()) text += ", ";
        text += name;
    };
    add(0x01, "read-only");
    add(0x02, "hidden");
    add(0x04, "system");
    add(0x20, "archive");
    return text.empty() ? "none" : text;
}

// Each time stamp appears both as text and as raw hex, so a script can keep the exact value; the
// attributes are two uppercase hex digits.
Json UnitFileJson(const UnitFileInfo& info) {
    char attributes[8];
    std::snprintf(attributes, sizeof attributes, "%02X", unsigned(info.Attributes));
    return {{"name", info.Name},
            {"size", info.Size},
            {"created", DosDateTimeText(info.CreationTime)},
            {"created_hex", Hex8(info.CreationTime)},
            {"modified", DosDateTimeText(info.LastWriteTime)},
            {"modified_hex", Hex8(info.LastWriteTime)},
            {"accessed", DosDateTimeText(uint32_t(info.LastAccessDate) << 16).substr(0, 10)},
            {"accessed_hex", Hex4(info.LastAccessDate)},
            {"attributes_hex", attributes},
            {"attributes", AttributeText(info.Attributes)}};
}

// The strict readings of the option values.
std::string CheckTimeout(const std::string& t) {
    // The length and the digits are tested before stoul, so it sees at most nine digits and can
    // neither overflow nor throw. Zero is refused: "0" fails, "5000" passes, and "1000000000"
    // fails on length.
    if (t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos || std::stoul(t) == 0)
        return "'" + t + "' is not a number of milliseconds from 1 to 999999999";
    return {};
}

std::string CheckWait(const std::string& t) {
    // Shaped like CheckTimeout, but it allows up to six digits and accepts zero, so "0" means no
    // wait.
    if (t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos)
        return "'" + t + "' is not a number of seconds from 0 to 999999";
    return {};
}

// Each byte is read as unsigned char, so values above 127 are valid arguments to isalnum. Both
// tests give the same message, so "AB-1" and "ABCDE" are refused alike.
std::string CheckId(const std::string& id) {
    for (unsigned char c : id)
        if (!std::isalnum(c)) return "'" + id + "' is not up to 4 letters or digits";
    return id.size() > 4 ? "'" + id + "' is not up to 4 letters or digits" : "";
}

// Follows CheckId's rule with digits only: "12345" passes, while "123456" and "12a" do not.
std::string CheckCount(const std::string& count) {
    for (unsigned char c : count)
        if (!std::isdigit(c)) return "'" + count + "' is not up to 5 decimal digits";
    return count.size() > 5 ? "'" + count + "' is not up to 5 decimal digits" : "";
}

// Matches exactly, so "ON" is refused.
std::string CheckBuzzer(const std::string& b) {
    return b == "on" || b == "off" ? "" : "'" + b + "' is neither on nor off";
}
}  // namespace

// Tests the forms in order: empty gives the default unit; "usb" any USB unit; "usb:" followed by
// text passes that text to MakeUsbUnit; "emulator:" followed by a folder gives an emulated unit.
// "usb:" or "emulator:" with nothing after, and every other value, set problem and return null.
std::unique_ptr<CliUnit> MakeCliUnit(const std::string& unitArg, std::string& problem) {
    if (unitArg.empty()) return MakeDefaultUnit(problem);
    if (unitArg == "usb") return MakeUsbUnit("", problem);
    if (unitArg.rfind("usb:", 0) == 0 && unitArg.size() > 4) return MakeUsbUnit(unitArg.substr(4), problem);
    const std::string prefix = "emulator:";
    if (unitArg.rfind(prefix, 0) != 0 || unitArg.size() == prefix.size()) {
        problem = "--unit takes usb, usb:BUS-PORT, usb:SERIAL or emulator:DIR";
        return nullptr;
    }
    UnitFaults faults;
    // Faults come only from the environment, and only emulator units get them; when the variable
    // is unset, faults keep their defaults.
    if (const char* env = std::getenv(kFaultVariable)) {
        std::string bad;
        if (!ParseUnitFaults(env, faults, bad)) {
            problem = std::string(kFaultVariable) + ": unknown fault '" + bad + "'";
            return nullptr;
        }
    }
    return std::make_unique<EmulatedUnit>(unitArg.substr(prefix.size()), faults);
}

namespace {
// The command on several units at once when --unit names more than one; job says what to do.
bool OnSeveralUnits(const CliArgs& args, const StationJob& job, int& exit) {
    // Returns false, leaving exit untouched, when the --unit values do not name several units; the
    // caller then takes the single-unit path. When it returns true, exit is RunOnUnits' status for
    // the whole job.
    const std::vector<std::string> units = UnitValues(args);
    if (!NamesSeveralUnits(units)) return false;
    exit = RunOnUnits(args, units, job);
    return true;
}

int RunInfo(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    StationJob job;
    job.What = StationJob::Kind::Info;
    // Several units are handled by the station job before Prepare, so Prepare runs only on the
    // single-unit path.
    if (int exit; OnSeveralUnits(args, job, exit)) return exit;
    DeviceCommand cmd;
    if (const int exit = Prepare(args, cmd); exit >= 0) return exit;
    HxwConverter& engine = cmd.engine;
    // Records rc::UsbInit as the engine's last result and reports it in the same step.
    if (!engine.OpenLink()) return DeviceFailure(cmd, engine.LastResult = rc::UsbInit);
    UnitFileInfo info;
    // On failure the link is already closed.
    if (uint32_t code = engine.ReadUnitFileInfo(info)) return DeviceFailure(cmd, code);
    // Closing is needed only on success, since the failure path above returns with the link
    // already closed.
    engine.CloseLink();
    // A zero size together with an empty name is read as no file, and the JSON then holds "file":
    // null instead of an object.
    if (info.Size == 0 && info.Name.empty()) {
        Say("The unit holds no file.\n");
        report.Result(0, "The unit holds no file.");
        report.Fields()["file"] = nullptr;
        return kExitOk;
    }
    Say("Name       %s\n", info.Name.c_str());
    Say("Size       %u bytes (%08Xh)\n", unsigned(info.Size), unsigned(info.Size));
    Say("Created    %s (%08Xh)\n", DosDateTimeText(info.CreationTime).c_str(), unsigned(info.CreationTime));
    Say("Modified   %s (%08Xh)\n", DosDateTimeText(info.LastWriteTime).c_str(), unsigned(info.LastWriteTime));
    // The access value is a 16-bit date only. Shifted into the upper half, it can use the same
    // decoder, and the first ten characters keep YYYY-MM-DD while dropping the zero time.
    const std::string accessed = DosDateTimeText(uint32_t(info.LastAccessDate) << 16).substr(0, 10);
    Say("Accessed   %s (%04Xh)\n", accessed.c_str(), unsigned(info.LastAccessDate));
    Say("Attributes %02Xh (%s)\n", unsigned(info.Attributes), AttributeText(info.Attributes).c_str());
    report.Result(0, "The unit holds " + info.Name + ".");
    report.Fields()["file"] = UnitFileJson(info);
    return kExitOk;
}

int RunDownload(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    // The command table requires exactly one FILE, so positional[0] exists.
    const std::string& path = args.positional[0];
    const std::string name = FileNamePart(path);
    // Set before any check, so the report of a refusal also carries the path and the name.
    report.Fields()["path"] = path;
    report.Fields()["name"] = name;
    // Refused before the link is opened: the unit would store the file under another name or
    // hold one it cannot read back.
    std::string problem;
    // The name is checked once, before any unit is reached, whether one unit or several are named.
    if (uint32_t refused = CheckUnitFileName(name, problem)) return ReportFailure(refused, problem);
    StationJob job;
    job.What = StationJob::Kind::Download;
    job.Path = path;
    job.Verify = args.Has("verify");
    if (int exit; OnSeveralUnits(args, job, exit)) return exit;
    DeviceCommand cmd;
    if (const int exit = Prepare(args, cmd); exit >= 0) return exit;
    uint32_t code;
    {
        // The block ends the progress display before a failure or the result line is printed.
        TerminalProgress progress("downloading " + name);
        uint64_t size = 0;
        // The total is 0, meaning unknown, when the size cannot be read; the download still goes
        // ahead.
        progress.CountBytes(unitlink::BlockSize, hxw::FileSize(path, size) ? size : 0);
        code = cmd.engine.DownloadFile(path, name, progress);
    }
    if (code) return DeviceFailure(cmd, code);
    const std::string line = texts::Downloaded(name);
    Say("%s\n", line.c_str());
    report.Result(0, line);
    // The result line is recorded first; with --verify, the verification's status then becomes the
    // exit status.
    if (args.Has("verify")) return VerifyDownload(cmd.engine, path, name);
    return kExitOk;
}

int RunUpload(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    // Upload has no station job, so naming several units is a usage error instead.
    if (NamesSeveralUnits(UnitValues(args))) return UsageError("upload reads the file of one unit: give one --unit");
    DeviceCommand cmd;
    if (const int exit = Prepare(args, cmd); exit >= 0) return exit;
    std::string folder = args.positional[0];
    // The operation puts the name straight after the folder.
    folder = hxw::WithFolderSeparator(folder);
    std::string name;
    uint32_t code;
    {
        TerminalProgress progress("uploading");
        progress.CountBytes(unitlink::BlockSize, 0);  // the size is the unit's to tell
        // The engine fills name with the name the unit gives its file.
        code = cmd.engine.UploadFile(folder, name, progress);
    }
    // Recorded as given, without the added separator, and recorded even when the upload fails.
    report.Fields()["folder"] = args.positional[0];
    if (code) return DeviceFailure(cmd, code);
    const std::string line = texts::Uploaded(name);
    Say("%s\n", line.c_str());
    report.Result(0, line);
    report.Fields()["name"] = name;
    // folder already ends in a separator, so this is the full path of the written file.
    report.Fields()["path"] = folder + name;
    return kExitOk;
}

int RunSecurity(const CliArgs& a) {
    CliReport& report = *CliReport::Current();
    // With neither flag given, security is cancelled.
    if (a.Has("set") && a.Has("cancel")) return UsageError("--set and --cancel exclude each other");
    const std::string id = a.Get("id");
    const std::string count = a.Get("count");
    // Anything but "off" keeps the buzzer on. CheckBuzzer has already limited a given value to on
    // or off, and no value means on.
    const int buzzer = a.Get("buzzer") == "off" ? 0 : 1;
    const int security = a.Has("set") ? 1 : 0;
    Json& f = report.Fields();
    // Set before sending, so the report of a failure still shows the settings that were asked for.
    f["security"] = security == 1;
    f["id"] = id;
    f["count"] = count;
    f["buzzer"] = buzzer == 1;
    StationJob job;
    job.What = StationJob::Kind::Security;
    // Built once, so the several-units job and the single unit send the same record.
    job.Record = BuildSecurityRecord(security, id, count, buzzer);
    if (int exit; OnSeveralUnits(a, job, exit)) return exit;
    DeviceCommand cmd;
    if (const int exit = Prepare(a, cmd); exit >= 0) return exit;
    if (uint32_t code = cmd.engine.SendSecurityRecord(job.Record))
        return DeviceFailure(cmd, code);
    Say("%s\n", texts::kSecuritySent);
    report.Result(0, texts::kSecuritySent);
    return kExitOk;
}
}  // namespace

namespace {
// --unit and --timeout, which every device command takes.
CliOptionEntry UnitOption() {
    // Has no check, because MakeCliUnit reads the value at run time. It is repeatable, so several
    // values are kept in order; "usb:", "emulator:" and "emulator-bay:" are beginnings for
    // completion to extend.
    return {.name = "--unit",
            .value = "UNIT",
            .about = "the unit: usb, usb:BUS-PORT, usb:SERIAL, emulator:DIR; several: all, emulator-bay:DIR",
            .choices = {"usb", "usb:", "emulator:", "all", "emulator-bay:"},
            .repeatable = true};
}
// CheckWait limits the value to six digits before Prepare reads it with stoul.
CliOptionEntry WaitOption() {
    return {.name = "--wait", .value = "SECONDS", .about = "wait this long for a unit to be attached",
            .check = CheckWait};
}
CliOptionEntry TimeoutOption() {
    return {.name = "--timeout", .value = "MS", .about = "bound of every transfer and reply wait", .check = CheckTimeout};
}
}  // namespace

// positionalProblem is the usage problem when any file is given.
const CliCommandEntry kInfoCommand{.name = "info",
                                  .summary = "name, size and time stamps of the file the unit holds",
                                  .positionals = {},
                                  .positionalProblem = "info takes no file",
                                  .options = {UnitOption(), TimeoutOption(), WaitOption()},
                                  .help = InfoHelp,
                                  .run = RunInfo};

// --verify has no value name, so it is a flag.
const CliCommandEntry kDownloadCommand{
    .name = "download",
    .summary = "send a file to the unit",
    .positionals = {{"FILE"}},
    .positionalProblem = "download needs one FILE",
    .options = {{.name = "--verify", .about = "read the file back and compare it"},
                UnitOption(),
                TimeoutOption(),
                WaitOption()},
    .help = DownloadHelp,
    .run = RunDownload};

// true marks the positional as a folder, so completion offers folders.
const CliCommandEntry kUploadCommand{.name = "upload",
                                    .summary = "read the unit's file into a folder",
                                    .positionals = {{"FOLDER", true}},
                                    .positionalProblem = "upload needs one FOLDER",
                                    .options = {UnitOption(), TimeoutOption(), WaitOption()},
                                    .help = UploadHelp,
                                    .run = RunUpload};

// --set and --cancel are plain flags in the table; RunSecurity checks that they exclude each
// other.
const CliCommandEntry kSecurityCommand{
    .name = "security",
    .summary = "send the unit its security settings",
    .positionals = {},
    .positionalProblem = "security takes no file",
    .options = {{.name = "--set", .about = "security on"},
                {.name = "--cancel", .about = "security off (the default)"},
                {.name = "--id", .value = "ID", .about = "ID code of up to 4 letters or digits", .check = CheckId},
                {.name = "--count", .value = "N", .about = "execution count of up to 5 digits", .check = CheckCount},
                {.name = "--buzzer", .value = "on|off", .about = "buzzer on or off", .choices = {"on", "off"},
                 .check = CheckBuzzer},
                UnitOption(),
                TimeoutOption(),
                WaitOption()},
    .help = SecurityHelp,
    .run = RunSecurity};

// Takes no options at all, not even --unit, --timeout or --wait.
const CliCommandEntry kDevicesCommand{.name = "devices",
                                     .summary = DevicesSummary(),
                                     .positionals = {},
                                     .positionalProblem = "devices takes no arguments",
                                     .options = {},
                                     .help = DevicesHelp,
                                     .run = RunDevices};
