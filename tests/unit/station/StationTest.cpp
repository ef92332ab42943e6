// The station over the emulator bay: units plugged in, pulled out and put back while it runs,
// each programmed once per attachment, every turn in the log; Stop, Abort and the count.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/File.h"
#include "base/Interruption.h"
#include "device/emulator/EmulatorBay.h"
#include "image/HxwHeader.h"
#include "station/EventStream.h"
#include "station/Sha256.h"
#include "station/Station.h"
#include "station/TraceLog.h"
#include "tests/support/DeviceTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {
using namespace std::chrono_literals;

// Every event, as the stream writes it and as it came.
class Recorder final : public StationListener {
  public:
    // Each event is rendered by EventStream::Line with a fixed time text "t" and parsed back, so
    // the tests check the same JSON the stream would write. The lock makes the recorder usable
    // from threads other than the test's own, and notify_all wakes any WaitFor so it can count
    // again.
    void OnEvent(const StationEvent& e) override {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(nlohmann::json::parse(EventStream::Line(e, "t")));
        events_.push_back(e);
        if (e.Outcome) outcomes_.push_back(*e.Outcome);
        changed_.notify_all();
    }
    // Waits (up to 20 s) until n events of kind for unit (any unit when "") have come.
    bool WaitFor(const char* kind, const std::string& unit, size_t n = 1) {
        // The predicate is checked again after every notification. The call returns false if the
        // count is still short after 20 seconds.
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, 20s, [&] { return CountLocked(kind, unit) >= n; });
    }
    size_t Count(const char* kind, const std::string& unit = "") {
        std::lock_guard<std::mutex> hold(lock_);
        return CountLocked(kind, unit);
    }
    // Returns a copy taken under the lock, so the caller can read it while more events keep
    // arriving.
    std::vector<nlohmann::json> Lines() {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }

  private:
    // The caller must already hold lock_. A line without a "unit" field counts as unit "", so it
    // only matches when no unit is asked for.
    size_t CountLocked(const char* kind, const std::string& unit) const {
        size_t n = 0;
        for (const auto& l : lines_)
            if (l["event"] == kind && (unit.empty() || l.value("unit", "") == unit)) ++n;
        return n;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> lines_;
    std::vector<StationEvent> events_;
    std::vector<UnitOutcome> outcomes_;
};

// An HXW image: its header with a written checksum field, then a body.
std::string HxwImage(size_t bodyBytes, uint16_t sum) {
    char header[hxw::kHeaderBytes];
    // The header is written first and its checksum field is then overwritten with sum. The trace
    // log's "hxw_checksum" therefore shows sum, for example 0x1A2B shows as "1A2B".
    hxw::HxwHeader::For(HxwFileType(0), 0, uint32_t(bodyBytes - 1)).Write(header);
    hxw::FormatCheckSumField(sum, header + hxw::kCheckSumFieldOffset);
    const auto body = Pattern(bodyBytes, 3);
    // The image is the header followed by the body. With a 5000-byte body the whole image is the
    // 5512 bytes named in the verify message.
    return std::string(header, sizeof header) + std::string(body.begin(), body.end());
}

// Splits the file at each '\n' and parses every line as JSON. A last line with no newline fails
// the test and is dropped.
std::vector<nlohmann::json> LogLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    const std::string text = ReadWhole(path);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "a line without its end";
        if (end == std::string::npos) break;
        lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

struct Bench {
    TempFolder dir;
    // This uses dir, so dir has to be declared above it for its member initializer to run first.
    std::string bay = dir.file("bay");
    Bench() { EXPECT_TRUE(hxw::MakeFolder(bay)); }
    // A unit plugged in: made beside the others and renamed into place in one step, with its faults.
    std::string Plug(const std::string& name, const std::string& faults = "") {
        // The dot-named staging folder is skipped by the bay's listing. The rename makes the unit
        // appear in one step, already holding its fault file, so the bay never sees it without its
        // faults. A staging folder left behind by Pull is reused, which keeps its unit.bin, and
        // any fault file it already has stays when faults is empty.
        const std::string staging = bay + "/." + name;
        if (hxw::KindOf(staging) != hxw::PathKind::Folder) {
            EXPECT_TRUE(hxw::MakeFolder(staging));
        }
        if (!faults.empty()) {
            EXPECT_TRUE(WriteWhole(staging + "/fault", faults));
        }
        EXPECT_EQ(std::rename(staging.c_str(), (bay + "/" + name).c_str()), 0);
        return Id(name);
    }
    // Pulled out, kept aside (its folder renamed to a dot name) so it can be put back as it was.
    void Pull(const std::string& name) {
        // Renaming to the dot name hides the unit from the bay but keeps its folder, so Plug can
        // put it back as it was.
        EXPECT_EQ(std::rename((bay + "/" + name).c_str(), (bay + "/." + name).c_str()), 0);
    }
    std::string Id(const std::string& name) const { return "emulator-bay:" + bay + "/" + name; }
    std::string Held(const std::string& name) const { return ReadWhole(bay + "/" + name + "/unit.bin"); }
};

StationJob DownloadJob(const std::string& path, bool verify) {
    StationJob job;
    job.What = StationJob::Kind::Download;
    job.Path = path;
    job.Verify = verify;
    job.UploadPauseMs = 0;
    return job;
}

// RunOnce returns one outcome per given id, in the given order (u2, u3, u1, absent), not in name
// order. The absent unit fails with 0x4000 and has done nothing. u3, with fail-bulk=4, fails its
// download with 0x4002 and is flagged as possibly holding a partial file.
TEST(Station, RunsOnceOnNamedUnitsInParallelAndLogsEach) {
    Bench b;
    const std::string image = HxwImage(5000, 0x1A2B);
    const std::string file = b.dir.file("PROG.HXW");
    ASSERT_TRUE(WriteWhole(file, image));
    const std::string u1 = b.Plug("u1"), u2 = b.Plug("u2"), bad = b.Plug("u3", "fail-bulk=4");
    EmulatorBay bay(b.bay);
    Recorder events;
    TraceLog log;
    ASSERT_TRUE(log.Open(b.dir.file("trace.jsonl")));
    Station station(bay, DownloadJob(file, true), &events, &log);
    const auto outcomes = station.RunOnce({u2, bad, u1, b.Id("absent")});
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].Unit.Id, u2);
    EXPECT_TRUE(outcomes[0].Ok) << outcomes[0].Message;
    // The 5512 bytes are the whole image, header included.
    EXPECT_EQ(outcomes[0].Message, "verified: 5512 bytes identical");
    EXPECT_EQ(outcomes[0].Done, (std::vector<std::string>{"download", "verify"}));
    EXPECT_FALSE(outcomes[1].Ok);
    EXPECT_EQ(outcomes[1].Result, 0x4002u);
    EXPECT_EQ(outcomes[1].Done, std::vector<std::string>{"download"});
    EXPECT_TRUE(outcomes[1].MayHoldPartial);
    EXPECT_TRUE(outcomes[2].Ok);
    EXPECT_FALSE(outcomes[3].Ok);
    EXPECT_EQ(outcomes[3].Result, 0x4000u);
    EXPECT_TRUE(outcomes[3].Done.empty());
    EXPECT_EQ(b.Held("u1"), image);
    EXPECT_EQ(b.Held("u2"), image);

    // One line per unit that had a turn; the absent one had none.
    const auto lines = LogLines(b.dir.file("trace.jsonl"));
    // The absent unit never had a turn, so only three lines are written.
    ASSERT_EQ(lines.size(), 3u);
    Sha256 sha;
    sha.Update(image.data(), image.size());
    const std::string digest = sha.FinishHex();
    std::map<std::string, nlohmann::json> byUnit;
    for (const auto& l : lines) {
        byUnit[l["unit"]] = l;
        // Every line carries the full set of keys, whether the turn succeeded or failed.
        for (const char* key : {"time", "host", "unit", "serial", "vendor", "product", "file", "size", "hxw_checksum",
                                "sha256", "operations", "ok", "result", "result_hex", "message", "seconds"})
            EXPECT_TRUE(l.contains(key)) << key;
        EXPECT_EQ(l["file"], "PROG.HXW");
        EXPECT_EQ(l["size"], image.size());
        EXPECT_EQ(l["hxw_checksum"], "1A2B");
        EXPECT_EQ(l["sha256"], digest);
        // Vendor and product are written as four-digit hex text, not as numbers.
        EXPECT_EQ(l["vendor"], "1079");
        EXPECT_EQ(l["product"], "0002");
    }
    EXPECT_EQ(byUnit[bad]["ok"], false);
    EXPECT_EQ(byUnit[bad]["result_hex"], "4002");
    EXPECT_EQ(byUnit[u1]["serial"], "u1");
    EXPECT_EQ(byUnit[u1]["operations"], nlohmann::json::parse(R"(["download","verify"])"));
    // The units run in parallel, yet the lines are appended in time order. The fixed-width UTC
    // text makes string comparison follow time.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1]["time"], lines[i]["time"]);

    // The summary is the last event. It counts four units: u1 and u2 succeeded, while u3 and the
    // absent unit failed.
    const auto summary = events.Lines().back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["schema"], 1);
    EXPECT_EQ(summary["units"], 4);
    EXPECT_EQ(summary["succeeded"], 2);
    EXPECT_EQ(summary["failed"], 2);
}

// corrupt-upload=300 makes the read-back differ at offset 299, which is 12Bh. The byte sent there
// is 'v', 76h. The download itself succeeded, so Result stays 0 and only the message reports the
// failed verify.
TEST(Station, AReadBackThatDiffersFailsTheUnit) {
    Bench b;
    const std::string file = b.dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(1000, 'v')));
    const std::string unit = b.Plug("u1", "corrupt-upload=300");
    EmulatorBay bay(b.bay);
    TraceLog log;
    ASSERT_TRUE(log.Open(b.dir.file("trace.jsonl")));
    Station station(bay, DownloadJob(file, true), nullptr, &log);
    const auto outcomes = station.RunOnce({unit});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].Ok);
    EXPECT_EQ(outcomes[0].Result, 0u);
    EXPECT_EQ(outcomes[0].Message, "verify failed: first difference at offset 299 (12Bh): sent 76h, read back 89h");
    const auto lines = LogLines(b.dir.file("trace.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["ok"], false);
    EXPECT_EQ(lines[0]["message"], outcomes[0].Message);
}

// An interruption of the program is the station's to answer (Stop, Abort): the engines of its
// workers do not stop a unit in progress on their own. A request the command has not yet passed
// on as Stop already holds back new units: one plugged in just after a Ctrl+C does not start.
TEST(Station, TurnsDoNotReadTheProgramsInterruption) {
    Bench b;
    const std::string file = b.dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(2000, 'i')));
    const std::string unit = b.Plug("u1");
    EmulatorBay bay(b.bay);
    Station station(bay, DownloadJob(file, true), nullptr, nullptr);
    // The interruption is requested before RunOnce and left standing throughout, yet the turn
    // still succeeds.
    hxw::RequestInterruption(2);
    const auto outcomes = station.RunOnce({unit});
    // It is cleared straight away, so no later check or test sees it.
    hxw::ClearInterruption();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].Ok) << outcomes[0].Message;
    EXPECT_EQ(b.Held("u1"), std::string(2000, 'i'));

    Recorder events;
    Station waiting(bay, DownloadJob(file, false), &events, nullptr);
    waiting.SetPollMs(10);
    hxw::RequestInterruption(2);
    std::vector<UnitOutcome> none;
    // With a count of 0, RunStation keeps running until Stop. The outcomes are read only after
    // join.
    std::thread run([&] { none = waiting.RunStation(0); });
    const std::string late = b.Plug("late");
    // The late unit is seen and reported as attached, but the standing interruption keeps it from
    // being started.
    EXPECT_TRUE(events.WaitFor("attached", late));
    std::this_thread::sleep_for(200ms);  // twenty looks at the bay
    waiting.Stop();
    run.join();
    hxw::ClearInterruption();
    EXPECT_EQ(events.Count("started"), 0u);
    EXPECT_TRUE(none.empty());
}

// A Security job sends the built record to both units, and each unit keeps it as security.sec.
// Then a download job with SendSecurity set sends the record after the download, and after the
// verify when there is one. An Info job reports the name and size of the file a unit holds.
TEST(Station, SecurityAndInfoTurns) {
    Bench b;
    b.Plug("u1");
    b.Plug("u2");
    EmulatorBay bay(b.bay);
    StationJob security;
    security.What = StationJob::Kind::Security;
    security.Record = BuildSecurityRecord(1, "AB12", "100", 0);
    Station send(bay, security, nullptr, nullptr);
    for (const auto& o : send.RunOnce({b.Id("u1"), b.Id("u2")})) {
        EXPECT_TRUE(o.Ok) << o.Message;
        EXPECT_EQ(o.Done, std::vector<std::string>{"security"});
    }
    EXPECT_EQ(ReadWhole(b.bay + "/u2/security.sec"), std::string(security.Record.begin(), security.Record.end()));

    // A download followed by the security record, as the station command's --security gives it.
    const std::string file = b.dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(600, 'q')));
    for (const bool verify : {false, true}) {
        StationJob both = DownloadJob(file, verify);
        both.SendSecurity = true;
        both.Record = BuildSecurityRecord(0, "", "", verify ? 1 : 0);
        Station station(bay, both, nullptr, nullptr);
        const auto outcomes = station.RunOnce({b.Id("u1")});
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].Ok) << outcomes[0].Message;
        EXPECT_EQ(outcomes[0].Done, verify ? (std::vector<std::string>{"download", "verify", "security"})
                                           : (std::vector<std::string>{"download", "security"}));
        EXPECT_EQ(ReadWhole(b.bay + "/u1/security.sec"), std::string(both.Record.begin(), both.Record.end()));
        EXPECT_EQ(b.Held("u1"), std::string(600, 'q'));
    }

    StationJob info;
    info.What = StationJob::Kind::Info;
    Station ask(bay, info, nullptr, nullptr);
    const auto outcomes = ask.RunOnce({b.Id("u1")});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].Ok);
    EXPECT_TRUE(outcomes[0].HasInfo);
    EXPECT_EQ(outcomes[0].Info.Name, "PROG.BIN");
    EXPECT_EQ(outcomes[0].Info.Size, 600u);
    // u2 only ever received a security record, never a download.
    const auto empty = ask.RunOnce({b.Id("u2")});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].Message, "The unit holds no file.");
}

// Three units plugged at different moments: one fails its transfer through its own fault file,
// one is pulled out and put back (programmed again, once), one stays (programmed once only).
TEST(Station, ProgramsEachUnitOncePerAttachment) {
    Bench b;
    const std::string file = b.dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(3000, 'p')));
    EmulatorBay bay(b.bay);
    Recorder events;
    TraceLog log;
    ASSERT_TRUE(log.Open(b.dir.file("trace.jsonl")));
    // A 20 ms poll is what makes the later 200 ms sleep equal to ten looks at the bay.
    Station station(bay, DownloadJob(file, true), &events, &log);
    station.SetPollMs(20);
    std::vector<UnitOutcome> outcomes;
    std::thread run([&] { outcomes = station.RunStation(0); });

    // Each unit is plugged only after the one before has finished. This fixes the log order as
    // stays, failing, moved, moved, which is why lines[1] is the failing unit.
    const std::string stays = b.Plug("stays");
    ASSERT_TRUE(events.WaitFor("finished", stays));
    const std::string failing = b.Plug("failing", "fail-bulk=2");
    ASSERT_TRUE(events.WaitFor("finished", failing));
    const std::string moved = b.Plug("moved");
    ASSERT_TRUE(events.WaitFor("finished", moved));
    // Waiting for "removed" before plugging again makes sure the station saw the unit leave, so
    // putting it back counts as a new attachment.
    b.Pull("moved");
    ASSERT_TRUE(events.WaitFor("removed", moved));
    b.Plug("moved");
    ASSERT_TRUE(events.WaitFor("finished", moved, 2));
    std::this_thread::sleep_for(200ms);  // ten more looks at the bay: nothing new starts
    station.Stop();
    run.join();

    EXPECT_EQ(events.Count("started", stays), 1u);
    EXPECT_EQ(events.Count("started", failing), 1u);
    EXPECT_EQ(events.Count("started", moved), 2u);
    EXPECT_EQ(events.Count("attached", moved), 2u);
    ASSERT_EQ(outcomes.size(), 4u);
    std::map<std::string, int> ok, failed;
    // Tallies the outcomes per serial, kept apart by success.
    for (const auto& o : outcomes) (o.Ok ? ok : failed)[o.Unit.Serial]++;
    EXPECT_EQ(ok, (std::map<std::string, int>{{"stays", 1}, {"moved", 2}}));
    EXPECT_EQ(failed, (std::map<std::string, int>{{"failing", 1}}));

    const auto lines = LogLines(b.dir.file("trace.jsonl"));
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1]["time"], lines[i]["time"]);
    EXPECT_EQ(lines[1]["serial"], "failing");
    EXPECT_EQ(lines[1]["ok"], false);
    // The file here is plain repeated bytes rather than an image built by HxwImage, and the
    // failing unit's line holds null for its checksum.
    EXPECT_EQ(lines[1]["hxw_checksum"], nullptr);
    const auto summary = events.Lines().back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["succeeded"], 3);
    EXPECT_EQ(summary["failed"], 1);
    // The run was ended by Stop, so the summary marks it as interrupted.
    EXPECT_EQ(summary["interrupted"], true);
}

// RunStation(2) returns on its own after two units are done. The third unit is reported as
// attached but never started.
TEST(Station, EndsAfterCountUnits) {
    Bench b;
    const std::string file = b.dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(700, 'c')));
    for (const char* name : {"a", "b", "c"}) b.Plug(name);
    EmulatorBay bay(b.bay);
    Recorder events;
    Station station(bay, DownloadJob(file, false), &events, nullptr);
    station.SetPollMs(10);
    const auto outcomes = station.RunStation(2);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(events.Count("started"), 2u);
    EXPECT_EQ(events.Count("attached"), 3u);
    for (const auto& o : outcomes) EXPECT_TRUE(o.Ok);
}

// Two units in progress, slowed by their rate: Stop lets them finish and starts no other;
// Abort ends them at once and names them as units that may hold a partial file.
TEST(Station, StopFinishesTurnsUnderWayAndAbortEndsThem) {
    // Each mode gets a fresh bench and bay, so nothing carries over from the Stop pass into the
    // Abort pass.
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "stop");
        Bench b;
        const std::string file = b.dir.file("PROG.BIN");
        // At 40000 bytes a second, 30000 bytes take 0.75 s per unit, so both are still
        // transferring when Stop comes.
        ASSERT_TRUE(WriteWhole(file, std::string(30000, 's')));
        EmulatorBay bay(b.bay);
        Recorder events;
        Station station(bay, DownloadJob(file, false), &events, nullptr);
        station.SetPollMs(10);
        const std::string u1 = b.Plug("u1", "rate=40000"), u2 = b.Plug("u2", "rate=40000");
        std::vector<UnitOutcome> outcomes;
        std::thread run([&] { outcomes = station.RunStation(0); });
        // Both units must be under way before Stop, so the test sees how turns in progress are
        // treated.
        ASSERT_TRUE(events.WaitFor("progress", u1));
        ASSERT_TRUE(events.WaitFor("progress", u2));
        station.Stop();
        if (abort) station.Abort();
        // A unit plugged after Stop must not start: the started count stays at 2.
        b.Plug("late");
        run.join();
        EXPECT_EQ(events.Count("started"), 2u);
        ASSERT_EQ(outcomes.size(), 2u);
        for (const auto& o : outcomes) {
            EXPECT_EQ(o.Ok, !abort) << o.Message;
            EXPECT_EQ(o.Interrupted, abort);
            EXPECT_EQ(o.MayHoldPartial, abort);
        }
        const auto summary = events.Lines().back();
        // Under Abort both units are named as possibly holding a partial file. Under Stop none
        // are.
        EXPECT_EQ(summary["may_hold_partial"].size(), abort ? 2u : 0u);
        // Progress: at most about ten a second per unit (each transfer here takes 0.75 s).
        EXPECT_LE(events.Count("progress", u1), 12u);
    }
}

// RunStation(3) returns after three outcomes. These are "other", "pulled" failing when its folder
// disappears during the transfer (20000 bytes at 40000 a second, about 0.5 s), and "pulled" again
// after it is put back.
TEST(Station, AUnitPulledMidTransferFailsAloneAndComesBackForAnotherTurn) {
    Bench b;
    const std::string file = b.dir.file("PROG.BIN");
    ASSERT_TRUE(WriteWhole(file, std::string(20000, 'm')));
    EmulatorBay bay(b.bay);
    Recorder events;
    Station station(bay, DownloadJob(file, false), &events, nullptr);
    station.SetPollMs(10);
    const std::string pulled = b.Plug("pulled", "rate=40000"), other = b.Plug("other", "rate=40000");
    std::vector<UnitOutcome> outcomes;
    std::thread run([&] { outcomes = station.RunStation(3); });
    ASSERT_TRUE(events.WaitFor("progress", pulled));
    b.Pull("pulled");
    ASSERT_TRUE(events.WaitFor("finished", pulled));
    ASSERT_TRUE(events.WaitFor("finished", other));
    // The failed turn does not recreate the pulled unit's folder.
    EXPECT_EQ(hxw::KindOf(b.bay + "/pulled"), hxw::PathKind::Missing);
    b.Plug("pulled");
    run.join();
    ASSERT_EQ(outcomes.size(), 3u);
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& o : outcomes) seen.emplace_back(o.Unit.Serial, o.Ok);
    // The turns finish in no fixed order, so the pairs are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"other", true}, {"pulled", false}, {"pulled", true}}));
}

}  // namespace
