#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "base/AtomicReplace.h"
#include "base/File.h"
#include "tests/support/ReplaceLog.h"
#include "tests/support/TempFolder.h"

namespace {

// The two ways of a save: a file without a name (where the system makes them) or a named one.
enum class Way { Named, Unnamed };
const Way kWays[] = {Way::Named, Way::Unnamed};
const char* NameOf(Way way) { return way == Way::Named ? "named" : "unnamed"; }

// Whether the system makes files without a name in folder.
bool UnnamedFilesIn(const std::string& folder) {
    int handle = -1;
    std::string path;
    if (hxw::SystemReplaceCalls().CreateUnnamed(folder + "/x", handle, path) != hxw::ReplaceCalls::Create::Created)
        return false;
    hxw::SystemReplaceCalls().CloseUnnamed(handle);
    return true;
}

// Writes content through a begun save's temporary file.
bool WriteTemp(const hxw::AtomicReplace& save, const std::string& content) {
    hxw::File file;
    return file.Open(save.TempPath(), "wb") && file.Write(content.data(), content.size()) && file.Close();
}

TEST(AtomicReplace, FlushesTheNewFileBeforeTheRenameAndTheFolderAfter) {
    TempFolder dir;
    ReplaceLog log;
    const std::string target = dir.file("OUT.HXW");
    ASSERT_TRUE(hxw::ReplaceFileContent(target, "new", 3));
    EXPECT_EQ(dir.Read("OUT.HXW"), "new");
    EXPECT_TRUE(log.FlushedBeforeRename(target)) << log.Text();
    ASSERT_EQ(log.calls.size(), 4u) << log.Text();
    EXPECT_EQ(log.calls[0].what, "create");
    EXPECT_EQ(log.calls[3].what, "flush-folder");
    EXPECT_EQ(log.calls[3].path, target);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"});
}

// Each step of the replace failing in turn: the earlier file stays, no temporary file is left.
TEST(AtomicReplace, AFailedSaveKeepsTheEarlierFileAndLeavesNothingBehind) {
    for (const Way way : kWays) {
        for (const char* failing : {"create", "create-unnamed", "flush", "name", "rename"}) {
            TempFolder dir;
            if (way == Way::Unnamed && !UnnamedFilesIn(dir.str())) GTEST_SKIP() << "no unnamed files here";
            dir.Write("OUT.HXW", "earlier");
            ReplaceLog log;
            log.unnamed = way == Way::Unnamed;
            log.failing = failing;
            const std::string step = failing;
            const bool reached = log.unnamed ? step != "create" : step == "create" || step == "flush" || step == "rename";
            const bool saved = hxw::ReplaceFileContent(dir.file("OUT.HXW"), "new", 3);
            EXPECT_EQ(saved, !reached) << NameOf(way) << " " << failing << "\n" << log.Text();
            if (reached) {
                EXPECT_EQ(dir.Read("OUT.HXW"), "earlier") << NameOf(way) << " " << failing;
            }
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"}) << NameOf(way) << " " << failing;
        }
    }
}

TEST(AtomicReplace, AnUncommittedReplaceRemovesItsTemporaryFile) {
    TempFolder dir;
    dir.Write("OUT.HXW", "earlier");
    {
        ReplaceLog log;  // the named way
        hxw::AtomicReplace save(dir.file("OUT.HXW"));
        ASSERT_TRUE(save.Begin());
        EXPECT_TRUE(std::filesystem::exists(save.TempPath()));
        EXPECT_EQ(std::filesystem::path(save.TempPath()).parent_path(), dir.path());
        // Short, so that it fits wherever the target fits.
        EXPECT_EQ(std::filesystem::path(save.TempPath()).filename().string().size(), 9u) << save.TempPath();
        EXPECT_TRUE(WriteTemp(save, "partial"));
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"});
    EXPECT_EQ(dir.Read("OUT.HXW"), "earlier");
}

TEST(AtomicReplace, TwoSavesNeverShareATemporaryName) {
    TempFolder dir;
    ReplaceLog log;  // the named way
    std::set<std::string> names;
    std::vector<std::unique_ptr<hxw::AtomicReplace>> saves;
    for (int i = 0; i < 50; ++i) {
        saves.push_back(std::make_unique<hxw::AtomicReplace>(dir.file("OUT.HXW")));
        ASSERT_TRUE(saves.back()->Begin());
        EXPECT_TRUE(names.insert(saves.back()->TempPath()).second) << saves.back()->TempPath();
    }
    EXPECT_EQ(dir.Entries().size(), 50u);
    saves.clear();
    EXPECT_TRUE(dir.Entries().empty());
}

// Where the system makes files without a name, the temporary file has none until it is complete:
// the folder shows only the earlier file while it is written, and nothing stays when it is not
// committed. Several saves of one target at once each put a whole file in place.
TEST(AtomicReplace, AnUnnamedTemporaryFileShowsInTheFolderOnlyOnceComplete) {
    TempFolder dir;
    if (!UnnamedFilesIn(dir.str())) GTEST_SKIP() << "no unnamed files here";
    dir.Write("OUT.HXW", "earlier");
    ReplaceLog log;
    log.unnamed = true;
    {
        hxw::AtomicReplace dropped(dir.file("OUT.HXW"));
        ASSERT_TRUE(dropped.Begin());
        EXPECT_TRUE(WriteTemp(dropped, "dropped"));
    }
    std::vector<std::unique_ptr<hxw::AtomicReplace>> saves;
    for (int i = 0; i < 3; ++i) {
        saves.push_back(std::make_unique<hxw::AtomicReplace>(dir.file("OUT.HXW")));
        ASSERT_TRUE(saves.back()->Begin());
        EXPECT_EQ(saves.back()->TempPath().rfind("/proc/self/fd/", 0), 0u) << saves.back()->TempPath();
        EXPECT_TRUE(WriteTemp(*saves.back(), "new " + std::to_string(i)));
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"});
    EXPECT_EQ(dir.Read("OUT.HXW"), "earlier");
    log.calls.clear();
    log.existsFirst = 2;  // the first names tried are taken: others are tried
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(saves[i]->Commit()) << log.Text();
        EXPECT_EQ(dir.Read("OUT.HXW"), "new " + std::to_string(i));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"});
    }
    EXPECT_TRUE(log.FlushedBeforeRename(dir.file("OUT.HXW"))) << log.Text();
    // flush, the two taken names and the one given, rename, let go, flush the folder
    ASSERT_GE(log.calls.size(), 7u) << log.Text();
    EXPECT_EQ(log.calls[0].what, "flush");
    EXPECT_EQ(log.calls[3].what, "name");
    EXPECT_EQ(log.calls[4].what, "rename");
    EXPECT_EQ(log.calls[5].what, "close-unnamed");
    EXPECT_EQ(log.calls[6].what, "flush-folder");
}

// A program killed while it writes leaves nothing beside the target (a named file would stay).
TEST(AtomicReplace, AKilledSaveLeavesNothingBehind) {
    TempFolder dir;
    if (!UnnamedFilesIn(dir.str())) GTEST_SKIP() << "no unnamed files here";
    dir.Write("OUT.HXW", "earlier");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        hxw::AtomicReplace save(dir.file("OUT.HXW"));
        if (!save.Begin() || !WriteTemp(save, std::string(1 << 20, 'x'))) ::_exit(1);
        (void)!::write(ready[1], "w", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the save did not begin";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"});
    EXPECT_EQ(dir.Read("OUT.HXW"), "earlier");
}

// A folder chain inside dir whose target path is exactly length characters, ending in name.
std::string DeepTarget(const TempFolder& dir, size_t length, const std::string& name) {
    std::string folder = dir.str();
    // What "/" + folder names still have to add; each adds 2 to 201 characters.
    size_t need = length - folder.size() - 1 - name.size();
    EXPECT_NE(need, 1u);
    while (need > 1) {
        size_t cost = std::min<size_t>(201, need);
        if (need - cost == 1) --cost;
        folder += "/" + std::string(cost - 1, 'd');
        need -= cost;
        EXPECT_TRUE(hxw::MakeFolder(folder)) << folder.size();
    }
    return folder + "/" + name;
}

// A target whose path is as long as the system takes saves in both ways: the temporary name
// beside it is no longer than the target's path allows.
TEST(AtomicReplace, ATargetAsLongAsTheSystemTakesSaves) {
    struct Case {
        Way way;
        size_t length;
        const char* name;
    };
    const long max = ::pathconf("/", _PC_PATH_MAX);  // with its closing NUL
    const Case cases[] = {
        {Way::Named, 4000, "OUT.HXW"},
        {Way::Named, 4085, "OUT.HXW"},
        {Way::Unnamed, 4000, "OUT.HXW"},
        {Way::Unnamed, 4085, "OUT.HXW"},
        // A one-letter name at the very limit: a named temporary file cannot fit, an unnamed one is
        // named relative to its folder.
        {Way::Unnamed, size_t(max > 0 ? max - 1 : 4095), "X"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        if (c.way == Way::Unnamed && !UnnamedFilesIn(dir.str())) GTEST_SKIP() << "no unnamed files here";
        const std::string target = DeepTarget(dir, c.length, c.name);
        ASSERT_EQ(target.size(), c.length);
        ReplaceLog log;
        log.unnamed = c.way == Way::Unnamed;
        EXPECT_TRUE(hxw::ReplaceFileContent(target, "first", 5)) << NameOf(c.way) << " " << c.length << "\n" << log.Text();
        EXPECT_TRUE(hxw::ReplaceFileContent(target, "second", 6)) << NameOf(c.way) << " " << c.length;
        std::string content;
        EXPECT_TRUE(hxw::ReadWholeFile(target, content));
        EXPECT_EQ(content, "second") << NameOf(c.way) << " " << c.length;
        const std::string folder = target.substr(0, target.rfind('/'));
        std::vector<std::string> names;
        EXPECT_TRUE(hxw::ListFolder(folder, names));
        EXPECT_EQ(names, std::vector<std::string>{c.name}) << NameOf(c.way) << " " << c.length;
    }
}

// Files of names a save might once have used are neither taken over nor removed.
TEST(AtomicReplace, NeverTouchesAnyOtherFile) {
    TempFolder dir;
    const std::vector<std::string> others = {"OUT.HXW.tessmark-part", "OUT.HXW.tmp", "OUT.HXW.part",
                                             ".tessmark-0000000000000000.tmp"};
    for (const auto& name : others) dir.Write(name, "keep " + name);
    ReplaceLog log;
    log.existsFirst = 3;  // the first three names tried are taken
    ASSERT_TRUE(hxw::ReplaceFileContent(dir.file("OUT.HXW"), "new", 3));
    for (const auto& name : others) EXPECT_EQ(dir.Read(name), "keep " + name) << name;
    EXPECT_EQ(dir.Read("OUT.HXW"), "new");
    EXPECT_EQ(dir.Entries().size(), others.size() + 1);
}

// Runs the save as a user the folder does not let write; root is let everywhere, so it drops to
// "nobody" in a child process for the attempt.
bool SaveAsReader(const std::string& target) {
    if (::geteuid() != 0) return hxw::ReplaceFileContent(target, "new", 3);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(hxw::ReplaceFileContent(target, "new", 3) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop to nobody";
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

TEST(AtomicReplace, AReadOnlyFolderRefusesTheSaveAndKeepsTheFile) {
    TempFolder dir;
    dir.Write("OUT.HXW", "earlier");
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(dir.file("OUT.HXW"), std::filesystem::perms::all);
    EXPECT_FALSE(SaveAsReader(dir.file("OUT.HXW")));
    EXPECT_EQ(dir.Read("OUT.HXW"), "earlier");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OUT.HXW"});
}

TEST(AtomicReplace, ATargetInAMissingFolderFails) {
    TempFolder dir;
    EXPECT_FALSE(hxw::ReplaceFileContent(dir.file("none/OUT.HXW"), "new", 3));
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
