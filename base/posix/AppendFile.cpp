// Appends flushed line by line, and the host's name, on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/AppendFile.h"

namespace hxw {

bool AppendFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool AppendFile::Append(const std::string& line) {
    if (handle_ == kClosed) return false;
    const int fd = int(handle_);
    // O_APPEND puts every write at the end as one step; a write the system cuts short (a full
    // disk, a signal) is continued, not repeated.
    size_t at = 0;
    while (at < line.size()) {
        const ssize_t n = ::write(fd, line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
#if defined(__APPLE__)
    return ::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

void AppendFile::Close() {
    if (handle_ == kClosed) return;
    ::close(int(handle_));
    handle_ = kClosed;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace hxw
