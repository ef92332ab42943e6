/*
 * Runs one job (download, security record or file info) on many units of a bay, each unit a Turn
 * with its own worker thread. Prepare reads the download file once, hashing it and checking its
 * header for the log. RunOnce serves a fixed list of ids, while RunStation keeps watching the bay
 * for units plugged in and pulled out. In both, the calling thread polls the turns: it starts
 * workers through StartTurn, and each worker runs Work, then Finish, which logs, emits Finished
 * and sets Ended last. Only then does the calling thread join and reap the turn. Setting abort_
 * makes every port fail; stop_ holds back new turns.
 */
#include "station/Station.h"

#include <algorithm>
#include <set>

#include "base/File.h"
#include "base/Interruption.h"
#include "base/ResultCodes.h"
#include "device/ForwardingPort.h"
#include "engine/HxwConverter.h"
#include "engine/OperationTexts.h"
#include "image/HxwHeader.h"
#include "station/Sha256.h"
#include "station/StationVerify.h"
#include "station/TraceLog.h"

// A function-local static: one mutex shared by all station output in the process.
std::mutex& StationOutputLock() {
    static std::mutex lock;
    return lock;
}

namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The port a worker's engine talks through: the bay's port, until the station aborts; then every
// open and transfer fails at once, so the operation under way ends through its own failure path
// (link closed, code kept).
class AbortablePort final : public ForwardingPort {
  public:
    AbortablePort(UnitPort& port, const std::atomic<bool>& abort) : ForwardingPort(port), abort_(abort) {}

  private:
    bool Reachable(bool) override { return !abort_; }
    // The reference to the station's flag means a store there is seen on each worker port's next
    // open or transfer.
    const std::atomic<bool>& abort_;
};

std::string CodeMessage(uint32_t code) {
    std::string message;
    ResultMessage(message, code);
    // Line feeds are dropped so the code's text reads as one phrase before any detail appended in
    // parentheses.
    message.erase(std::remove(message.begin(), message.end(), '\n'), message.end());
    return message;
}

std::string BaseName(const std::string& path) {
    // Either separator counts: "C:\img\a.hxw" gives "a.hxw", and a path with no separator is
    // returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// A unit's progress bar, as events: a percentage of the range, sent when it changes and at most
// every 100 ms (the last position always).
class StationProgress final : public Progress {
  public:
    StationProgress(Station& station, const AttachedUnit& unit, const char* operation)
        : station_(station), unit_(unit), operation_(operation) {}
    void SetRange(uint32_t low, uint32_t high) override {
        range_ = {low, high};
        began_ = true;
    }
    void SetPos(uint32_t pos) override {
        // For example, a range of 1000h..2000h with pos 1800h gives 800h * 100 / 1000h = 50. An
        // empty or inverted range reports 100.
        const uint64_t span = range_.second > range_.first ? range_.second - range_.first : 0;
        const unsigned percent =
            span ? unsigned((uint64_t(std::clamp(pos, range_.first, range_.second) - range_.first) * 100) / span) : 100;
        const auto now = Clock::now();
        // last_ starts at ~0u, so the first position is always sent. A changed percentage below
        // 100 waits out 100 ms since the last event; 100 is sent at once.
        if (percent == last_ || (percent < 100 && now - lastSent_ < std::chrono::milliseconds(100))) return;
        last_ = percent;
        lastSent_ = now;
        StationEvent e;
        e.What = StationEvent::Kind::Progress;
        e.Unit = unit_;
        e.Operation = operation_;
        e.Percent = percent;
        station_.Emit(e);
    }
    std::pair<uint32_t, uint32_t> GetRange() const override { return range_; }
    // Whether the data phase began (the range is set once the unit accepted the command).
    bool Began() const { return began_; }

  private:
    Station& station_;
    const AttachedUnit& unit_;
    const char* operation_;
    // Until SetRange is called, positions are read against 0..100.
    std::pair<uint32_t, uint32_t> range_{0, 100};
    unsigned last_ = ~0u;
    Clock::time_point lastSent_{};
    bool began_ = false;
};

// Ended is atomic because the worker sets it while the polling thread reads it; the other flags
// are touched only by the polling thread. The worker holds a reference to its Turn, so each Turn
// lives behind a unique_ptr and keeps its address while containers move.
struct Station::Turn {
    AttachedUnit Unit;
    std::unique_ptr<UnitPort> Port;
    std::thread Worker;
    bool Started = false;
    bool Reaped = false;
    std::atomic<bool> Ended{false};
    UnitOutcome Outcome;
};

Station::Station(UnitBay& bay, StationJob job, StationListener* listener, TraceLog* log)
    : bay_(bay), job_(std::move(job)), listener_(listener), log_(log) {}

Station::~Station() = default;

uint32_t Station::Prepare(std::string& problem) {
    // prepared_ is set before any reading, so later runs on this station do not prepare again.
    prepared_ = true;
    file_ = JobFile{};
    // Only a download has a file; the other jobs leave file_ empty.
    if (job_.What != StationJob::Kind::Download) return 0;
    file_.Name = BaseName(job_.Path);
    hxw::File f;
    if (!f.Open(job_.Path, "rb")) {
        problem = job_.Path + " cannot be opened";
        return rc::FileOpen;
    }
    Sha256 sha;
    std::vector<uint8_t> buffer(1 << 16);
    char header[hxw::kHeaderBytes];
    size_t headerBytes = 0;
    for (;;) {
        const size_t n = f.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        // The first kHeaderBytes bytes are copied out across as many reads as it takes, while
        // every byte is hashed and counted.
        if (headerBytes < sizeof header) {
            const size_t k = std::min(n, sizeof header - headerBytes);
            std::copy_n(buffer.data(), k, header + headerBytes);
            headerBytes += k;
        }
        sha.Update(buffer.data(), n);
        file_.Size += n;
    }
    // Read returns 0 both at end of file and on an error, so ferror tells them apart.
    if (std::ferror(f.Handle())) {
        problem = job_.Path + " cannot be read";
        return rc::FileOpen;
    }
    file_.Sha256 = sha.FinishHex();
    // A file shorter than a header is hashed but never taken as HXW. It counts as HXW when the
    // header check found no problem or still recognised a type. Only then is its stored checksum
    // kept.
    if (headerBytes == sizeof header) {
        const hxw::HeaderCheck check = hxw::CheckHeader(header);
        file_.IsHxw = check.Problem.empty() || check.Type >= 0;
        if (file_.IsHxw && check.Stored) {
            file_.HasCheckSum = true;
            file_.CheckSum = *check.Stored;
        }
    }
    return 0;
}

void Station::Emit(const StationEvent& event) {
    if (!listener_) return;
    // Workers and the polling thread emit concurrently; eventLock_ makes the listener see one
    // event at a time.
    std::lock_guard<std::mutex> hold(eventLock_);
    listener_->OnEvent(event);
}

std::vector<AttachedUnit> Station::Look() {
    std::vector<AttachedUnit> units;
    // A failed listing is taken as no units attached.
    if (bay_.List(units) != PortOk) units.clear();
    return units;
}

void Station::StartTurn(Turn& turn) {
    turn.Started = true;
    StationEvent e;
    e.What = StationEvent::Kind::Started;
    e.Unit = turn.Unit;
    e.Operation = job_.What == StationJob::Kind::Download ? "download"
                  : job_.What == StationJob::Kind::Security ? "security"
                                                            : "info";
    Emit(e);
    // If the open fails, Port is left null, and Work then reports UsbInit with "no longer
    // attached". The Started event has already gone out before the open.
    if (bay_.Open(turn.Unit.Id, turn.Port) != PortOk) turn.Port.reset();
    turn.Worker = std::thread([this, &turn] { Work(turn); });
}

void Station::Work(Turn& turn) {
    const auto t0 = Clock::now();
    UnitOutcome& o = turn.Outcome;
    o.Unit = turn.Unit;
    uint32_t code = 0;
    bool differs = false;  // the read-back did not match (the unit answered every request)
    std::string detail;
    if (!turn.Port) {
        code = rc::UsbInit;
        detail = "the unit is no longer attached";
    } else {
        AbortablePort port(*turn.Port, abort_);
        HxwConverter engine;
        engine.SetUnitPort(&port);
        // Stop and Abort say what an interruption does to this unit, not the engine's own reading.
        engine.Device().SetFollowsInterruption(false);
        engine.SetLinkTimeouts(job_.Timeouts);
        engine.SetUploadPause(job_.UploadPauseMs);
        switch (job_.What) {
            case StationJob::Kind::Download: {
                o.Done.push_back("download");
                StationProgress progress(*this, turn.Unit, "download");
                code = engine.DownloadFile(job_.Path, file_.Name, progress);
                if (code) {
                    // The unit may hold part of the file only if the data phase began, that is,
                    // once the progress range was set.
                    o.MayHoldPartial = progress.Began();
                    break;
                }
                o.Message = texts::Downloaded(file_.Name);
                if (job_.Verify) {
                    o.Done.push_back("verify");
                    StationProgress back(*this, turn.Unit, "verify");
                    bool same = false;
                    code = VerifyUnitFile(engine, job_.Path, file_.Name, file_.Size, back, same, o.Message);
                    // differs marks a clean read-back whose contents did not match: Result stays
                    // 0, but Ok becomes false.
                    differs = !code && !same;
                    // The security record is not sent after a failed or differing verify.
                    if (code || differs) break;
                }
                if (job_.SendSecurity) {
                    o.Done.push_back("security");
                    code = engine.SendSecurityRecord(job_.Record);
                    if (!code) o.Message += "; " + std::string(texts::kSecuritySent);
                }
                break;
            }
            case StationJob::Kind::Security:
                o.Done.push_back("security");
                code = engine.SendSecurityRecord(job_.Record);
                if (!code) o.Message = texts::kSecuritySent;
                break;
            case StationJob::Kind::Info:
                o.Done.push_back("info");
                if (!engine.OpenLink()) {
                    code = engine.LastResult = rc::UsbInit;
                    break;
                }
                code = engine.ReadUnitFileInfo(o.Info);
                if (code) break;
                engine.CloseLink();
                o.HasInfo = true;
                // An empty name with size 0 is reported as no file; otherwise the message is the
                // name and size, e.g. "a.hxw, 4096 bytes".
                o.Message = o.Info.Name.empty() && o.Info.Size == 0 ? "The unit holds no file."
                                                                     : o.Info.Name + ", " + std::to_string(o.Info.Size) + " bytes";
                break;
        }
    }
    o.Result = code;
    o.Ok = code == 0 && !differs;
    // On failure, the code's text replaces any success message. A detail is added when the station
    // aborted ("interrupted"), when an open failed on a unit that had an attach problem, or when
    // the port was never opened.
    if (code) {
        o.Interrupted = abort_.load();
        o.Message = CodeMessage(code);
        if (o.Interrupted)
            detail = "interrupted";
        else if (code == rc::UsbInit && !turn.Unit.Problem.empty())
            detail = turn.Unit.Problem;
        if (!detail.empty()) o.Message += " (" + detail + ")";
    }
    o.Seconds = SecondsSince(t0);
    Finish(turn);
}

void Station::Finish(Turn& turn) {
    UnitOutcome& o = turn.Outcome;
    // The unit counts as done once its line is on the device.
    if (log_ && !log_->Record(o, file_)) {
        logFailed_.store(true);
        Stop();
        o.Ok = false;
        if (!o.Result) o.Result = rc::FileWrite;
        o.Message += " (the log line could not be written)";
    }
    StationEvent e;
    e.What = StationEvent::Kind::Finished;
    e.Unit = turn.Unit;
    e.Outcome = &o;
    Emit(e);
    // Ended is set last, after every use of the turn by this worker, so the polling thread joins
    // only a worker that has finished with it.
    turn.Ended.store(true);
}

void Station::EmitSummary(const std::vector<UnitOutcome>& outcomes, double seconds) {
    StationEvent e;
    e.What = StationEvent::Kind::Summary;
    e.Units = unsigned(outcomes.size());
    for (const UnitOutcome& o : outcomes) {
        (o.Ok ? e.Succeeded : e.Failed)++;
        if (o.MayHoldPartial) e.MayHoldPartial.push_back(o.Unit.Id);
    }
    e.Seconds = seconds;
    // Interrupted reports stop_, not abort_.
    e.Interrupted = stop_.load();
    Emit(e);
}

std::vector<UnitOutcome> Station::RunOnce(const std::vector<std::string>& ids) {
    const auto t0 = Clock::now();
    std::string problem;
    const uint32_t prepared = prepared_ ? 0 : Prepare(problem);
    const std::vector<AttachedUnit> units = Look();
    std::vector<std::unique_ptr<Turn>> turns;
    std::vector<UnitOutcome> outcomes(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        auto turn = std::make_unique<Turn>();
        auto it = std::find_if(units.begin(), units.end(), [&](const AttachedUnit& u) { return u.Id == ids[i]; });
        // An id not found in the bay gets a placeholder unit with empty serial and problem and
        // zero vendor and product ids.
        turn->Unit = it != units.end() ? *it : AttachedUnit{ids[i], "", 0, 0, ""};
        // These turns get their outcome here without a thread. Marking them Started, Reaped and
        // Ended keeps the loop from starting or joining them.
        if (prepared || it == units.end()) {
            // No turn: the file cannot be read, or the unit is not there.
            UnitOutcome& o = turn->Outcome;
            o.Unit = turn->Unit;
            o.Result = prepared ? prepared : rc::UsbInit;
            o.Message = CodeMessage(o.Result) + " (" + (prepared ? problem : "no such unit is attached") + ")";
            turn->Started = turn->Reaped = true;
            turn->Ended = true;
        }
        turns.push_back(std::move(turn));
    }
    for (;;) {
        unsigned running = 0;
        bool waiting = false;
        for (auto& turn : turns) {
            // A turn is joined only after its worker set Ended, so the join does not block the
            // polling.
            if (turn->Started && !turn->Reaped && turn->Ended) {
                turn->Worker.join();
                turn->Port.reset();
                turn->Reaped = true;
            }
            if (turn->Started && !turn->Reaped) ++running;
            if (!turn->Started) waiting = true;
        }
        if (waiting && !stop_) {
            for (auto& turn : turns) {
                // maxParallel_ of 0 means no limit. With 3 ids and a limit of 2, two start in the
                // first pass, and the third waits until one is reaped.
                if (turn->Started || (maxParallel_ && running >= maxParallel_)) continue;
                StartTurn(*turn);
                ++running;
            }
        }
        // The loop ends when nothing runs and either nothing waits or the station was stopped;
        // waiting turns are then left unstarted.
        if (!running && (!waiting || stop_)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t i = 0; i < turns.size(); ++i) {
        outcomes[i] = turns[i]->Outcome;
        // A turn never started keeps a default outcome, marked interrupted and failed.
        if (!turns[i]->Started) {
            outcomes[i].Unit = turns[i]->Unit;
            outcomes[i].Interrupted = true;
            outcomes[i].Message = "not started: the run was interrupted";
        }
    }
    EmitSummary(outcomes, SecondsSince(t0));
    return outcomes;
}

std::vector<UnitOutcome> Station::RunStation(uint32_t count) {
    const auto t0 = Clock::now();
    std::vector<UnitOutcome> outcomes;
    std::string problem;
    // If the file cannot be prepared, no unit is touched, and the summary reports zero units.
    if (!prepared_ && Prepare(problem)) {
        EmitSummary(outcomes, 0);
        return outcomes;
    }
    // The map is ordered by id, so new turns start in id order.
    std::map<std::string, std::unique_ptr<Turn>> present;  // the units attached, by id
    std::vector<std::unique_ptr<Turn>> leaving;            // removed while their turn goes on
    uint32_t started = 0;
    auto reap = [&](Turn& turn) {
        if (!turn.Started || turn.Reaped || !turn.Ended) return;
        turn.Worker.join();
        turn.Port.reset();
        turn.Reaped = true;
        outcomes.push_back(turn.Outcome);
    };
    auto removed = [&](const Turn& turn) {
        StationEvent e;
        e.What = StationEvent::Kind::Removed;
        e.Unit = turn.Unit;
        Emit(e);
    };
    for (;;) {
        const std::vector<AttachedUnit> units = Look();
        std::set<std::string> now;
        for (const AttachedUnit& u : units) now.insert(u.Id);
        // Pulled out: gone from the bay. A turn under way ends by itself (its transfers fail).
        for (auto it = present.begin(); it != present.end();) {
            if (now.count(it->first)) {
                ++it;
                continue;
            }
            removed(*it->second);
            // A pulled unit whose worker is still running moves to leaving until that worker is
            // reaped; any other pulled turn is dropped, and a finished, reaped one has already
            // added its outcome.
            if (it->second->Started && !it->second->Reaped) leaving.push_back(std::move(it->second));
            it = present.erase(it);
        }
        for (auto& turn : leaving) reap(*turn);
        leaving.erase(std::remove_if(leaving.begin(), leaving.end(), [](const auto& t) { return t->Reaped; }),
                      leaving.end());
        // Plugged in: new to the bay, and not still ending a turn from before it was pulled out.
        for (const AttachedUnit& u : units) {
            if (present.count(u.Id)) continue;
            // A unit plugged back in while its old turn is still ending is taken up only on a
            // later pass, after that turn is reaped.
            if (std::any_of(leaving.begin(), leaving.end(), [&](const auto& t) { return t->Unit.Id == u.Id; }))
                continue;
            auto turn = std::make_unique<Turn>();
            turn->Unit = u;
            StationEvent e;
            e.What = StationEvent::Kind::Attached;
            e.Unit = u;
            Emit(e);
            present.emplace(u.Id, std::move(turn));
        }
        // Turns of pulled units still count toward maxParallel_.
        unsigned running = unsigned(leaving.size());
        for (auto& [id, turn] : present) {
            reap(*turn);
            if (turn->Started && !turn->Reaped) ++running;
        }
        // A Ctrl+C that has come but that the command's watcher has not taken yet holds back new
        // turns too: a unit plugged in just after it must not start.
        const bool stopping = stop_ || hxw::Interrupted();
        for (auto& [id, turn] : present) {
            // count caps the turns started, and 0 means no cap. Once it is reached, units plugged
            // in later are listed as attached but never started.
            if (stopping || (count && started >= count) || (maxParallel_ && running >= maxParallel_)) break;
            if (turn->Started) continue;
            StartTurn(*turn);
            ++started;
            ++running;
        }
        // The loop ends only when no turn runs, and either the station was stopped or count
        // outcomes have been gathered.
        if (!running && (stop_ || (count && outcomes.size() >= count))) break;
        // Between passes, the polling thread waits for a change in the bay, up to pollMs_.
        bay_.WaitForChange(running || !stop_ ? pollMs_ : 0);
    }
    EmitSummary(outcomes, SecondsSince(t0));
    return outcomes;
}
