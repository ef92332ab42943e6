#include "base/File.h"

#include "base/SystemError.h"

namespace hxw {

bool File::Close() {
    if (!f_) return true;
    const bool ok = std::fclose(f_) == 0;
    if (!ok) NoteErrno();
    f_ = nullptr;
    writeBackStep_ = unflushed_ = 0;
    return ok;
}

// Nothing to move is no call at all: an empty buffer may come as a null pointer, which the C
// library's calls do not take.
size_t File::Read(void* data, size_t n) {
    if (!f_ || !n) return 0;
    const size_t got = std::fread(data, 1, n, f_);
    if (got < n && std::ferror(f_)) NoteErrno();
    return got;
}

bool File::Write(const void* data, size_t n) {
    if (!f_) return false;
    if (n == 0) return true;
    if (std::fwrite(data, 1, n, f_) != n) {
        NoteErrno();
        return false;
    }
    if (writeBackStep_ && (unflushed_ += n) >= writeBackStep_) {
        unflushed_ = 0;
        StartWriteBack();
    }
    return true;
}

namespace {
template <class Bytes>
bool ReadAll(const std::string& path, Bytes& data) {
    data.clear();
    File file;
    if (!file.Open(path, "rb")) return false;
    uint64_t size = 0;
    // The size is a hint for one allocation; the read goes on to the end either way.
    if (FileSize(path, size) && size < (uint64_t{1} << 31)) data.reserve(static_cast<size_t>(size));
    char buffer[1 << 16];
    for (size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) data.insert(data.end(), buffer, buffer + n);
    if (std::ferror(file.Handle())) {
        data.clear();
        return false;
    }
    return true;
}
}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) { return ReadAll(path, data); }
bool ReadWholeFile(const std::string& path, std::string& data) { return ReadAll(path, data); }

bool CanReplaceFile(const std::string& path) {
    std::string target;
    if (!FollowLinks(path, target)) return false;
    switch (KindOf(target)) {
        case PathKind::Missing:
            return true;
        case PathKind::Regular:
            break;
        default:
            return false;
    }
    // The new file is renamed over the old one: the old one's own permissions other than the
    // read-only mark do not matter, the folder's are found when the new file is created.
    return !IsReadOnly(target);
}

}  // namespace hxw
