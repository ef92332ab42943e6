// The interruptions of Windows: the console's control events.
#include <windows.h>

#include <csignal>

#include "base/Interruption.h"

namespace hxw {
namespace {
// Windows has no SIGHUP; the console's closing is told as one, as POSIX tells a closed terminal.
constexpr int kHangUp = 1;
#ifndef SIGBREAK
constexpr int SIGBREAK = 21;
#endif

void Say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(lstrlenA(text)), &written, nullptr);
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal;
    switch (event) {
        case CTRL_C_EVENT:
            signal = SIGINT;
            break;
        case CTRL_BREAK_EVENT:
            signal = SIGBREAK;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            signal = kHangUp;
            break;
        default:
            return FALSE;
    }
    if (RequestInterruption(signal) == 1) {
        switch (TransferUnderWay()) {
            case UnitTransfer::ToUnit:
                Say("\r\ntessmark-cli: interrupted: the transfer to the unit runs to its end first; interrupt "
                    "again to end it at once (the unit may then hold a partial file)\r\n");
                break;
            case UnitTransfer::FromUnit:
                Say("\r\ntessmark-cli: interrupted: the transfer from the unit runs to its end first; "
                    "interrupt again to end it at once\r\n");
                break;
            case UnitTransfer::None:
                break;
        }
    }
    // The console's closing ends the process as soon as this returns: it waits instead, while the
    // operation stops and cleans up (the system allows a few seconds; the program's end ends it).
    if (signal == kHangUp) Sleep(10000);
    return TRUE;
}
}  // namespace

void InstallInterruptionHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGBREAK:
            return "SIGBREAK";
        case kHangUp:
            return "SIGHUP";
        default:
            return "signal";
    }
}

}  // namespace hxw
