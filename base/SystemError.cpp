/*
 * Keeps, per thread, why the last system call failed, in the fixed ThreadNote that ThisThreadsNote
 * hands out. NoteErrno maps errno to a SystemFailure kind with strerror's words. NoteSystemError
 * trims that text and stores it. LastSystemError copies the note out, and WithSystemReason appends
 * its text to a message. An operation calls ClearSystemError before the calls whose failure it
 * wants to explain.
 */
#include "base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hxw {
namespace {

SystemFailure KindOfErrno(int e) {
    switch (e) {
        // errno 0 still notes Other, with empty text, so the kind no longer reads None.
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

SystemError LastSystemError() {
    const ThreadNote& note = ThisThreadsNote();
    return {note.Kind, note.Text};
}

void ClearSystemError() {
    ThreadNote& note = ThisThreadsNote();
    note.Kind = SystemFailure::None;
    note.Text[0] = '\0';
}

void NoteErrno() {
    // errno is copied first, before strerror or any other call can change it.
    const int e = errno;
    NoteSystemError(KindOfErrno(e), e ? std::strerror(e) : "");
}

void NoteSystemError(SystemFailure kind, std::string text) {
    // "No such file or directory.\n" is stored as "No such file or directory".
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    ThreadNote& note = ThisThreadsNote();
    note.Kind = kind;
    // Longer text is cut to 255 bytes, leaving room for the terminator.
    const size_t n = std::min(text.size(), sizeof note.Text - 1);
    std::memcpy(note.Text, text.data(), n);
    note.Text[n] = '\0';
}

std::string WithSystemReason(const std::string& what) {
    const ThreadNote& note = ThisThreadsNote();
    return note.Text[0] == '\0' ? what : what + ": " + note.Text;
}

}  // namespace hxw
