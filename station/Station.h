// Several units at once. The station looks at a UnitBay, gives every unit a turn on a worker
// thread of its own with an HxwConverter of its own (the job: a download with or without its
// read-back, the security record, or the file information), writes each finished unit into the
// traceability log and tells a listener what happens. Between workers nothing is shared but the
// log and the listener, each behind one lock.
//
// Two ways to run: once over named units (the device commands' repeated --unit), or as a station
// that waits for units and gives each a turn as soon as it is attached. A unit that had its turn
// (whatever the result) gets no other until it has been removed and attached again.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceOps.h"
#include "device/LinkTimeouts.h"
#include "device/UnitBay.h"

class TraceLog;

// What every unit's turn does.
struct StationJob {
    enum class Kind { Download, Security, Info };
    Kind What = Kind::Download;
    std::string Path;       // Download: the file, sent under its own name
    bool Verify = false;    // Download: then read the unit's file back and compare
    SecurityRecord Record{};  // Security, and Download with SendSecurity
    bool SendSecurity = false;  // Download: then send the security record
    LinkTimeouts Timeouts;
    uint32_t UploadPauseMs = 10;  // the pause before an upload's first block (tests shorten it)
};

// The job's file, as the log names it: read once before the first unit.
struct JobFile {
    std::string Name;  // without its folder
    uint64_t Size = 0;
    std::string Sha256;          // 64 lower-case hexadecimal digits
    bool IsHxw = false;          // its header is an HXW header
    bool HasCheckSum = false;    // ... with its checksum field written
    uint16_t CheckSum = 0;
};

// One unit's turn, as it ended.
struct UnitOutcome {
    AttachedUnit Unit;
    bool Ok = false;                 // every operation succeeded (and the read-back matched)
    uint32_t Result = 0;             // the failing operation's code; 0 when none failed
    std::string Message;             // what came of it, in the operator's words
    std::vector<std::string> Done;   // the operations that ran: "download", "verify", "security", "info"
    double Seconds = 0;
    bool HasInfo = false;            // Info: what the unit holds
    UnitFileInfo Info;
    bool Interrupted = false;        // cut short by Abort
    bool MayHoldPartial = false;     // cut short in the middle of sending the unit a file
};

// What the station reports, one event at a time.
struct StationEvent {
    enum class Kind { Attached, Started, Progress, Finished, Removed, Summary };
    Kind What = Kind::Attached;
    AttachedUnit Unit;                 // every kind but Summary
    std::string Operation;             // Started, Progress: "download", "verify", "security", "info"
    unsigned Percent = 0;              // Progress
    const UnitOutcome* Outcome = nullptr;  // Finished
    // Summary
    unsigned Units = 0, Succeeded = 0, Failed = 0;
    double Seconds = 0;
    bool Interrupted = false;
    std::vector<std::string> MayHoldPartial;  // ids of units that may hold a partial file
};

// Standard output is shared by the log ("--log -") and the event stream: whoever writes a line to
// it holds this lock, so lines never run into each other.
std::mutex& StationOutputLock();

class StationListener {
  public:
    virtual ~StationListener() = default;
    // Called on the station's or a worker's thread, never two at a time.
    virtual void OnEvent(const StationEvent& event) = 0;
};

class Station {
  public:
    // log may be null (no log); listener may be null.
    Station(UnitBay& bay, StationJob job, StationListener* listener, TraceLog* log);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Reads the job's file (size, SHA-256, HXW checksum field). 0, or 0x7000 when it cannot be
    // opened or read (problem then says why). Both runs call it when it was not called.
    uint32_t Prepare(std::string& problem);
    const JobFile& File() const { return file_; }

    // At most n units at once (0: no bound); the others wait their turn.
    void SetMaxParallel(unsigned n) { maxParallel_ = n; }
    // How long the station waits for the bay between looks (100 ms unless told).
    void SetPollMs(uint32_t ms) { pollMs_ = ms ? ms : 1; }

    // One turn for each unit of ids, all at once; outcomes in the order of ids. A unit not
    // attached fails with 0x4000 without a turn.
    std::vector<UnitOutcome> RunOnce(const std::vector<std::string>& ids);
    // Waits for units and gives each a turn as it appears, until count units have had theirs
    // (0: no end) or Stop, and the turns under way have ended. Outcomes in the order they ended.
    std::vector<UnitOutcome> RunStation(uint32_t count);

    // Both only set a flag, so a signal handler may call them. Stop: no new turn starts; turns
    // under way finish. Abort: turns under way end at once, their transfers failing.
    void Stop() { stop_.store(true); }
    void Abort() {
        stop_.store(true);
        abort_.store(true);
    }
    bool Stopping() const { return stop_.load(); }

    // Whether the log refused a line (the station then stopped: a unit it cannot record is not done).
    bool LogFailed() const { return logFailed_.load(); }

  private:
    struct Turn;
    void StartTurn(Turn& turn);
    void Work(Turn& turn);
    void Finish(Turn& turn);
    void Emit(const StationEvent& event);
    void EmitSummary(const std::vector<UnitOutcome>& outcomes, double seconds);
    std::vector<AttachedUnit> Look();

    UnitBay& bay_;
    StationJob job_;
    StationListener* listener_;
    TraceLog* log_;
    JobFile file_;
    bool prepared_ = false;
    unsigned maxParallel_ = 0;
    uint32_t pollMs_ = 100;
    std::atomic<bool> stop_{false}, abort_{false}, logFailed_{false};
    std::mutex eventLock_;
    friend class StationProgress;
};
