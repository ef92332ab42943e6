#include "base/AtomicReplace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>

#include "base/File.h"
#include "base/SystemError.h"

namespace hxw {
namespace {
const ReplaceCalls* g_calls = nullptr;

// The folder part of target, separator included ("" for a bare name). Both separators count:
// where '\\' is an ordinary character the name built from this still lies in target's folder.
std::string FolderPrefix(const std::string& target) {
    const size_t cut = target.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
}

// A name no other save is using: random bits, a process-wide counter and the clock, so two
// saves (in this process or another) do not pick the same one; CreateNew settles any clash. It
// is short (9 characters), so that beside a target whose path is as long as the system allows
// it still fits: the folder's path is the target's, and few names are shorter.
std::string CandidateName(const std::string& target) {
    static std::atomic<uint32_t> counter{0};
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t{device()} << 32) ^ device() ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    std::mt19937_64 mix(seed ^ (uint64_t{counter.fetch_add(1)} * 0x9E3779B97F4A7C15ull));
    uint64_t bits = mix();
    std::string name = ".tm";
    // Six characters of 36: over two thousand million names, in one case only (Windows folds case).
    for (int i = 0; i < 6; ++i, bits /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36];
    return FolderPrefix(target) + name;
}

}  // namespace

const ReplaceCalls& ActiveReplaceCalls() { return g_calls ? *g_calls : SystemReplaceCalls(); }

ScopedReplaceCalls::ScopedReplaceCalls(const ReplaceCalls& calls) : previous_(g_calls) { g_calls = &calls; }
ScopedReplaceCalls::~ScopedReplaceCalls() { g_calls = previous_; }

AtomicReplace::AtomicReplace(std::string target) : shown_(target), target_(std::move(target)) {}

bool AtomicReplace::Refuse(const char* why) {
    refusal_ = why;
    problem_ = shown_.empty() ? std::string("the file to save ") + why : shown_ + " " + why;
    return false;
}

void AtomicReplace::ExplainCreateFailure() {
    std::string folder = FolderPrefix(target_);
    // The folder itself, without its closing separator (a root keeps it).
    if (folder.size() > 1 && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
    const std::string named = folder.empty() ? "the working folder" : "the folder " + folder;
    const SystemError error = LastSystemError();
    switch (KindOf(folder.empty() ? "." : folder)) {
        case PathKind::Missing:
            // A folder we may not even look into is not said to be missing.
            if (error.Kind == SystemFailure::Denied) break;
            problem_ = named + " does not exist";
            return;
        case PathKind::Folder:
            break;
        default:
            problem_ = folder + " is not a folder";
            return;
    }
    if (error.Kind == SystemFailure::Denied)
        problem_ = named + " is not writable";
    else if (error.Kind == SystemFailure::ReadOnlyMedium)
        problem_ = named + " lies on a read-only file system";
    else
        problem_ = WithSystemReason("cannot create a file in " + named);
}

bool AtomicReplace::FailCommit(const std::string& what) {
    problem_ = WithSystemReason(what);
    Discard();
    return false;
}

bool AtomicReplace::PrepareTarget() {
    refusal_.clear();
    keepPermissions_ = false;
    if (target_.empty()) return Refuse("has no name");
    std::string resolved;
    if (!FollowLinks(target_, resolved)) return Refuse("is a loop of symbolic links");
    target_ = std::move(resolved);
    switch (KindOf(target_)) {
        case PathKind::Missing:
            return true;
        case PathKind::Regular:
            if (IsReadOnly(target_)) return Refuse("is read-only");
            keepPermissions_ = true;
            return true;
        case PathKind::Folder:
            return Refuse("is a folder");
        default:
            return Refuse("is not a plain file");
    }
}

bool AtomicReplace::Begin() {
    Discard();
    problem_.clear();
    if (!PrepareTarget()) return false;
    ClearSystemError();
    const ReplaceCalls& calls = ActiveReplaceCalls();
    switch (calls.CreateUnnamed(target_, unnamed_, temp_)) {
        case ReplaceCalls::Create::Created:
            return true;
        case ReplaceCalls::Create::Unsupported:
            break;  // a named file instead
        default:
            unnamed_ = -1;
            temp_.clear();
            ExplainCreateFailure();
            return false;
    }
    unnamed_ = -1;
    temp_.clear();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = CandidateName(target_);
        switch (calls.CreateNew(name)) {
            case ReplaceCalls::Create::Created:
                temp_ = std::move(name);
                return true;
            case ReplaceCalls::Create::Exists:
                continue;
            default:
                ExplainCreateFailure();
                return false;
        }
    }
    problem_ = "no free temporary name beside " + shown_;
    return false;
}

bool AtomicReplace::Commit() {
    if (temp_.empty()) return false;
    problem_.clear();
    ClearSystemError();
    const ReplaceCalls& calls = ActiveReplaceCalls();
    if (!calls.FlushToDevice(temp_)) return FailCommit("cannot write " + shown_);
    // After the flush, which reads the file: the target's bits may not allow that.
    if (keepPermissions_) CopyPermissions(target_, temp_);
    if (unnamed_ >= 0) {
        // Only now, complete and on the device, does the file get a name beside the target.
        std::string named;
        if (!NameTheUnnamed(named)) return FailCommit("cannot give the new " + shown_ + " a name beside it");
        const bool renamed = calls.RenameOver(named, target_);
        if (!renamed) {
            problem_ = WithSystemReason("cannot put the new " + shown_ + " in place");
            calls.Remove(named);
        }
        Discard();
        if (!renamed) return false;
    } else {
        if (!calls.RenameOver(temp_, target_)) return FailCommit("cannot put the new " + shown_ + " in place");
        temp_.clear();
    }
    // The new file is in place; a folder that cannot be flushed means the rename may not
    // survive a power cut, which the caller hears about.
    if (calls.FlushFolderOf(target_)) return true;
    problem_ = WithSystemReason("cannot flush the folder of " + shown_);
    return false;
}

bool AtomicReplace::NameTheUnnamed(std::string& named) {
    const ReplaceCalls& calls = ActiveReplaceCalls();
    for (int attempt = 0; attempt < 16; ++attempt) {
        named = CandidateName(target_);
        switch (calls.NameUnnamed(unnamed_, named)) {
            case ReplaceCalls::Create::Created:
                return true;
            case ReplaceCalls::Create::Exists:
                continue;
            default:
                return false;
        }
    }
    return false;
}

void AtomicReplace::Discard() {
    if (unnamed_ >= 0) {
        // Unnamed: letting go of it is all it takes.
        ActiveReplaceCalls().CloseUnnamed(unnamed_);
        unnamed_ = -1;
        temp_.clear();
        return;
    }
    if (temp_.empty()) return;
    ActiveReplaceCalls().Remove(temp_);
    temp_.clear();
}

bool ReplaceFileContent(const std::string& path, const void* data, size_t size) {
    AtomicReplace save(path);
    if (!save.Begin()) return false;
    File file;
    if (!file.Open(save.TempPath(), "wb") || !file.Write(data, size) || !file.Close()) return false;
    return save.Commit();
}

}  // namespace hxw
