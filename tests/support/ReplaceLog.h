// Watches the system calls of every save while it lives: each call is logged in order, then
// made; a chosen step can be made to fail instead.
#pragma once
#include <string>
#include <vector>

#include "base/AtomicReplace.h"

class ReplaceLog {
  public:
    struct Call {
        // "create-unnamed", "name", "close-unnamed", "create", "flush", "rename", "flush-folder",
        // "remove"
        std::string what;
        std::string path;  // the file the call is about (rename: its target; name: the name given)
        std::string from;  // rename: the file renamed; name: the unnamed file's path
    };
    std::vector<Call> calls;
    // The step that fails ("create-unnamed", "create", "flush", "name", "rename"), or none.
    std::string failing;
    int existsFirst = 0;  // that many creates (and namings) answer that the name is taken
    // Whether saves may take a file without a name where the system has them; by default they
    // take a named one, as on every system without them.
    bool unnamed = false;

    ReplaceLog() : scope_(kCalls) { current_ = this; }
    ~ReplaceLog() { current_ = nullptr; }

    // Whether the file renamed over target was flushed (after its last write) before the rename.
    bool FlushedBeforeRename(const std::string& target) const {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].what != "rename" || calls[i].path != target) continue;
            // The renamed file is flushed by its own name or, when it was unnamed, before it got one.
            std::string file = calls[i].from;
            for (size_t j = i; j-- > 0;) {
                if (calls[j].what == "name" && calls[j].path == file) file = calls[j].from;
                if (calls[j].path == file && calls[j].what == "flush") return true;
            }
            return false;
        }
        return false;
    }
    bool RenamedOver(const std::string& target) const {
        for (const auto& c : calls)
            if (c.what == "rename" && c.path == target) return true;
        return false;
    }
    std::string Text() const {
        std::string t;
        for (const auto& c : calls)
            t += c.what + " " + c.from + (c.from.empty() ? "" : " -> ") + c.path + "\n";
        return t;
    }

  private:
    static inline ReplaceLog* current_ = nullptr;
    using Create = hxw::ReplaceCalls::Create;
    static const hxw::ReplaceCalls& System() { return hxw::SystemReplaceCalls(); }

    static Create CreateUnnamed(const std::string& target, int& handle, std::string& path) {
        if (!current_->unnamed) return Create::Unsupported;
        current_->calls.push_back({"create-unnamed", target, ""});
        if (current_->failing == "create-unnamed") return Create::Failed;
        return System().CreateUnnamed(target, handle, path);
    }
    static Create NameUnnamed(int handle, const std::string& name) {
        current_->calls.push_back({"name", name, "/proc/self/fd/" + std::to_string(handle)});
        if (current_->existsFirst > 0) {
            --current_->existsFirst;
            return Create::Exists;
        }
        return current_->failing == "name" ? Create::Failed : System().NameUnnamed(handle, name);
    }
    static void CloseUnnamed(int handle) {
        current_->calls.push_back({"close-unnamed", "/proc/self/fd/" + std::to_string(handle), ""});
        System().CloseUnnamed(handle);
    }
    static Create CreateNew(const std::string& path) {
        current_->calls.push_back({"create", path, ""});
        if (current_->existsFirst > 0) {
            --current_->existsFirst;
            return Create::Exists;
        }
        return current_->failing == "create" ? Create::Failed : System().CreateNew(path);
    }
    static bool Flush(const std::string& path) {
        current_->calls.push_back({"flush", path, ""});
        return current_->failing != "flush" && System().FlushToDevice(path);
    }
    static bool Rename(const std::string& from, const std::string& to) {
        current_->calls.push_back({"rename", to, from});
        return current_->failing != "rename" && System().RenameOver(from, to);
    }
    static bool FlushFolder(const std::string& target) {
        current_->calls.push_back({"flush-folder", target, ""});
        return System().FlushFolderOf(target);
    }
    static void Remove(const std::string& path) {
        current_->calls.push_back({"remove", path, ""});
        System().Remove(path);
    }
    static constexpr hxw::ReplaceCalls kCalls{CreateUnnamed, NameUnnamed, CloseUnnamed, CreateNew,
                                              Flush,         Rename,      FlushFolder,  Remove};

    hxw::ScopedReplaceCalls scope_;
};
