/*
 * Holds interruption state in lock-free atomics, so that signal handlers may write it: a request
 * count, the first request's signal, and the unit transfer under way. RequestInterruption stores
 * the signal only while it is still 0. ClearInterruption resets both. TransferScope marks the
 * transfer on construction and stores 0 on destruction.
 */
#include "base/Interruption.h"

namespace hxw {
namespace interruption {
std::atomic<int> requests{0};
}  // namespace interruption

namespace {
std::atomic<int> g_signal{0};
std::atomic<int> g_transfer{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

int RequestInterruption(int signal) noexcept {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    // fetch_add returns the old count, so the first request returns 1 and the second returns 2.
    return interruption::requests.fetch_add(1) + 1;
}

int InterruptionRequests() noexcept { return interruption::requests.load(); }

int InterruptionSignal() noexcept { return g_signal.load(); }

void ClearInterruption() noexcept {
    interruption::requests.store(0);
    g_signal.store(0);
}

UnitTransfer TransferUnderWay() noexcept { return static_cast<UnitTransfer>(g_transfer.load()); }

TransferScope::TransferScope(UnitTransfer what) noexcept { g_transfer.store(static_cast<int>(what)); }

TransferScope::~TransferScope() { g_transfer.store(0); }

}  // namespace hxw
