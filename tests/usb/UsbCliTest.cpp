// The shipped tessmark-cli against emulated units behind the real libusb: each case builds a
// umockdev test bed, starts the binary under libumockdev-preload and checks its exit, its
// messages, the files on both sides and what went over the wire.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/support/DeviceTestSupport.h"
#include "tests/usb/UsbTestbed.h"

// Declared here so RunCli can copy the test process's own environment into the child's.
extern char** environ;

namespace {
// The result of one run. exit stays -1 only when the spawn itself fails. out and err hold the
// whole captured streams. seconds is wall time from spawn to reap, and cpuSeconds is the child's
// user plus system time taken from rusage.
struct CliRun {
    int exit = -1;
    std::string out, err;
    double seconds = 0, cpuSeconds = 0;
};

// What a test does while tessmark-cli runs: called every 20 ms with its standard output and
// standard error so far.
using WhileRunning = std::function<void(const std::string& out, const std::string& err)>;

// Starts tessmark-cli with the bed's environment and waits for it (never longer than two
// minutes: a hanging child is killed and fails the case).
CliRun RunCli(const UsbTestbed& bed, const std::vector<std::string>& args, bool asOtherUser = false,
              const WhileRunning& during = nullptr) {
    // stdout and stderr go to files in this folder rather than pipes. The callback can then reread
    // them at any moment, and the child never waits for a reader.
    TempFolder io;
    std::vector<std::string> argv;
    // With asOtherUser the binary is started through setpriv. It sets the real and effective uid
    // and gid and drops the supplementary groups before it runs tessmark-cli, so the child has
    // that identity and not the test's.
    if (asOtherUser) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(TM_CLI_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // Copies the test's environment but drops the four variables that are set below or by the bed.
    // Each of them then reaches the child once, with the value this function chooses.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // rfind(prefix, 0) == 0 is a prefix test: it can only match at position 0.
        if (v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("UMOCKDEV_DIR=", 0) == 0 || v.rfind("TZ=", 0) == 0 ||
            v.rfind("ASAN_OPTIONS=", 0) == 0)
            continue;
        env.push_back(v);
    }
    for (const auto& v : bed.ChildEnvironment()) env.push_back(v);
    // Fixing TZ makes any local-time formatting in the child match the UTC strings the tests
    // expect, such as "2010-12-27 10:14:24", whatever the host's zone.
    env.push_back("TZ=UTC");
    // A sanitizer build of tessmark-cli runs with the preload library loaded before its runtime.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    // cargv and cenv point into the buffers of the strings in argv and env, so those vectors must
    // stay unchanged until posix_spawn returns. Both arrays end with nullptr, as exec requires.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::string outPath = io.file("out"), errPath = io.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 are opened onto the files, and each file is truncated
    // first.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CliRun r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does no PATH search, so cargv[0] must be a path. On failure r is returned with
    // exit -1 and empty output.
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << cargv[0];
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    auto lastLook = start;
    // Polls with a non-blocking wait4 about every millisecond, so the callback and the main
    // context keep running while the child works. When wait4 reaps the child it also fills usage
    // with the child's resource use.
    for (;;) {
        pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        // The callback runs at most about once per 20 ms. lastLook is reset before the call, so
        // the interval is counted from the start of the previous call.
        if (during && std::chrono::steady_clock::now() - lastLook > std::chrono::milliseconds(20)) {
            lastLook = std::chrono::steady_clock::now();
            during(ReadWhole(outPath), ReadWhole(errPath));
        }
        // umockdev may dispatch on this thread's main context.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // The two-minute limit is counted from the spawn. After SIGKILL the blocking wait4 reaps
        // the child and collects its usage, so status reports the signal and exit becomes 128 + 9
        // = 137.
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            ADD_FAILURE() << "tessmark-cli hung and was killed";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Measured after the reap, so this includes the polling overhead of up to a millisecond.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Adds user and system time. For example, 1 s 500000 µs of user time and 0 s 250000 µs of
    // system time give 1.5 + 0.25 = 1.75.
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Follows the shell convention: a normal exit gives its status, and death by a signal gives
    // 128 plus the signal number.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The files are read only after the child is reaped, so they hold its complete output.
    r.out = ReadWhole(outPath);
    r.err = ReadWhole(errPath);
    return r;
}

// 27 December 2010, 10:14:24 UTC: DOS date-time 3D9B51CC.
constexpr time_t kStamp = 1293444864;

// Writes size bytes of Pattern(size, 9) and sets both access and modification time to kStamp. The
// info checks read those times back, and the failure test compares against Pattern(4096, 9) to
// show the source was not touched.
std::string MakeSource(const TempFolder& pc, const std::string& name, size_t size) {
    const std::string path = pc.file(name);
    WriteWhole(path, Pattern(size, 9));
    // utimbuf is {actime, modtime}, so both times get the same stamp.
    utimbuf times{kStamp, kStamp};
    utime(path.c_str(), &times);
    return path;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Appended to failing assertions so the report shows the exit code and both streams.
std::string Describe(const CliRun& r) {
    return "exit " + std::to_string(r.exit) + "\nstdout: " + r.out + "\nstderr: " + r.err;
}

// Download, info and upload through one unit: the file comes back byte for byte under its name.
void RoundTrip(const UsbUnitSetup& setup, size_t size) {
    // pc holds the source, unitFolder backs the emulated unit's storage, and back receives the
    // upload.
    TempFolder pc, unitFolder, back;
    UsbTestbed bed;
    // The reference from Add is kept so the unit's vendor requests can be counted after all three
    // runs.
    UsbUnitDevice& unit = bed.Add(setup, unitFolder.str());
    const std::string source = MakeSource(pc, "PROG.HXW", size);

    // Each command is a separate process. The file stays on the emulated unit between runs,
    // because the bed lives for the whole function.
    CliRun down = RunCli(bed, {"download", source});
    ASSERT_EQ(down.exit, 0) << Describe(down);
    EXPECT_EQ(down.out, "Download of a PROG.HXW file was completed.\n");

    CliRun info = RunCli(bed, {"info"});
    ASSERT_EQ(info.exit, 0) << Describe(info);
    // Accessed shows only the date and the high half of the DOS value: 3D9B of 3D9B51CC, while
    // Modified shows all of it.
    EXPECT_TRUE(Contains(info.out, "Name       PROG.HXW\n")) << info.out;
    EXPECT_TRUE(Contains(info.out, "Size       " + std::to_string(size) + " bytes")) << info.out;
    EXPECT_TRUE(Contains(info.out, "Modified   2010-12-27 10:14:24 (3D9B51CCh)")) << info.out;
    EXPECT_TRUE(Contains(info.out, "Accessed   2010-12-27 (3D9Bh)")) << info.out;

    // The upload must create exactly one entry, named as the download was, with the source's
    // bytes.
    CliRun up = RunCli(bed, {"upload", back.str()});
    ASSERT_EQ(up.exit, 0) << Describe(up);
    EXPECT_EQ(up.out, "Upload of a PROG.HXW file was completed.\n");
    EXPECT_EQ(back.Entries(), std::vector<std::string>{"PROG.HXW"});
    EXPECT_EQ(ReadWholeBytes(back.file("PROG.HXW")), ReadWholeBytes(source));
    // The count of vendor requests shows traffic reached this unit, and an empty UnknownRequests
    // list is the wire check every test here ends with.
    EXPECT_GT(unit.VendorRequests(), 0u);
    EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
}

TEST(UsbCli, RoundTripThroughEitherProductId) {
    // Both product ids must work, matching "product 0002 or 0100" in the no-unit message.
    // SCOPED_TRACE prints them in decimal, as 2 and 256.
    for (uint16_t product : {uint16_t(0x0002), uint16_t(0x0100)}) {
        SCOPED_TRACE(product);
        UsbUnitSetup setup;
        setup.ProductId = product;
        RoundTrip(setup, 4660);
    }
}

TEST(UsbCli, RepliesShorterThanTheirReadStillMakeARoundTrip) {
    UsbUnitSetup setup;
    // With ShortReplies set, the same round trip must still come through intact, here with 700
    // bytes.
    setup.Usb.ShortReplies = true;
    RoundTrip(setup, 700);
}

// Failures of one command against the bed: the exit, the message, and nothing sent or kept
// where nothing should be.
struct FailureCase {
    // Printed through SCOPED_TRACE so a failure names its case.
    const char* name;
    // An empty list means the bed has no unit attached.
    std::vector<UsbUnitSetup> units;
    std::string command;             // info, download or upload
    std::vector<std::string> extra;  // further arguments
    std::vector<std::string> err;    // parts of stderr
    bool nothingSent = false;        // no request of the link reached any unit
    bool otherUser = false;          // run as a user without access to root's nodes
};

// Takes the setup by value, applies f to the copy and returns it. A case can thus change one flag
// of UnitAt's setup inline.
template <class F>
UsbUnitSetup With(UsbUnitSetup s, F f) {
    f(s);
    return s;
}

TEST(UsbCli, FailuresGiveTheirCodeAndAMessageAndLoseNothing) {
    // Aggregate initialisation: the fields a case leaves out keep their defaults (nothingSent
    // false, otherUser false). In the last case otherUser is true only when the test runs as root,
    // because setpriv needs that privilege to change uid. Otherwise the NoAccess setting alone
    // must produce the denial.
    const FailureCase cases[] = {
        {"no unit",
         {},
         "info",
         {},
         {"error 0x4000: ", "no unit with vendor 1079 and product 0002 or 0100 is attached"},
         true},
        {"no unit, download", {}, "download", {}, {"error 0x4000: ", "no unit with vendor 1079"}, true},
        {"two units, no choice",
         {UnitAt(2, "TM0001"), UnitAt(3, "TM0002")},
         "download",
         {},
         {"error 0x4000: ", "2 units are attached; choose one with --unit usb:BUS-PORT or --unit usb:SERIAL",
          "usb:1-2  product 0002  serial TM0001", "usb:1-3  product 0002  serial TM0002"},
         true},
        {"a choice no unit fits",
         {UnitAt(2, "TM0001")},
         "info",
         {"--unit", "usb:1-7"},
         {"error 0x4000: ", "no attached unit is usb:1-7", "usb:1-2"},
         true},
        {"bulk transfers never answered",
         {With(UnitAt(2), [](auto& s) { s.Usb.HangBulk = true; })},
         "download",
         {"--timeout", "300"},
         {"error 0x4002: ", "the unit did not answer within 300 ms"}},
        {"bulk IN never answered",
         {With(UnitAt(2), [](auto& s) { s.Usb.HangBulk = true; })},
         "upload",
         {"--timeout", "300"},
         {"error 0x4002: ", "the unit did not answer within 300 ms"}},
        {"only acknowledgements",
         {With(UnitAt(2), [](auto& s) { s.Usb.AcksOnly = true; })},
         "info",
         {"--timeout", "400"},
         {"error 0x4002: ", "the unit did not answer within 400 ms"}},
        {"only acknowledgements, download",
         {With(UnitAt(2), [](auto& s) { s.Usb.AcksOnly = true; })},
         "download",
         {"--timeout", "400"},
         {"error 0x4002: ", "the unit did not answer within 400 ms"}},
        {"the unit's own code",
         {With(UnitAt(2), [](auto& s) { s.Unit.FirstResult = 0x0E07; })},
         "download",
         {},
         {"error 0x0E07: "}},
        {"interface busy",
         {With(UnitAt(2), [](auto& s) { s.Usb.InterfaceBusy = true; })},
         "info",
         {},
         {"error 0x4000: ", "in use by another program"},
         true},
        {"unplugged during a download",
         {With(UnitAt(2), [](auto& s) { s.Usb.UnplugAfterBulk = 3; })},
         "download",
         {},
         {"error 0x4002: ", "unplugged"}},
        {"unplugged during an upload",
         {With(UnitAt(2), [](auto& s) { s.Usb.UnplugAfterBulk = 3; })},
         "upload",
         {},
         {"error 0x4002: ", "unplugged"}},
        {"no access to the node",
         {With(UnitAt(2), [](auto& s) { s.Usb.NoAccess = true; })},
         "info",
         {},
         {"error 0x4000: ", "permission denied", "60-tessmark.rules", "udevadm"},
         true,
         geteuid() == 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder pc, back;
        UsbTestbed bed;
        // Gives each unit its own storage folder. For the no-unit cases the vector is empty and
        // the loop below adds nothing.
        std::vector<TempFolder> folders(c.units.size());
        std::vector<UsbUnitDevice*> units;
        // Before an upload, every unit already holds these 4096 bytes, so the checks can show that
        // a failed upload leaves them as they were.
        const std::vector<uint8_t> held = Pattern(4096, 5);
        for (size_t i = 0; i < c.units.size(); ++i) {
            units.push_back(&bed.Add(c.units[i], folders[i].str()));
            if (c.command == "upload") {
                UnitFileInfo info;
                info.Name = "HELD.HXW";
                info.Size = uint32_t(held.size());
                units.back()->Unit().StoreFile(info, held);
            }
        }
        std::vector<std::string> args = {c.command};
        std::string source;
        // The assignment inside push_back records the source path. For info and upload, source
        // stays empty, and the local-file check below is skipped.
        if (c.command == "download") args.push_back(source = MakeSource(pc, "PROG.HXW", 4096));
        if (c.command == "upload") {
            args.push_back(back.str());
            // An earlier file of that name stays as it was.
            WriteWhole(back.file("HELD.HXW"), std::vector<uint8_t>{1, 2, 3});
        }
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Every path under the bed is opened to all users, and then each unit's node is closed
        // again to 0600. Only the node is then out of reach of the other user.
        if (c.otherUser) {
            // The other user reaches the bed (its sockets included) but not the unit's node.
            for (const auto& e : fs::recursive_directory_iterator(bed.Root()))
                fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
            // recursive_directory_iterator does not visit the root itself, so the root's
            // permissions are set separately.
            fs::permissions(bed.Root(), fs::perms::all, fs::perm_options::add);
            // NodePath is appended to Root, so it is taken as relative to the bed's root.
            for (auto* u : units) chmod((bed.Root() + u->NodePath()).c_str(), 0600);
        }
        CliRun r = RunCli(bed, args, c.otherUser);
        // Every case must fail with exit 1 and an empty stdout: the message goes only to stderr.
        EXPECT_EQ(r.exit, 1) << Describe(r);
        EXPECT_EQ(r.out, "");
        // Each part must appear somewhere in stderr. Their order is not checked.
        for (const auto& part : c.err)
            EXPECT_TRUE(Contains(r.err, part)) << "missing: " << part << "\n" << r.err;
        for (size_t i = 0; i < units.size(); ++i) {
            // Only the cases marked nothingSent require zero vendor requests. The others may have
            // talked to the unit before failing.
            if (c.nothingSent) {
                EXPECT_EQ(units[i]->VendorRequests(), 0u);
            }
            UnitFileInfo info;
            std::vector<uint8_t> data;
            // A failed download leaves the unit without the file; an upload leaves its file.
            if (c.command == "upload") {
                // StoredFile returns true and fills data when the unit holds a file. That file
                // must still be the held bytes.
                EXPECT_TRUE(units[i]->Unit().StoredFile(info, data) && data == held);
            } else {
                // For info and download no unit may hold a file: info never stores one, and a
                // failed download must keep none.
                EXPECT_FALSE(units[i]->Unit().StoredFile(info, data));
            }
        }
        if (!source.empty()) {
            EXPECT_EQ(ReadWholeBytes(source), Pattern(4096, 9)) << "the local file is unchanged";
        }
        if (c.command == "upload") {
            // Only the file written before the run may be in back, with its three bytes unchanged.
            EXPECT_EQ(back.Entries(), std::vector<std::string>{"HELD.HXW"}) << "no partial file";
            EXPECT_EQ(ReadWholeBytes(back.file("HELD.HXW")), (std::vector<uint8_t>{1, 2, 3}));
        }
        EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
    }
}

// Choosing by bus and port or by serial must both pick the same unit: 1-3 and TM0002 are index 1,
// while 1-2 and TM0001 are index 0.
TEST(UsbCli, AChoicePicksOneOfSeveralUnits) {
    struct Case {
        std::string choice;
        size_t chosen;
    } cases[] = {{"usb:1-3", 1}, {"usb:1-2", 0}, {"usb:TM0002", 1}, {"usb:TM0001", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        TempFolder pc, a, b;
        UsbTestbed bed;
        // The pointers are in Add order, so their index matches Case::chosen.
        UsbUnitDevice* units[] = {&bed.Add(UnitAt(2, "TM0001"), a.str()), &bed.Add(UnitAt(3, "TM0002"), b.str())};
        CliRun r = RunCli(bed, {"download", MakeSource(pc, "PROG.HXW", 1000), "--unit", c.choice});
        ASSERT_EQ(r.exit, 0) << Describe(r);
        for (size_t i = 0; i < 2; ++i) {
            UnitFileInfo info;
            std::vector<uint8_t> data;
            // Exactly the chosen unit stores the file, and the other stores nothing.
            EXPECT_EQ(units[i]->Unit().StoredFile(info, data), i == c.chosen) << i;
        }
    }
}

TEST(UsbCli, DevicesListsTheAttachedUnits) {
    TempFolder a, b;
    UsbTestbed bed;
    bed.Add(UnitAt(2, "TM0001"), a.str());
    // A unit added without a serial is listed as "(none)" in the text and as "" in the JSON.
    bed.Add(With(UnitAt(4), [](auto& s) { s.ProductId = 0x0100; }), b.str());
    CliRun r = RunCli(bed, {"devices"});
    ASSERT_EQ(r.exit, 0) << Describe(r);
    EXPECT_EQ(r.out,
              "usb:1-2  product 0002  serial TM0001  may be opened\n"
              "usb:1-4  product 0100  serial (none)  may be opened\n");

    // The same list as JSON: one object, the units as an array.
    CliRun j = RunCli(bed, {"devices", "--json"});
    ASSERT_EQ(j.exit, 0) << Describe(j);
    // parse throws on text that is not JSON, which fails the test.
    const auto listed = nlohmann::json::parse(j.out);
    EXPECT_EQ(listed["exit"], 0);
    EXPECT_EQ(listed["command"], "devices");
    ASSERT_EQ(listed["units"].size(), 2u) << j.out;
    EXPECT_EQ(listed["units"][0]["unit"], "usb:1-2");
    EXPECT_EQ(listed["units"][0]["serial"], "TM0001");
    EXPECT_EQ(listed["units"][0]["may_open"], true);
    EXPECT_EQ(listed["units"][1]["product"], "0100");
    EXPECT_EQ(listed["units"][1]["serial"], "");

    // Listing an empty bed succeeds with exit 0 and a message, unlike info, which fails with
    // 0x4000.
    UsbTestbed empty;
    CliRun none = RunCli(empty, {"devices"});
    EXPECT_EQ(none.exit, 0) << Describe(none);
    EXPECT_EQ(none.out, "No unit is attached (vendor 1079, product 0002 or 0100).\n");
    none = RunCli(empty, {"devices", "--json"});
    // With no unit, "units" must be an empty array, not null or missing.
    EXPECT_EQ(nlohmann::json::parse(none.out)["units"], nlohmann::json::array()) << none.out;
}

// Not a timed test: it prints the figures the project keeps (a 256 KiB download through the bed,
// and the processor time tessmark-cli spends while the unit keeps it waiting with acknowledgements).
TEST(UsbCli, Figures) {
    {
        TempFolder pc, unitFolder;
        UsbTestbed bed;
        bed.Add(UnitAt(2), unitFolder.str());
        // Only the exit is asserted. The times are printed and no limit is checked.
        CliRun r = RunCli(bed, {"download", MakeSource(pc, "BIG.HXW", 256 * 1024)});
        ASSERT_EQ(r.exit, 0) << Describe(r);
        std::printf(
            "figure: 256 KiB download through the test bed: %.2f s wall, %.2f s CPU of tessmark-cli\n",
            r.seconds, r.cpuSeconds);
    }
    {
        TempFolder unitFolder;
        UsbTestbed bed;
        // With AcksOnly and a 3000 ms timeout the command is expected to fail after about 3 s. The
        // printed CPU time shows how much of that wait the child spends running.
        bed.Add(With(UnitAt(2), [](auto& s) { s.Usb.AcksOnly = true; }), unitFolder.str());
        CliRun r = RunCli(bed, {"info", "--timeout", "3000"});
        EXPECT_EQ(r.exit, 1) << Describe(r);
        std::printf("figure: a 3 s reply wait of acknowledgements: %.2f s wall, %.2f s CPU of tessmark-cli\n",
                    r.seconds, r.cpuSeconds);
    }
}
}  // namespace

namespace {
// --wait: the command waits for a unit plugged in after it started, and gives up after its time
// with the failure it would have had at once.
TEST(UsbCli, WaitLetsAUnitBePluggedInAfterTheCommandStarted) {
    TempFolder pc, unitFolder;
    UsbTestbed bed;
    const std::string source = MakeSource(pc, "PROG.HXW", 3000);
    // unit stays null until the callback adds it, and it is checked once the run ends.
    UsbUnitDevice* unit = nullptr;
    // The unit is added only after stderr says "waiting up to", that is, once the command has
    // looked and found nothing. The !unit test makes it happen once.
    CliRun r = RunCli(bed, {"download", source, "--wait", "60"}, false,
                      [&](const std::string&, const std::string& err) {
                          // Plugged in once the command has looked, found nothing and waits.
                          if (!unit && Contains(err, "waiting up to"))
                              unit = &bed.Add(UnitAt(2, "LATE"), unitFolder.str());
                      });
    ASSERT_EQ(r.exit, 0) << Describe(r);
    EXPECT_EQ(r.out, "Download of a PROG.HXW file was completed.\n");
    // stderr must hold both lines, in this order.
    EXPECT_TRUE(Contains(r.err, "waiting up to 60 s for a unit to be attached...\na unit is attached\n"))
        << r.err;
    ASSERT_NE(unit, nullptr);
    UnitFileInfo info;
    std::vector<uint8_t> data;
    EXPECT_TRUE(unit->Unit().StoredFile(info, data) && data == ReadWholeBytes(source));

    // With --wait 1 on an empty bed, the run fails after the wait with the same error as the case
    // without --wait.
    UsbTestbed empty;
    CliRun none = RunCli(empty, {"info", "--wait", "1"});
    EXPECT_EQ(none.exit, 1) << Describe(none);
    EXPECT_TRUE(Contains(none.err, "waiting up to 1 s for a unit to be attached...\n")) << none.err;
    EXPECT_TRUE(Contains(none.err, "error 0x4000: ")) << none.err;
    EXPECT_TRUE(Contains(none.err, "no unit with vendor 1079")) << none.err;
}
}  // namespace

namespace {
// The events of a station's --json stream (one object a line) naming a unit.
size_t CountEvents(const std::string& out, const std::string& event, const std::string& unit) {
    // Lines that are not JSON come back discarded from parse(…, nullptr, false) and are skipped.
    // value() turns a missing key into "", which never matches.
    size_t n = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto e = nlohmann::json::parse(line, nullptr, false);
        if (!e.is_discarded() && e.value("event", "") == event && e.value("unit", "") == unit) ++n;
    }
    return n;
}

// One command on every attached unit at once: each is downloaded and read back; one pulled out in
// the middle fails alone, keeps nothing, and the command's exit says a unit failed.
TEST(UsbCli, OneCommandOnEveryUnitAtOnceAndAPulledOneFailsAlone) {
    for (bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "one unit pulled out in the middle" : "four units");
        UsbTestbed bed;
        TempFolder pc, f[4];
        // From the expectations below: the units are usb:1-2 to usb:1-5 with serials TM0000 to
        // TM0003, and when pull is set, index 1 is the one that fails.
        const std::vector<UsbUnitDevice*> units = AddFourUnits(bed, f, pull);
        const std::string source = MakeSource(pc, "PROG.HXW", 64 * 1024 + 100);
        if (!pull) {
            CliRun r = RunCli(bed, {"download", source, "--verify", "--unit", "all"});
            ASSERT_EQ(r.exit, 0) << Describe(r);
            // The trailing space requires the id to end there, so "usb:1-2" cannot match inside a
            // longer id.
            for (const char* place : {"usb:1-2 ", "usb:1-3 ", "usb:1-4 ", "usb:1-5 "})
                EXPECT_TRUE(Contains(r.out, place)) << r.out;
            EXPECT_TRUE(Contains(r.out, "4 of 4 units succeeded\n")) << r.out;
        } else {
            // With --json the whole stdout must parse as a single JSON document.
            CliRun r = RunCli(bed, {"download", source, "--verify", "--unit", "all", "--json"});
            EXPECT_EQ(r.exit, 1) << Describe(r);
            const auto answer = nlohmann::json::parse(r.out, nullptr, false);
            ASSERT_FALSE(answer.is_discarded()) << r.out;
            EXPECT_EQ(answer["exit"], 1);
            ASSERT_EQ(answer["units"].size(), 4u) << r.out;
            for (size_t i = 0; i < 4; ++i) {
                const auto& u = answer["units"][i];
                SCOPED_TRACE(u.dump());
                EXPECT_EQ(u["serial"], "TM000" + std::to_string(i));
                // Only index 1 may report ok false. The others list both of their operations.
                EXPECT_EQ(u["ok"], i != 1);
                if (i != 1) {
                    EXPECT_EQ(u["operations"], nlohmann::json::array({"download", "verify"}));
                }
            }
            // The pulled unit's result, 4002, is the code the failure test above expects for an
            // unplug.
            EXPECT_EQ(answer["units"][1]["result_hex"], "4002");
        }
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            if (pull && i == 1) {
                // An empty result from HeldBy is what stands for "no file held" here.
                EXPECT_EQ(HeldBy(*units[i]), std::vector<uint8_t>{}) << "no partial file kept";
            } else {
                EXPECT_EQ(HeldBy(*units[i]), ReadWholeBytes(source)) << "byte for byte";
            }
        }
        EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
    }
}

// The station over real libusb: a unit attached when it starts is programmed, one plugged in
// later too; the first, left attached, is not programmed again, but pulled out and put back it is.
// Every turn is one line of the log; the stream's last event is the summary.
TEST(UsbCli, TheStationProgramsEachUnitOncePerAttachment) {
    UsbTestbed bed;
    TempFolder pc, work, f[3];
    const std::string source = MakeSource(pc, "PROG.HXW", 9000);
    const std::string log = work.file("trace.jsonl");
    UsbUnitDevice* a = &bed.Add(UnitAt(2, "A"), f[0].str());
    UsbUnitDevice *b = nullptr, *again = nullptr;
    bool pulled = false;
    // The run ends after three programming turns: the summary counts 3 successes and the log holds
    // three lines.
    CliRun r = RunCli(bed, {"station", source, "--verify", "--count", "3", "--log", log, "--json"}, false,
                      [&](const std::string& out, const std::string&) {
                          // Each step is guarded by the one before it, so it happens once and in
                          // order. B is added after A finishes, A is pulled after B finishes, and
                          // A is put back after the station reports it removed.
                          if (!b && CountEvents(out, "finished", "usb:1-2") == 1)
                              b = &bed.Add(UnitAt(3, "B"), f[1].str());
                          if (b && !pulled && CountEvents(out, "finished", "usb:1-3") == 1) {
                              bed.Remove(*a, false);  // the bay enumerates: no event needed
                              pulled = true;
                          }
                          if (pulled && !again && CountEvents(out, "removed", "usb:1-2") == 1)
                              again = &bed.Add(UnitAt(2, "A"), f[2].str());
                      });
    ASSERT_EQ(r.exit, 0) << Describe(r);
    // usb:1-2 is started twice, once per attachment. usb:1-3 is started once, although B stays
    // attached for the rest of the run.
    EXPECT_EQ(CountEvents(r.out, "started", "usb:1-2"), 2u) << r.out;
    EXPECT_EQ(CountEvents(r.out, "started", "usb:1-3"), 1u) << r.out;
    std::istringstream lines(r.out);
    std::string line, last;
    // The last non-empty line of the stream must be the summary.
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    const auto summary = nlohmann::json::parse(last, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << last;
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["succeeded"], 3);
    EXPECT_EQ(summary["failed"], 0);

    std::vector<std::string> serials;
    std::istringstream logLines(ReadWhole(log));
    // The log holds one JSON line per turn. Its serials must read A, B, A in the order of
    // programming.
    while (std::getline(logLines, line)) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(entry.is_discarded()) << line;
        EXPECT_EQ(entry["ok"], true) << line;
        EXPECT_EQ(entry["operations"], nlohmann::json::array({"download", "verify"})) << line;
        serials.push_back(entry["serial"]);
    }
    EXPECT_EQ(serials, (std::vector<std::string>{"A", "B", "A"}));
    ASSERT_NE(again, nullptr);
    // Each of the three storages holds the source. a's folder keeps the first download after A is
    // pulled out.
    for (UsbUnitDevice* unit : {a, b, again}) EXPECT_EQ(HeldBy(*unit), ReadWholeBytes(source));
    EXPECT_EQ(bed.UnknownRequests(), std::vector<std::string>{});
}
}  // namespace
