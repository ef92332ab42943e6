// The event stream for programs that drive a station (a line controller, a window): JSON Lines,
// one object per event, each with "schema": 1, "event" and "time" (UTC, milliseconds), flushed
// as it is written. Within schema 1 fields are added, never renamed or removed.
//
//   attached  unit, serial, vendor, product, problem (why it cannot be opened; "" when it can)
//   started   unit, serial, operation ("download", "security", "info")
//   progress  unit, operation ("download", "verify"), percent; at most ~10 a second per unit
//   finished  unit, serial, ok, result, result_hex, message, operations, seconds, interrupted,
//             may_hold_partial
//   removed   unit, serial
//   summary   units, succeeded, failed, seconds, interrupted, may_hold_partial (ids)
#pragma once
#include <cstdio>
#include <string>

#include "station/Station.h"

class EventStream final : public StationListener {
  public:
    explicit EventStream(std::FILE* out) : out_(out) {}
    void OnEvent(const StationEvent& event) override;
    // The event's line (for tests).
    static std::string Line(const StationEvent& event, const std::string& time);

  private:
    std::FILE* out_;
};
