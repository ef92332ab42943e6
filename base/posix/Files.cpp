// The file system calls of POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/AtomicReplace.h"
#include "base/File.h"
#include "base/SystemError.h"

namespace hxw {
namespace {
FileTime LocalTime(time_t when) {
    struct tm t;
    if (!localtime_r(&when, &t)) return {};
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// A path the system may find too long (over PATH_MAX) reached another way: its folder opened on
// its own, and the last name taken relative to it. The folder's path is shorter than the file's.
struct InFolder {
    explicit InFolder(const std::string& path) {
        const size_t cut = path.rfind('/');
        const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
        name = cut == std::string::npos ? path : path.substr(cut + 1);
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~InFolder() {
        if (fd >= 0) ::close(fd);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    int fd;
    std::string name;
};

// The path through which an open file of this process is opened again.
std::string OwnFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

ReplaceCalls::Create CreateUnnamed(const std::string& target, int& handle, std::string& path) {
#ifdef O_TMPFILE
    const size_t cut = target.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : target.substr(0, cut);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        // No such files here (an old kernel, a file system without them): a named file will do.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return ReplaceCalls::Create::Unsupported;
        NoteErrno();
        return ReplaceCalls::Create::Failed;
    }
    // The writers open the file by a path: without /proc there is none.
    const std::string own = OwnFdPath(fd);
    if (::access(own.c_str(), W_OK) != 0) {
        ::close(fd);
        return ReplaceCalls::Create::Unsupported;
    }
    handle = fd;
    path = own;
    return ReplaceCalls::Create::Created;
#else
    (void)target, (void)handle, (void)path;
    return ReplaceCalls::Create::Unsupported;
#endif
}

ReplaceCalls::Create NameUnnamed(int handle, const std::string& name) {
    const std::string own = OwnFdPath(handle);
    int r = ::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (r != 0 && errno == ENAMETOOLONG) {
        InFolder at(name);
        r = at.fd < 0 ? -1 : ::linkat(AT_FDCWD, own.c_str(), at.fd, at.name.c_str(), AT_SYMLINK_FOLLOW);
    }
#ifdef AT_EMPTY_PATH
    // Without /proc's links (a chroot), the file itself, where the process may name it so.
    if (r != 0 && errno == ENOENT) r = ::linkat(handle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
#endif
    if (r == 0) return ReplaceCalls::Create::Created;
    if (errno == EEXIST) return ReplaceCalls::Create::Exists;
    NoteErrno();
    return ReplaceCalls::Create::Failed;
}

void CloseUnnamed(int handle) { ::close(handle); }

ReplaceCalls::Create CreateNew(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return ReplaceCalls::Create::Exists;
        NoteErrno();
        return ReplaceCalls::Create::Failed;
    }
    ::close(fd);
    return ReplaceCalls::Create::Created;
}

bool FlushToDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        NoteErrno();
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) NoteErrno();
    if (::close(fd) != 0 && ok) {
        NoteErrno();
        ok = false;
    }
    return ok;
}

bool RenameOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != ENAMETOOLONG) {
        NoteErrno();
        return false;
    }
    InFolder a(from), b(to);
    if (a.fd >= 0 && b.fd >= 0 && ::renameat(a.fd, a.name.c_str(), b.fd, b.name.c_str()) == 0) return true;
    NoteErrno();
    return false;
}

bool FlushFolderOf(const std::string& target) {
    const size_t cut = target.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : target.substr(0, cut);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened for reading cannot be flushed by us either.
    if (fd < 0) return true;
    // Some file systems do not flush folders at all (EINVAL); only an I/O error is a failure.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok) NoteErrno();
    ::close(fd);
    return ok;
}

void Remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno != ENAMETOOLONG) return;
    InFolder at(path);
    if (at.fd >= 0) ::unlinkat(at.fd, at.name.c_str(), 0);
}

const ReplaceCalls kSystemCalls{CreateUnnamed, NameUnnamed,   CloseUnnamed, CreateNew,
                                FlushToDevice, RenameOver,    FlushFolderOf, Remove};
}  // namespace

const ReplaceCalls& SystemReplaceCalls() { return kSystemCalls; }

ThreadNote& ThisThreadsNote() {
    thread_local ThreadNote note{SystemFailure::None, {}};
    return note;
}

void File::StartWriteBack() {
#ifdef __linux__
    // What the stream still holds goes to the system first; then its writing out begins.
    if (std::fflush(f_) == 0) ::sync_file_range(fileno(f_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool File::Open(const std::string& path, const char* mode) {
    Close();
    f_ = std::fopen(path.c_str(), mode);
    if (!f_) NoteErrno();
    return f_ != nullptr;
}

bool File::Seek(uint64_t offset) { return f_ && fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0; }

namespace {
// The file's birth time where the system keeps one: statx on Linux (when the file system
// records it), st_birthtime on macOS and the BSDs. False where there is none.
bool BirthTime(int fd, const struct stat& st, time_t& born) {
#if defined(__linux__) && defined(STATX_BTIME)
    (void)st;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return false;
    born = time_t(sx.stx_btime.tv_sec);
    return true;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    (void)fd;
    if (st.st_birthtime <= 0) return false;
    born = st.st_birthtime;
    return true;
#else
    (void)fd;
    (void)st;
    (void)born;
    return false;
#endif
}
}  // namespace

bool ReadFileStatus(std::FILE* file, const std::string&, FileStatus& status) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        NoteErrno();
        return false;
    }
    status.Regular = S_ISREG(st.st_mode);
    status.Size = uint64_t(st.st_size);
    // The file's creation: its birth time where the system keeps one, else its last write. The
    // status-change time is no stand-in: a chmod or a new link moves it.
    time_t born = st.st_mtime;
    BirthTime(fileno(file), st, born);
    status.Creation = LocalTime(born);
    status.LastWrite = LocalTime(st.st_mtime);
    status.LastAccess = LocalTime(st.st_atime);
    status.Attributes = 0x20;  // archive, as a freshly written file carries on Windows
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) status.Attributes |= 0x01;
    return true;
}

bool FileSize(const std::string& path, uint64_t& size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    return true;
}

PathKind KindOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FollowLinks(const std::string& path, std::string& resolved) {
    std::string at = path;
    // As many links in a chain as the kernel itself follows.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = at;
            return true;
        }
        std::string next(size_t(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(at.c_str(), &next[0], next.size());
        if (n < 0 || size_t(n) >= next.size()) return false;
        next.resize(size_t(n));
        // A relative link is relative to the folder that holds it.
        const size_t cut = at.rfind('/');
        if (!next.empty() && next[0] != '/' && cut != std::string::npos) next = at.substr(0, cut + 1) + next;
        at = std::move(next);
    }
    return false;
}

bool IsReadOnly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void CopyPermissions(const std::string& from, const std::string& to) {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return;
    // The owner first: a change of owner clears the set-user-ID bits, which the mode then restores.
    if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0 && ::chown(to.c_str(), uid_t(-1), st.st_gid) != 0) {
        // Not allowed to give the file away: it stays ours, as any new file would.
    }
    ::chmod(to.c_str(), st.st_mode & 07777);
}

std::string TempFolderPath() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string CreateTempFile() {
    std::string name = TempFolderPath() + "/tessmark-XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0) return std::string();
    ::close(fd);
    return name;
}

bool ScratchFile::Create() {
    Release();
#ifdef O_TMPFILE
    const int fd = ::open(TempFolderPath().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // Opened again through /proc; without it, a named file.
        if (::access(OwnFdPath(fd).c_str(), W_OK) == 0) {
            handle_ = fd;
            path_ = OwnFdPath(fd);
            return true;
        }
        ::close(fd);
    }
#endif
    path_ = CreateTempFile();
    return !path_.empty();
}

void ScratchFile::Release() {
    if (handle_ >= 0) ::close(handle_);
    else if (!path_.empty()) RemoveFile(path_);
    handle_ = -1;
    path_.clear();
}

std::string CreateTempFolder(const std::string& prefix) {
    std::string name = TempFolderPath() + "/" + prefix + "XXXXXX";
    // mkdtemp makes it exclusively, readable and writable by this user only.
    if (!::mkdtemp(&name[0])) return std::string();
    return name;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return ok;
}

bool RemoveTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // A folder left without write or search permission (a test of refused saves) is opened up
    // first: it is ours to remove.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(path.c_str(), st.st_mode | S_IRWXU);
    std::vector<std::string> names;
    bool ok = ListFolder(path, names);
    for (const std::string& name : names) ok = RemoveTree(path + "/" + name) && ok;
    return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && ok;
}

void SetBinaryMode(std::FILE*) {}

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

bool MakeFolder(const std::string& folder) {
    if (folder.empty()) return false;
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithFolderSeparator(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + '/';
}

bool IsTerminal(std::FILE* stream) { return ::isatty(fileno(stream)) != 0; }

}  // namespace hxw
