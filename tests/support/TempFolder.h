// The tests' one temporary folder: a fresh folder per test under GoogleTest's temporary folder,
// named after the test, removed with everything in it afterwards (through base/, which opens up
// folders a test left without permissions).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "base/File.h"
#include "tests/support/WholeFile.h"

class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tm_") + (info ? info->name() : "x") + "_" +
                           std::to_string(::getpid()) + "_" + std::to_string(counter++);
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        std::string top = testing::TempDir();
        while (top.size() > 1 && top.back() == '/') top.pop_back();
        folder_ = top + "/" + name;
        hxw::RemoveTree(folder_);
        EXPECT_TRUE(hxw::MakeFolder(folder_)) << folder_;
    }
    ~TempFolder() { hxw::RemoveTree(folder_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path() const { return folder_; }
    std::string str() const { return folder_; }
    // With the trailing separator, as the executable's folder and the upload folder carry it.
    std::string folder() const { return folder_ + "/"; }
    std::string Path() const { return folder(); }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }
    std::string File(const std::string& name) const { return file(name); }
    std::string operator/(const std::string& name) const { return file(name); }

    // A file of the folder, written or read whole by the tests' one reader.
    void Write(const std::string& name, std::string_view content) const {
        EXPECT_TRUE(WriteWhole(file(name), content)) << name;
    }
    std::string Read(const std::string& name) const { return ReadWhole(file(name)); }
    bool Exists(const std::string& name) const { return ::Exists(file(name)); }
    // The names in the folder, sorted.
    std::vector<std::string> Entries() const { return FolderEntries(folder_); }
    // The names in any folder, sorted; none for a folder that cannot be read.
    static std::vector<std::string> FolderEntries(const std::string& folder) {
        std::vector<std::string> names;
        hxw::ListFolder(folder, names);
        return names;
    }

  private:
    std::string folder_;
};
