// A request from outside to stop the running operation: the command line's signals (SIGINT,
// SIGTERM, SIGHUP) and Windows' console events (Ctrl+C, Ctrl+Break, the console closed). The
// handlers only record it, as a signal handler may; the engine asks at its safe points (once per
// block of data, never per line), ends the operation through its normal failure path, which
// removes what it made, and reports rc::Interrupted.
//
// A transfer with the unit is not cut by the first request: the unit would keep a partial file.
// It runs to its end and the operation stops there; a second request ends it at once.
#pragma once
#include <atomic>

namespace hxw {
namespace interruption {
extern std::atomic<int> requests;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may touch only lock-free atomics");
}  // namespace interruption

// What a transfer with the unit moves, for the notice a first request prints meanwhile.
enum class UnitTransfer { None = 0, ToUnit = 1, FromUnit = 2 };

// Records one request, with its signal number (the first request's is kept). Safe in a signal
// handler and from any thread. Returns how many requests have come, this one included.
int RequestInterruption(int signal) noexcept;
// Whether a request came: one relaxed load, cheap enough for every block of data.
inline bool Interrupted() noexcept { return interruption::requests.load(std::memory_order_relaxed) != 0; }
// How many requests came: the second ends a unit transfer at once.
int InterruptionRequests() noexcept;
// The first request's signal number; 0 when none came.
int InterruptionSignal() noexcept;
// Forgets every request (a test, or a program running operations one after another).
void ClearInterruption() noexcept;

// The transfer with the unit under way (for the handlers: safe to read in a signal handler).
UnitTransfer TransferUnderWay() noexcept;
// Marks a transfer with the unit under way for its scope's life.
class TransferScope {
  public:
    explicit TransferScope(UnitTransfer what) noexcept;
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;
};

// Makes the system's interruptions requests (the platform's body): SIGINT, SIGTERM and SIGHUP on
// POSIX, their handlers only recording the request and, on the first during a transfer with the
// unit, saying that it runs to its end; on Windows Ctrl+C (as SIGINT), Ctrl+Break (SIGBREAK) and
// the console's closing (as SIGHUP). A system call that a signal interrupts is not restarted: a
// wait for a pipe's data ends with the request. A signal ignored when the program starts (nohup)
// stays ignored.
void InstallInterruptionHandlers();

// The name of a signal an interruption came by ("SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK"), or
// "signal" for any other.
const char* SignalName(int signal);

}  // namespace hxw
