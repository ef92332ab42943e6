#include "base/SystemError.h"

#include <cerrno>
#include <cstring>

namespace hxw {
namespace {
thread_local SystemError t_last;

SystemFailure KindOfErrno(int e) {
    switch (e) {
        case 0:
            return SystemFailure::Other;
        case ENOENT:
        case ENOTDIR:
            return SystemFailure::Missing;
        case EACCES:
        case EPERM:
            return SystemFailure::Denied;
        case EROFS:
            return SystemFailure::ReadOnlyMedium;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return SystemFailure::NoSpace;
        case EEXIST:
            return SystemFailure::Exists;
        default:
            return SystemFailure::Other;
    }
}
}  // namespace

const SystemError& LastSystemError() { return t_last; }

void ClearSystemError() { t_last = SystemError{}; }

void NoteErrno() {
    const int e = errno;
    NoteSystemError(KindOfErrno(e), e ? std::strerror(e) : "");
}

void NoteSystemError(SystemFailure kind, std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    t_last.Kind = kind;
    t_last.Text = std::move(text);
}

std::string WithSystemReason(const std::string& what) {
    return t_last.Text.empty() ? what : what + ": " + t_last.Text;
}

}  // namespace hxw
