// Why the last failed file call of base/ on this thread failed: its kind, which callers turn
// into a sentence ("the folder ... does not exist"), and the system's own words for it. Every
// call in base/ that reaches the system notes its failure here, so an operation that ends with
// a file result code can say more than the code's message.
#pragma once
#include <string>

namespace hxw {

enum class SystemFailure {
    None,            // nothing noted since the last Clear
    Missing,         // no such file or folder (or a part of the path is no folder)
    Denied,          // no permission
    ReadOnlyMedium,  // the file system or medium takes no writes
    NoSpace,         // the disk or the user's quota is full
    Exists,          // something of that name is there already
    Other,
};

struct SystemError {
    SystemFailure Kind = SystemFailure::None;
    std::string Text;  // the system's message, without a closing period or line end; may be ""
};

// The failure noted last on this thread (a copy).
SystemError LastSystemError();
// Forgets it: an operation clears it before the calls whose failure it wants to explain.
void ClearSystemError();
// Notes errno, as the C library (and POSIX) leave it after a failed call.
void NoteErrno();
// Notes a failure of the given kind with the system's text.
void NoteSystemError(SystemFailure kind, std::string text);

// "what: the system's text", or what alone when the system said nothing.
std::string WithSystemReason(const std::string& what);

// Where a thread keeps its note: plain bytes, so nothing needs destroying when the thread ends.
// The platform body gives each thread its own (POSIX: a thread-local; Windows: a TLS slot, since
// the compiler's emulated thread-locals hang the exit of a process that loaded them in a DLL).
struct ThreadNote {
    SystemFailure Kind;
    char Text[256];
};
ThreadNote& ThisThreadsNote();

}  // namespace hxw
