// Writing through File: what was written is what the file holds, whether or not its data are
// sent on their way to the device as it grows. The calls by path: size, whole-file reads, folder
// listings, temporary folders and the removal of a tree, with names outside ASCII among them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/File.h"
#include "tests/support/TempFolder.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

TEST(File, EarlyWriteBackKeepsEveryByteAndTheLaterOverwrite) {
    TempFolder dir;
    // Steps below, at and above the write sizes; 0 is no early write-back at all.
    for (const uint64_t step : {uint64_t{0}, uint64_t{1}, uint64_t{4096}, uint64_t{65536}, uint64_t{1} << 30}) {
        SCOPED_TRACE(step);
        const std::string path = dir.file("out.bin");
        std::vector<uint8_t> expected = Pattern(3 << 20, static_cast<uint32_t>(step));
        hxw::File file;
        ASSERT_TRUE(file.Open(path, "wb"));
        file.WriteBackEvery(step);
        // Writes of many sizes, small ones the stream holds back among them.
        size_t at = 0;
        for (size_t n = 1; at < expected.size(); n = n * 3 % 100003 + 7) {
            const size_t part = std::min(n, expected.size() - at);
            ASSERT_TRUE(file.Write(expected.data() + at, part));
            at += part;
        }
        // A header put in last, as the images get theirs.
        const std::vector<uint8_t> header = Pattern(512, 99);
        ASSERT_TRUE(file.Seek(0));
        ASSERT_TRUE(file.Write(header.data(), header.size()));
        ASSERT_TRUE(file.Close());
        std::copy(header.begin(), header.end(), expected.begin());
        const std::string held = dir.Read("out.bin");
        EXPECT_TRUE(held == std::string(expected.begin(), expected.end()));
    }
}

// Names as the unit and the operators give them: plain, with spaces, accents, CJK, and one that
// looks like the folder's own entries.
const char* const kNames[] = {"a.hxw", "with space.hxw", "\xC3\xA9.hxw", "\xE6\x97\xA5\xE6\x9C\xAC.hxw", "..x"};

TEST(FilesByPath, SizeAndWholeContentOfFilesOfEveryName) {
    TempFolder dir;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(kNames[i]);
        // Empty, small, and more than one read's buffer.
        const size_t size = i == 0 ? 0 : i == 1 ? 5 : (1 << 16) * i + 3;
        const std::vector<uint8_t> bytes = Pattern(size, uint32_t(i));
        dir.Write(kNames[i], std::string(bytes.begin(), bytes.end()));
        uint64_t got = 12345;
        ASSERT_TRUE(hxw::FileSize(dir.file(kNames[i]), got));
        EXPECT_EQ(got, size);
        std::vector<uint8_t> read{1, 2, 3};
        ASSERT_TRUE(hxw::ReadWholeFile(dir.file(kNames[i]), read));
        EXPECT_TRUE(read == bytes);
        std::string text = "old";
        ASSERT_TRUE(hxw::ReadWholeFile(dir.file(kNames[i]), text));
        EXPECT_EQ(text, std::string(bytes.begin(), bytes.end()));
    }
}

TEST(FilesByPath, NoSizeOrContentForWhatIsNoFile) {
    TempFolder dir;
    ASSERT_TRUE(hxw::MakeFolder(dir.file("sub")));
    for (const std::string& path : {dir.file("missing.hxw"), dir.file("sub"), dir.file("missing/inner.hxw")}) {
        SCOPED_TRACE(path);
        uint64_t size = 7;
        EXPECT_FALSE(hxw::FileSize(path, size));
        std::vector<uint8_t> data{1};
        EXPECT_FALSE(hxw::ReadWholeFile(path, data));
        EXPECT_TRUE(data.empty());
    }
}

TEST(FilesByPath, ListingNamesEveryEntrySortedAndNothingElse) {
    TempFolder dir;
    std::vector<std::string> names;
    ASSERT_TRUE(hxw::ListFolder(dir.str(), names));
    EXPECT_TRUE(names.empty());
    std::vector<std::string> expected;
    for (const char* name : kNames) {
        dir.Write(name, name);
        expected.push_back(name);
    }
    ASSERT_TRUE(hxw::MakeFolder(dir.file("d\xC3\xA9")));
    dir.Write("d\xC3\xA9/inner.hxw", "x");  // inside a folder: not an entry of this one
    expected.push_back("d\xC3\xA9");
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(hxw::ListFolder(dir.str(), names));
    EXPECT_EQ(names, expected);
    // With its closing separator the folder lists the same.
    ASSERT_TRUE(hxw::ListFolder(dir.folder(), names));
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(hxw::ListFolder(dir.file("missing"), names));
    EXPECT_FALSE(hxw::ListFolder(dir.file("a.hxw"), names));
}

TEST(FilesByPath, TreeRemovalTakesEverythingBelowAndLeavesWhatLinksLeadTo) {
    TempFolder dir;
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(hxw::MakeFolder(outside));
    dir.Write("outside/kept.hxw", "kept");
    const std::string tree = dir.file("d\xC3\xA9");
    ASSERT_TRUE(hxw::MakeFolder(tree));
    ASSERT_TRUE(hxw::MakeFolder(tree + "/a"));
    ASSERT_TRUE(hxw::MakeFolder(tree + "/a/b"));
    ASSERT_TRUE(hxw::MakeFolder(tree + "/empty"));
    for (const char* name : kNames) dir.Write(std::string("d\xC3\xA9/a/b/") + name, name);
    dir.Write("d\xC3\xA9/top.hxw", "top");
    // A read-only file and a folder without write permission are ours to remove too.
    ASSERT_EQ(::chmod((tree + "/top.hxw").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    ASSERT_EQ(::chmod((tree + "/a").c_str(), 0555), 0);

    EXPECT_TRUE(hxw::RemoveTree(tree));
    EXPECT_EQ(hxw::KindOf(tree), hxw::PathKind::Missing);
    EXPECT_EQ(dir.Read("outside/kept.hxw"), "kept");
    // Gone already, and a lone file.
    EXPECT_TRUE(hxw::RemoveTree(tree));
    dir.Write("lone.hxw", "x");
    EXPECT_TRUE(hxw::RemoveTree(dir.file("lone.hxw")));
    EXPECT_FALSE(dir.Exists("lone.hxw"));
}

TEST(FilesByPath, TemporaryFoldersAreNewPrivateAndDistinct) {
    const std::string system = hxw::TempFolderPath();
    ASSERT_FALSE(system.empty());
    EXPECT_NE(system.back(), '/');
    EXPECT_EQ(hxw::KindOf(system), hxw::PathKind::Folder);
    std::vector<std::string> made;
    for (int i = 0; i < 8; ++i) {
        const std::string folder = hxw::CreateTempFolder("tessmark-test-");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.rfind(system + "/tessmark-test-", 0), 0u) << folder;
        EXPECT_EQ(hxw::KindOf(folder), hxw::PathKind::Folder);
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << "open to others";
        std::vector<std::string> names{"x"};
        ASSERT_TRUE(hxw::ListFolder(folder, names));
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(std::count(made.begin(), made.end(), folder), 0);
        made.push_back(folder);
    }
    for (const std::string& folder : made) EXPECT_TRUE(hxw::RemoveTree(folder));
}

TEST(FilesByPath, TemporaryFolderFollowsTheSystemSetting) {
    TempFolder dir;
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", (dir.str() + "/").c_str(), 1);
    const std::string system = hxw::TempFolderPath();
    const std::string folder = hxw::CreateTempFolder("t-");
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(system, dir.str());
    EXPECT_EQ(folder.rfind(dir.str() + "/t-", 0), 0u) << folder;
    EXPECT_EQ(hxw::KindOf(folder), hxw::PathKind::Folder);
}

}  // namespace
