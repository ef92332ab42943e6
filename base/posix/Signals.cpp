// The interruptions of POSIX systems: signals.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Interruption.h"

namespace hxw {
namespace {
void Say(const char* text) {
    // write is safe in a signal handler; what it does not deliver is lost.
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    }
}

extern "C" void OnInterruption(int signal) {
    const int saved = errno;
    if (RequestInterruption(signal) == 1) {
        switch (TransferUnderWay()) {
            case UnitTransfer::ToUnit:
                Say("\ntessmark-cli: interrupted: the transfer to the unit runs to its end first; interrupt "
                    "again to end it at once (the unit may then hold a partial file)\n");
                break;
            case UnitTransfer::FromUnit:
                Say("\ntessmark-cli: interrupted: the transfer from the unit runs to its end first; "
                    "interrupt again to end it at once\n");
                break;
            case UnitTransfer::None:
                break;
        }
    }
    errno = saved;
}
}  // namespace

void InstallInterruptionHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting on a pipe returns, and the reader finds the request.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore stays ignored (nohup; a background job of a shell).
        struct sigaction before;
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal";
    }
}

}  // namespace hxw
