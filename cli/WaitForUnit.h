// --wait SECONDS of the device commands: instead of failing at once when no unit is attached,
// wait for one to appear.
#pragma once
#include <cstdint>
#include <cstdio>

class UnitPort;

// Looks for a unit every 200 ms by opening and closing it as the link does (vendor 1079, product
// 0002, then 0100); nothing is sent to it. Says once on note that it waits, and that the wait is
// over when a unit came after all. True as soon as an open succeeds; false when seconds passed
// without one, or stop (may be null) said so, e.g. on Ctrl+C. seconds 0 looks once.
bool WaitForUnit(UnitPort& port, uint32_t seconds, bool (*stop)(), std::FILE* note);

// The poll's period, in milliseconds.
constexpr uint32_t kWaitPollMs = 200;
