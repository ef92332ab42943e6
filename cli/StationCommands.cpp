// Several units from the command line, over station/: the device commands on several units at
// once and the station command. What the terminal shows is drawn here; what happens to each unit
// is the station's.
#include "cli/StationCommands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "base/File.h"
#include "base/Format.h"
#include "base/Interruption.h"
#include "base/ResultCodes.h"
#include "cli/CliReport.h"
#include "cli/DeviceCommands.h"
#include "device/emulator/EmulatorBay.h"
#include "station/EventStream.h"
#include "station/TraceLog.h"

namespace {
using Clock = std::chrono::steady_clock;
// Its length without the terminating NUL is sizeof kBayPrefix - 1, which is 13; the code below
// uses that to cut the prefix off.
const char kBayPrefix[] = "emulator-bay:";

// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// looks at nothing past the first character.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The faults every emulated unit starts with.
bool EnvironmentFaults(UnitFaults& faults, std::string& problem) {
    // An unset variable means no faults and succeeds; a set one must parse fully, or the unknown
    // token is named in the problem.
    const char* env = std::getenv("TESSMARK_UNIT_FAULT");
    if (!env) return true;
    std::string bad;
    if (ParseUnitFaults(env, faults, bad)) return true;
    problem = "TESSMARK_UNIT_FAULT: unknown fault '" + bad + "'";
    return false;
}

// Trailing separators are dropped first, keeping a lone "/", and the path is split at its last /
// or \: "bay/u1/" gives name u1 and parent bay, "u1" gives parent ".", and "/u1" gives parent "/".
std::string ParentOf(const std::string& path, std::string& name) {
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t cut = p.find_last_of("/\\");
    if (cut == std::string::npos) {
        name = p;
        return ".";
    }
    name = p.substr(cut + 1);
    return cut == 0 ? p.substr(0, 1) : p.substr(0, cut);
}

// The bench a command's --unit values name and the units on it ("all" for every one attached).
struct Bench {
    // The bay the units come from, owned by the bench.
    std::unique_ptr<UnitBay> bay;
    std::vector<std::string> ids;  // as given; resolved against the bay's list at the start
    // Set when every attached unit is meant: "all" on the default bay, or a whole emulator bay.
    bool all = false;
};

// Either every value names an emulator bay or none does. One bay value means the whole bay;
// several must be units in a single bay folder; otherwise the build's default bay is used, with
// "all" or the unit ids as given. On failure, problem holds the reason.
bool ChooseBench(const std::vector<std::string>& values, Bench& bench, std::string& problem) {
    // Whether the bench is emulated is decided by the first value; the loop then rejects any value
    // that disagrees.
    const bool emulated = !values.empty() && StartsWith(values[0], kBayPrefix);
    for (const std::string& v : values) {
        if (StartsWith(v, kBayPrefix) != emulated) {
            problem = "the units of one command come from one bench: emulator-bay:... cannot be mixed with others";
            return false;
        }
        if (StartsWith(v, "emulator:")) {
            problem = "emulator:DIR is one unit on its own; several emulated units are the sub-folders of "
                      "--unit emulator-bay:DIR";
            return false;
        }
    }
    if (emulated) {
        UnitFaults faults;
        if (!EnvironmentFaults(faults, problem)) return false;
        if (values.size() == 1) {
            // The bay itself: every unit in it.
            const std::string dir = values[0].substr(sizeof kBayPrefix - 1);
            if (dir.empty()) {
                problem = "--unit emulator-bay: needs a folder";
                return false;
            }
            bench.bay = std::make_unique<EmulatorBay>(dir, faults);
            bench.all = true;
            return true;
        }
        // Units of one bay, each as emulator-bay:DIR/NAME.
        std::string name, dir = ParentOf(values[0].substr(sizeof kBayPrefix - 1), name);
        auto bay = std::make_unique<EmulatorBay>(dir, faults);
        for (const std::string& v : values) {
            std::string n, d = ParentOf(v.substr(sizeof kBayPrefix - 1), n);
            if (d != dir) {
                problem = "the units of one command come from one bay: " + v + " is not in " + dir;
                return false;
            }
            // IdOf turns the sub-folder's name into the bay's id for that unit.
            bench.ids.push_back(bay->IdOf(n));
        }
        bench.bay = std::move(bay);
        return true;
    }
    // A null bay means the default bay could not be made; MakeDefaultBay is relied on to fill
    // problem in that case.
    bench.bay = MakeDefaultBay(problem);
    if (!bench.bay) return false;
    for (const std::string& v : values) {
        if (v == "all")
            bench.all = true;
        else
            bench.ids.push_back(v);
    }
    return true;
}

// The ids of the units to run on: every attached one for "all", else each value matched by id,
// or by serial number ("usb:SERIAL"). A value that names no attached unit stays as it is (its
// unit then fails with 0x4000).
std::vector<std::string> ResolveUnits(Bench& bench) {
    // The bay is listed once, and every value is resolved against that snapshot.
    std::vector<AttachedUnit> units;
    bench.bay->List(units);
    std::vector<std::string> ids;
    // add keeps the first occurrence and its order, so an id named twice, or named and also
    // covered by "all", runs once.
    auto add = [&](const std::string& id) {
        for (const std::string& have : ids)
            if (have == id) return;
        ids.push_back(id);
    };
    // With "all", the attached units come first, in the bay's order, and then any explicit values
    // not already in the list.
    if (bench.all)
        for (const AttachedUnit& u : units) add(u.Id);
    for (const std::string& v : bench.ids) {
        std::string id = v;
        for (const AttachedUnit& u : units) {
            // "usb:ABC" is matched against serial ABC, and a plain value is also tried as a
            // serial; units with an empty serial never match by serial, and if several units
            // match, the last one wins.
            const std::string serial = StartsWith(v, "usb:") ? v.substr(4) : v;
            if (u.Id == v || (!u.Serial.empty() && u.Serial == serial)) id = u.Id;
        }
        add(id);
    }
    return ids;
}

// Result codes as four hex digits with a 0x prefix, e.g. 0x4000.
std::string CodeText(uint32_t code) { return hxw::Format("0x%04X", unsigned(code)); }

std::string SecondsText(double s) { return hxw::Format("%.1f s", s); }

// The verdict column of a unit.
std::string ResultText(const UnitOutcome& o) {
    if (o.Ok) {
        for (const std::string& d : o.Done)
            if (d == "verify") return "verified";
        return "done";
    }
    if (o.Done.empty() && o.Interrupted) return "not started";
    if (o.Result) return "failed " + CodeText(o.Result);
    return "failed";
}

// One line and bar per unit, redrawn in place on a terminal; elsewhere a line per unit that
// starts or ends. Nothing with --json (the report or the event stream says it all).
class UnitsBoard final : public StationListener {
  public:
    // live redraws a block of rows in place; otherwise events print as plain lines. quiet drops
    // everything.
    UnitsBoard(bool live, bool quiet) : live_(live), quiet_(quiet) {}

    void OnEvent(const StationEvent& e) override {
        // Summary is filtered out before RowOf, so it never creates a row.
        if (quiet_ || e.What == StationEvent::Kind::Summary) return;
        // A unit gets its row on its first event, and rows stay in the order the units were first
        // seen.
        Row& row = RowOf(e.Unit.Id);
        std::string line;
        switch (e.What) {
            case StationEvent::Kind::Attached:
                row.state = "waiting";
                line = e.Unit.Id + ": attached";
                break;
            case StationEvent::Kind::Started:
                row.state = e.Operation;
                row.percent = 0;
                row.start = Clock::now();
                line = e.Unit.Id + ": " + e.Operation + " started";
                break;
            case StationEvent::Kind::Progress:
                row.state = e.Operation;
                // Progress changes only the row and prints no line, so a non-terminal log holds
                // just the starts, ends, attaches and removals.
                row.percent = e.Percent;
                break;
            case StationEvent::Kind::Finished:
                row.state = ResultText(*e.Outcome) + ", " + SecondsText(e.Outcome->Seconds);
                // A percent of -1 hides the bar, leaving only the state text.
                row.percent = -1;
                line = e.Unit.Id + ": " + ResultText(*e.Outcome) + " (" + e.Outcome->Message + ") in " +
                       SecondsText(e.Outcome->Seconds);
                break;
            case StationEvent::Kind::Removed:
                row.state = "removed";
                row.percent = -1;
                line = e.Unit.Id + ": removed";
                break;
            case StationEvent::Kind::Summary:
                break;
        }
        if (!live_) {
            if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
            return;
        }
        const auto now = Clock::now();
        // Progress redraws are limited to one every 100 ms; every other kind of event redraws at
        // once. lastDraw_ starts at the clock's epoch, so the first progress event always draws.
        if (e.What == StationEvent::Kind::Progress && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        Draw();
    }

  private:
    struct Row {
        std::string id, state = "waiting";
        int percent = -1;
        Clock::time_point start = Clock::now();
    };
    // Rows are appended and never removed; the reference returned is used within one OnEvent,
    // before any further push_back could move the rows.
    Row& RowOf(const std::string& id) {
        for (Row& r : rows_)
            if (r.id == id) return r;
        rows_.push_back(Row{id});
        return rows_.back();
    }
    void Draw() {
        std::string text;
        // The cursor goes up as many lines as the last draw wrote, so each draw overwrites the
        // previous block, and a row added since then lands below it.
        if (drawn_) text += "\x1b[" + std::to_string(drawn_) + "A";
        for (const Row& r : rows_) {
            std::string line = r.id;
            // Ids are padded to 32 columns so the bars line up; a longer id pushes its own bar to
            // the right.
            if (line.size() < 32) line.resize(32, ' ');
            if (r.percent >= 0) {
                // The bar has 20 cells of 5 % each: 47 % fills 9 cells with # and leaves 11 with
                // -.
                const int filled = r.percent / 5;
                line += " [" + std::string(size_t(filled), '#') + std::string(size_t(20 - filled), '-') + "] ";
                char pct[16];
                std::snprintf(pct, sizeof pct, "%3d %% ", r.percent);
                line += pct + r.state;
            } else {
                line += " " + r.state;
            }
            // The carriage return and the erase-line sequence clear what the row held before, so a
            // shorter state leaves no leftover characters.
            text += "\r\x1b[2K" + line + "\n";
        }
        drawn_ = rows_.size();
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    bool live_, quiet_;
    std::vector<Row> rows_;
    // The number of lines the last draw wrote, which the next draw moves back over.
    size_t drawn_ = 0;
    Clock::time_point lastDraw_{};
};

Json OutcomeJson(const UnitOutcome& o) {
    Json u = {{"unit", o.Unit.Id},
              {"serial", o.Unit.Serial},
              {"vendor", Hex4(o.Unit.VendorId)},
              {"product", Hex4(o.Unit.ProductId)},
              {"ok", o.Ok},
              {"result", o.Result},
              {"result_hex", Hex4(o.Result)},
              {"message", o.Message},
              {"operations", o.Done},
              {"seconds", Rounded(o.Seconds, 3)},
              {"interrupted", o.Interrupted},
              {"may_hold_partial", o.MayHoldPartial}};
    // The file key is absent without information, null when the information is empty (no name and
    // size 0), and otherwise an object with name and size.
    if (o.HasInfo) u["file"] = o.Info.Name.empty() && o.Info.Size == 0 ? Json(nullptr) : Json{{"name", o.Info.Name}, {"size", o.Info.Size}};
    return u;
}

// The table at the end: unit, result, seconds.
void PrintTable(const std::vector<UnitOutcome>& outcomes) {
    // The unit column is at least 4 wide, to fit its heading, and grows to the longest id.
    size_t width = 4;
    for (const UnitOutcome& o : outcomes) width = std::max(width, o.Unit.Id.size());
    Say("%-*s  %-18s %8s  %s\n", int(width), "unit", "result", "seconds", "message");
    for (const UnitOutcome& o : outcomes)
        Say("%-*s  %-18s %8.2f  %s\n", int(width), o.Unit.Id.c_str(), ResultText(o).c_str(), o.Seconds,
            o.Message.c_str());
}

// The Ctrl+C requests the station took: it answers them itself (the first stops new turns, the
// second ends those under way) and takes each off the program's flag, so the run ends by its
// units' results, not as an interrupted operation.
int gRequests = 0;
// The first signal seen, kept for the exit status; later signals do not replace it.
int gSignal = 0;

// Runs the station on a thread of its own while this one watches for Ctrl+C. Returns the outcomes.
std::vector<UnitOutcome> RunWatched(Station& station, const std::function<std::vector<UnitOutcome>()>& run,
                                    bool quiet) {
    // The station runs on a worker thread that writes outcomes. This thread polls the interruption
    // flag every 20 ms and reads outcomes only after join.
    hxw::InstallInterruptionHandlers();
    std::vector<UnitOutcome> outcomes;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        outcomes = run();
        done = true;
    });
    while (!done) {
        if (const int requests = hxw::InterruptionRequests()) {
            if (!gSignal) gSignal = hxw::InterruptionSignal();
            gRequests += requests;
            // The station is told before the request leaves the flag, which it also reads.
            if (gRequests >= 2)
                station.Abort();
            else
                station.Stop();
            // Clearing the flag here keeps the rest of the program from treating the run as one
            // interrupted operation.
            hxw::ClearInterruption();
            if (gRequests < 2 && !quiet)
                std::fprintf(stderr, "stopping: no new unit starts; units in progress finish (Ctrl+C again ends "
                                     "them at once)\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    return outcomes;
}

// The warnings go to stderr even with --json; the report's may_hold_partial field carries the same
// ids.
void NamePartialUnits(const std::vector<UnitOutcome>& outcomes) {
    for (const UnitOutcome& o : outcomes)
        if (o.MayHoldPartial) std::fprintf(stderr, "warning: %s may hold a partial file\n", o.Unit.Id.c_str());
}

int Finish(const std::vector<UnitOutcome>& outcomes, bool aborted) {
    CliReport& report = *CliReport::Current();
    // Counts failed units and keeps the code of the first failing unit that has a non-zero code.
    size_t failed = 0;
    uint32_t firstCode = 0;
    for (const UnitOutcome& o : outcomes) {
        if (o.Ok) continue;
        ++failed;
        if (!firstCode) firstCode = o.Result;
    }
    NamePartialUnits(outcomes);
    Json units = Json::array();
    std::vector<std::string> partial;
    for (const UnitOutcome& o : outcomes) {
        units.push_back(OutcomeJson(o));
        if (o.MayHoldPartial) partial.push_back(o.Unit.Id);
    }
    report.Fields()["units"] = units;
    report.Fields()["may_hold_partial"] = partial;
    // E.g. "3 of 4 units succeeded".
    const std::string line = std::to_string(outcomes.size() - failed) + " of " + std::to_string(outcomes.size()) +
                             " units succeeded";
    Say("%s\n", line.c_str());
    // Failures are reported with the first unit's code, or with rc::UsbInit when no failing unit
    // carried a code; a fully successful run is reported with 0.
    report.Result(failed ? (firstCode ? firstCode : rc::UsbInit) : 0, line);
    // An aborted run exits with 128 plus the signal number, or 130 when no signal was recorded,
    // even if every unit succeeded.
    if (aborted) return 128 + (gSignal ? gSignal : 2);
    return failed ? kExitFailure : kExitOk;
}
}  // namespace

// Every unit option's value, in the order the options were given.
std::vector<std::string> UnitValues(const CliArgs& args) {
    std::vector<std::string> values;
    for (const auto& [name, value] : args.options)
        if (name == "unit") values.push_back(value);
    return values;
}

bool NamesSeveralUnits(const std::vector<std::string>& values) {
    // A single value counts as several units when it is "all" or starts with the bay prefix,
    // whether or not it names a sub-folder.
    return values.size() > 1 || (values.size() == 1 && (values[0] == "all" || StartsWith(values[0], kBayPrefix)));
}

// The steps run in order: choose the bench, give the job and the bay the same timeouts, resolve
// the ids, prepare the station, then run one turn over those ids under the Ctrl+C watch.
int RunOnUnits(const CliArgs& args, const std::vector<std::string>& values, StationJob job) {
    CliReport& report = *CliReport::Current();
    Bench bench;
    std::string problem;
    if (!ChooseBench(values, bench, problem)) return UsageError(problem);
    job.Timeouts = TimeoutsOf(args);
    bench.bay->SetTimeouts(job.Timeouts);
    const std::vector<std::string> ids = ResolveUnits(bench);
    // Ids are resolved only once, so a run with nothing to do fails before any station is built.
    if (ids.empty()) return ReportFailure(rc::UsbInit, "no unit is attached");
    // The board draws live only on a terminal without JSON, and is silent with JSON, where the
    // report's units array takes its place.
    UnitsBoard board(StderrIsTerminal() && !report.Json(), report.Json());
    // No trace log is passed for several units at once; only the station command writes one.
    Station station(*bench.bay, job, &board, nullptr);
    if (const uint32_t code = station.Prepare(problem)) return ReportFailure(code, problem);
    const auto outcomes = RunWatched(station, [&] { return station.RunOnce(ids); }, report.Json());
    if (!report.Json()) PrintTable(outcomes);
    return Finish(outcomes, gRequests >= 2);
}

namespace {
std::string StationHelp() {
    return "usage: tessmark-cli station FILE [--verify] [--security SETTINGS] [--count N] [--log FILE]\n"
           "                            [--unit BENCH] [--timeout MS] [--json]\n"
           "\n"
           "Waits for units and sends each FILE as soon as it is attached, in parallel with the units in\n"
           "progress; with --verify each is then read back and compared, with --security SETTINGS\n"
           "(on|off[,id=ID][,count=N][,buzzer=on|off]) each then gets its security record. A unit that\n"
           "is done is not programmed again until it has been removed and attached again. A live table\n"
           "shows every unit. It ends after N units (--count), or on Ctrl+C: no new unit starts and the\n"
           "units in progress finish; a second Ctrl+C ends them at once and names the units that may hold\n"
           "a partial file. Exit status 0 when every unit it programmed succeeded.\n"
           "\n"
           "--log FILE appends one JSON line per unit (time, host, unit and serial, vendor and product,\n"
           "the file's name, size, HXW checksum and SHA-256, what was done, the result and the seconds),\n"
           "flushed to the disk before the unit counts as done; --log - writes them to stdout.\n"
           "--json prints the event stream on stdout: JSON Lines attached, started, progress, finished,\n"
           "removed and summary, each with \"schema\": 1.\n"
           "--unit BENCH: the build's own units by default; emulator-bay:DIR for a bay of emulated units,\n"
           "one per sub-folder of DIR (a folder made is a unit plugged in, one removed is pulled out).\n";
}

// Up to six digits keeps the value within 1 to 999999 before stoul runs: "000001" passes, while
// "0" and "1000000" are refused.
std::string CheckCountOption(const std::string& n) {
    if (n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
        return "'" + n + "' is not a number of units from 1 to 999999";
    return {};
}

// "on|off[,id=ID][,count=N][,buzzer=on|off]" into the record; "" or the problem.
std::string ParseSecurity(const std::string& text, SecurityRecord* record) {
    int security = -1, buzzer = 1;
    std::string id, count;
    size_t at = 0;
    // The loop runs while at is at most the size, so a trailing comma, or empty text, yields an
    // empty item, which is refused.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (at == 0 && (item == "on" || item == "off")) {
            security = item == "on";
        } else if (key == "id" && value.size() <= 4 && value.find_first_not_of(
                       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos) {
            id = value;
        } else if (key == "count" && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos) {
            count = value;
        } else if (key == "buzzer" && (value == "on" || value == "off")) {
            buzzer = value == "on";
        } else {
            return "'" + item + "' is not on, off, id=ID (up to 4 letters or digits), count=N (up to 5 digits) or "
                   "buzzer=on|off";
        }
        // After the last item comma equals the size, so at moves past it and the loop ends.
        at = comma + 1;
    }
    if (security < 0) return "'" + text + "' does not begin with on or off";
    if (record) *record = BuildSecurityRecord(security, id, count, buzzer);
    return {};
}

// Used as the --security option's check, so the same text passes through ParseSecurity here with
// no record.
std::string CheckSecurity(const std::string& text) { return ParseSecurity(text, nullptr); }

// The file name, the bench and the log are all settled before the station is prepared; in JSON
// mode the event stream on stdout replaces the board and the report object.
int RunStationCommand(const CliArgs& args) {
    CliReport& report = *CliReport::Current();
    const bool json = report.Json();
    StationJob job;
    job.What = StationJob::Kind::Download;
    job.Path = args.positional[0];
    job.Verify = args.Has("verify");
    job.Timeouts = TimeoutsOf(args);
    if (args.Has("security")) {
        job.SendSecurity = true;
        // The parse result is not looked at here; the option's check, CheckSecurity, runs the same
        // parse.
        ParseSecurity(args.Get("security"), &job.Record);
    }
    const std::string name = FileNamePart(job.Path);
    std::string problem;
    // The unit's file name is checked before any bench or unit is touched.
    if (uint32_t refused = CheckUnitFileName(name, problem)) return ReportFailure(refused, problem);
    std::vector<std::string> values = UnitValues(args);
    if (values.size() > 1) return UsageError("station watches one bench: give --unit once");
    Bench bench;
    if (values.empty()) values.push_back("all");
    // The station takes the whole default bay or a whole emulator bay; naming one unit by id is
    // refused.
    if (values[0] != "all" && !StartsWith(values[0], kBayPrefix))
        return UsageError("station takes --unit emulator-bay:DIR, or no --unit for the build's own units");
    // A bench problem here is reported as a rc::UsbInit failure, not as a usage error as in
    // RunOnUnits.
    if (!ChooseBench(values, bench, problem)) return ReportFailure(rc::UsbInit, problem);
    bench.bay->SetTimeouts(job.Timeouts);
    TraceLog log;
    const bool logging = args.Has("log");
    // The log is opened for appending before the station starts, so a log that cannot be opened
    // stops the command before any unit is programmed.
    if (logging && !log.Open(args.Get("log")))
        return ReportFailure(rc::FileWrite, "the log " + args.Get("log") + " cannot be opened for appending");
    EventStream events(stdout);
    UnitsBoard board(StderrIsTerminal(), json);
    StationListener* listener = json ? static_cast<StationListener*>(&events) : &board;
    Station station(*bench.bay, job, listener, logging ? &log : nullptr);
    if (const uint32_t code = station.Prepare(problem)) return ReportFailure(code, problem);
    // Without --count, 0 is passed to RunStation.
    const uint32_t count = args.Has("count") ? uint32_t(std::stoul(args.Get("count"))) : 0;
    if (!json) Say("station: waiting for units (Ctrl+C ends)\n");
    // The event stream is the JSON output: no report object follows it.
    if (json) report.Streamed();
    const auto outcomes = RunWatched(station, [&] { return station.RunStation(count); }, json);
    // The station stops when a log line cannot be written, and the outcomes gathered up to then
    // are still tabled and counted.
    if (station.LogFailed()) std::fprintf(stderr, "error: the log could not be written; the station stopped\n");
    if (!json) PrintTable(outcomes);
    return Finish(outcomes, gRequests >= 2);
}
}  // namespace

// The --unit option's choices hold only the bay prefix; running with no --unit falls back to "all"
// on the default bay.
const CliCommandEntry kStationCommand{
    .name = "station",
    .summary = "program every unit as it is attached, several at once, with a log",
    .positionals = {{"FILE"}},
    .positionalProblem = "station needs one FILE",
    .options = {{.name = "--verify", .about = "read each unit's file back and compare it"},
                {.name = "--security", .value = "SETTINGS", .about = "then send on|off[,id=ID][,count=N][,buzzer=on|off]",
                 .check = CheckSecurity},
                {.name = "--count", .value = "N", .about = "end after N units", .check = CheckCountOption},
                {.name = "--log", .value = "FILE", .about = "append one JSON line per unit ('-': stdout)"},
                {.name = "--unit", .value = "BENCH", .about = "emulator-bay:DIR, or the build's own units",
                 .choices = {"emulator-bay:"}},
                {.name = "--timeout", .value = "MS", .about = "bound of every transfer and reply wait"}},
    .help = StationHelp,
    .run = RunStationCommand};
