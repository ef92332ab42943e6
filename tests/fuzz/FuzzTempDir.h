// A private folder for the files of one fuzz input. The folder is made once per process, under
// the temporary folder (scripts/fuzz.sh points TMPDIR at /dev/shm, so nothing touches a disk),
// and is emptied after every input: making and removing a folder per input cost more than the
// inputs themselves. Files are written and read whole by the tests' one reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/File.h"
#include "tests/support/WholeFile.h"

namespace fuzzdir {

class Scope {
  public:
    Scope() : folder_(Folder()) {}
    ~Scope() {
        std::vector<std::string> names;
        if (hxw::ListFolder(folder_, names))
            for (const std::string& name : names) hxw::RemoveTree(folder_ + "/" + name);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    std::string Path(const char* name) const { return folder_ + "/" + name; }

  private:
    // Removed with the process's static objects, so runs leave no folders behind.
    struct Made {
        std::string folder = hxw::CreateTempFolder("tessmark-fuzz-");
        ~Made() { hxw::RemoveTree(folder); }
    };
    static const std::string& Folder() {
        static const Made made;
        return made.folder;
    }

    const std::string& folder_;
};

inline void Write(const std::string& path, const uint8_t* data, size_t size) { WriteWhole(path, data, size); }

inline std::string Read(const std::string& path) { return ReadWhole(path); }

}  // namespace fuzzdir
