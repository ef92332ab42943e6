// Why a save failed, as base/ tells it: the sentence an AtomicReplace leaves in Problem for each
// kind of target or folder that refuses it, and the system's reason a failed file call notes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/AtomicReplace.h"
#include "base/File.h"
#include "base/SystemError.h"
#include "tests/support/ReplaceLog.h"
#include "tests/support/TempFolder.h"

namespace {
namespace fs = std::filesystem;

// The problem of one save of target, made as a user whom permissions bind: root passes every
// permission check, so it runs the save as "nobody" in a child process and reads the text back.
std::string ProblemOfSave(const std::string& target, bool asNobody) {
    if (!asNobody || ::geteuid() != 0) {
        hxw::AtomicReplace save(target);
        EXPECT_FALSE(save.Begin()) << target;
        return save.Problem();
    }
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        hxw::AtomicReplace save(target);
        const std::string text = save.Begin() ? "saved" : save.Problem();
        const bool ok = ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(ok ? 0 : 3);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save as nobody did not run";
    return text;
}

TEST(SaveProblem, NamesTheTargetOrItsFolderAndWhatIsWrongWithIt) {
    TempFolder dir;
    dir.Write("READONLY.HXW", "earlier");
    ::chmod(dir.file("READONLY.HXW").c_str(), 0444);
    fs::create_directories(dir.path() / "FOLDER.HXW");
    fs::create_directories(dir.path() / "closed");
    ::chmod(dir.file("closed").c_str(), 0555);
    dir.Write("plain", "x");
    struct Case {
        std::string target;
        bool asNobody;
        std::string problem;
    } cases[] = {
        {dir.file("READONLY.HXW"), false, dir.file("READONLY.HXW") + " is read-only"},
        {dir.file("FOLDER.HXW"), false, dir.file("FOLDER.HXW") + " is a folder"},
        {dir.file("none/OUT.HXW"), false, "the folder " + dir.file("none") + " does not exist"},
        {dir.file("none/deeper/OUT.HXW"), false, "the folder " + dir.file("none/deeper") + " does not exist"},
        {dir.file("plain/OUT.HXW"), false, dir.file("plain") + " is not a folder"},
        {dir.file("closed/OUT.HXW"), true, "the folder " + dir.file("closed") + " is not writable"},
        {"", false, "the file to save has no name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProblemOfSave(c.target, c.asNobody), c.problem) << c.target;
    }
    // Nothing was written anywhere.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"FOLDER.HXW", "READONLY.HXW", "closed", "plain"}));
    EXPECT_EQ(dir.Read("READONLY.HXW"), "earlier");
}

// A step of the commit failing: the problem names the target and the step; a save that then
// succeeds leaves no problem behind.
TEST(SaveProblem, ACommitThatFailsSaysWhichStep) {
    struct Case {
        const char* failing;
        const char* lead;
    } cases[] = {
        {"flush", "cannot write "},
        {"rename", "cannot put the new "},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string target = dir.file("OUT.HXW");
        hxw::AtomicReplace save(target);
        {
            ReplaceLog log;
            log.failing = c.failing;
            ASSERT_TRUE(save.Begin());
            EXPECT_FALSE(save.Commit());
        }
        EXPECT_EQ(save.Problem().rfind(c.lead + target, 0), 0u) << save.Problem();
        ASSERT_TRUE(save.Begin());
        EXPECT_TRUE(save.Commit());
        EXPECT_EQ(save.Problem(), "");
    }
}

TEST(SystemError, AFailedOpenNotesTheSystemsReasonAndItsKind) {
    TempFolder dir;
    hxw::ClearSystemError();
    EXPECT_EQ(hxw::LastSystemError().Kind, hxw::SystemFailure::None);
    EXPECT_EQ(hxw::WithSystemReason("cannot open x"), "cannot open x");
    hxw::File file;
    ASSERT_FALSE(file.Open(dir.file("none.hex"), "rb"));
    EXPECT_EQ(hxw::LastSystemError().Kind, hxw::SystemFailure::Missing);
    EXPECT_EQ(hxw::WithSystemReason("cannot open x"), "cannot open x: No such file or directory");
    // A failure is noted, a success is not: the reason stays until cleared.
    dir.Write("there.hex", ":00000001FF\n");
    ASSERT_TRUE(file.Open(dir.file("there.hex"), "rb"));
    EXPECT_EQ(hxw::LastSystemError().Kind, hxw::SystemFailure::Missing);
    hxw::ClearSystemError();
    EXPECT_EQ(hxw::LastSystemError().Text, "");
}

}  // namespace
