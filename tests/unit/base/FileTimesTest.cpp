// The times a download sends for a file: its creation is its birth where the system keeps one,
// else its last write; never its status change, which a chmod or a new link moves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "base/File.h"
#include "device/emulator/EmulatorPort.h"
#include "device/emulator/UnitEmulator.h"
#include "engine/HxwConverter.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempFolder.h"

namespace {

uint32_t PackedLocal(time_t when) {
    struct tm t;
    EXPECT_TRUE(localtime_r(&when, &t));
    return PackDosDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// The birth time as the system reports it; false where it keeps none for this file.
bool BirthOf(const std::string& path, time_t& born) {
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return false;
    born = time_t(sx.stx_btime.tv_sec);
    return true;
#elif defined(__APPLE__)
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    born = st.st_birthtime;
    return true;
#else
    (void)path;
    (void)born;
    return false;
#endif
}

TEST(FileTimes, TheCreatedTimeSentIsTheBirthOrTheLastWriteNeverTheStatusChange) {
    TempFolder pc, unitDir;
    const std::string path = pc.file("PROG.HXW");
    pc.Write("PROG.HXW", std::string(300, 'x'));
    // The last write goes back to 2001; then, two seconds on (one DOS time step), a change of the
    // permissions moves the status-change time, and only that.
    const struct timeval old[2] = {{978350400, 0}, {978350400, 0}};  // 2001-01-01 12:00 UTC
    ASSERT_EQ(::utimes(path.c_str(), old), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    time_t born = 0;
    const bool hasBirth = BirthOf(path, born);
    const uint32_t expected = PackedLocal(hasBirth ? born : st.st_mtime);
    ASSERT_NE(PackedLocal(st.st_ctime), expected) << "the status change did not move";

    hxw::FileStatus status;
    hxw::File file;
    ASSERT_TRUE(file.Open(path, "rb"));
    ASSERT_TRUE(hxw::ReadFileStatus(file.Handle(), path, status));
    file.Close();
    EXPECT_EQ(status.LastWrite.Year, 2001);
    if (!hasBirth) {
        EXPECT_EQ(status.Creation.Year, 2001);
    }

    // What the unit is told.
    UnitEmulator unit{unitDir.str()};
    EmulatorPort port{unit};
    HxwConverter engine;
    engine.SetUnitPort(&port);
    RecordingProgress progress;
    ASSERT_EQ(engine.DownloadFile(path, "PROG.HXW", progress), 0u);
    UnitFileInfo held;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(unit.StoredFile(held, bytes));
    EXPECT_EQ(held.CreationTime, expected) << (hasBirth ? "birth time" : "last write");
    EXPECT_NE(held.CreationTime, PackedLocal(st.st_ctime));
    EXPECT_EQ(held.LastWriteTime, PackedLocal(st.st_mtime));
}

}  // namespace
