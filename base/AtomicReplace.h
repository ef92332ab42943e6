// The one way the program saves a file: the new content goes to a temporary file beside the
// target; it is flushed to the device, renamed over the target, and (where the system needs it)
// the folder is flushed too. A crash or power cut leaves the old file or the new one, never a
// partial or empty one; a failure removes the temporary file and leaves the target as it was.
// No other file is ever touched.
//
// Where the system can make a file without a name (Linux, O_TMPFILE, on most file systems), the
// temporary file has none until it is complete: a program killed while writing it leaves
// nothing behind. Elsewhere it is a named file of a short unique name, created exclusively, so
// that it fits wherever the target's own name fits.
//
// A target that is a symbolic link stays one: the file it names is replaced. A read-only target
// is refused, and a replaced file keeps its permission bits (and, where allowed, its owner).
#pragma once
#include <cstddef>
#include <string>

namespace hxw {

// The system calls a replace makes, as one table so a test can watch or fail them.
struct ReplaceCalls {
    enum class Create { Created, Exists, Failed, Unsupported };
    // Creates a file without a name in the folder of target, to be named only when complete;
    // handle keeps it, path opens it meanwhile. Unsupported where the system or the folder's file
    // system has no such files: the save then takes a named file.
    Create (*CreateUnnamed)(const std::string& target, int& handle, std::string& path);
    // Gives the unnamed file of handle the name (a path in its folder); Exists when it is taken.
    Create (*NameUnnamed)(int handle, const std::string& name);
    // Lets go of the unnamed file's handle; a file that was never named goes with it.
    void (*CloseUnnamed)(int handle);
    // Creates a new empty file at path; Exists when anything is there already.
    Create (*CreateNew)(const std::string& path);
    // Flushes the file's data and size to the device; false when that fails.
    bool (*FlushToDevice)(const std::string& path);
    // Renames from over to, replacing any file there, as one step; false when that fails.
    bool (*RenameOver)(const std::string& from, const std::string& to);
    // Makes the rename of target durable by flushing the folder that holds it; true where the
    // rename itself is written through.
    bool (*FlushFolderOf)(const std::string& target);
    // Removes a file; a missing one is not an error.
    void (*Remove)(const std::string& path);
};

// The system's own calls.
const ReplaceCalls& SystemReplaceCalls();
// The calls every replace uses: the system's unless a test put others in place.
const ReplaceCalls& ActiveReplaceCalls();
// Puts calls in place of the active ones for the scope's life (tests only).
class ScopedReplaceCalls {
  public:
    explicit ScopedReplaceCalls(const ReplaceCalls& calls);
    ~ScopedReplaceCalls();
    ScopedReplaceCalls(const ScopedReplaceCalls&) = delete;
    ScopedReplaceCalls& operator=(const ScopedReplaceCalls&) = delete;

  private:
    const ReplaceCalls* previous_;
};

// One save of target. Begin creates the temporary file; the caller writes it through TempPath
// (opening and closing it as often as it needs); Commit puts it in place. Destroyed without a
// successful Commit, it removes the temporary file.
class AtomicReplace {
  public:
    explicit AtomicReplace(std::string target);
    ~AtomicReplace() { Discard(); }
    AtomicReplace(const AtomicReplace&) = delete;
    AtomicReplace& operator=(const AtomicReplace&) = delete;

    // Prepares the target and creates the temporary file; false when either fails (Refusal then
    // says why, when it was the target).
    bool Begin();
    // Why Begin refused the target ("is read-only", "is a folder", ...); "" when it did not.
    const std::string& Refusal() const { return refusal_; }
    // Why the last Begin or Commit failed, as a sentence that names the file or its folder and
    // says what the user can do about it ("/x/OUT.HXW is read-only", "the folder /x does not
    // exist", "cannot write /x/OUT.HXW: No space left on device"); "" after success.
    const std::string& Problem() const { return problem_; }
    // Where the temporary file is written: opened through this path as often as the writer
    // needs (an unnamed file too). Empty before Begin and after Commit or Discard.
    const std::string& TempPath() const { return temp_; }
    // Flushes the temporary file, renames it over the target and flushes the folder; false
    // (with the temporary file removed and the target as it was) when any step fails.
    bool Commit();
    // Removes the temporary file, if any.
    void Discard();

  private:
    // Every check on the target before anything is written goes here.
    bool PrepareTarget();

    bool Refuse(const char* why);
    // Problem for a temporary file that could not be created in the target's folder.
    void ExplainCreateFailure();
    bool FailCommit(const std::string& what);
    // Names the complete unnamed file beside the target; that name in named, false on failure.
    bool NameTheUnnamed(std::string& named);

    std::string shown_;  // the target as the caller named it
    std::string target_;
    std::string temp_;
    int unnamed_ = -1;  // the unnamed file's handle, -1 when the temporary file has a name
    std::string refusal_;
    std::string problem_;
    bool keepPermissions_ = false;
};

// Saves size bytes of data as the whole content of path through an AtomicReplace.
bool ReplaceFileContent(const std::string& path, const void* data, size_t size);

}  // namespace hxw
