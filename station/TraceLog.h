// The traceability log: one JSON object per unit that had its turn (JSON Lines), each line
// appended in one write and flushed to the device before the unit counts as done. A crash or a
// power cut loses at most the units in progress; the log is never truncated or rewritten.
//
// Fields, in this order: "time" (UTC, milliseconds, the line's writing), "host", "unit",
// "serial", "vendor", "product" (four hexadecimal digits each), "file", "size", "hxw_checksum"
// (four hexadecimal digits; null when the file is no HXW image or its field is blank),
// "sha256", "operations" (what ran: "download", "verify", "security", "info"), "ok", "result"
// (the failing operation's code, 0 when none failed), "result_hex", "message", "seconds".
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/AppendFile.h"
#include "station/Station.h"

class TraceLog {
  public:
    // path: the log file, made when missing and only ever appended to; "-" for standard output.
    bool Open(const std::string& path);
    // Appends the unit's line, under the log's one lock; false when it could not be written and
    // flushed.
    bool Record(const UnitOutcome& outcome, const JobFile& file);

    // The line for a unit at a time (for tests and the event stream's shape).
    static std::string Line(const UnitOutcome& outcome, const JobFile& file, const std::string& host,
                            std::chrono::system_clock::time_point when);

  private:
    std::mutex lock_;
    hxw::AppendFile file_;
    bool toStdout_ = false;
    std::string host_;
};

// "2026-12-13T14:05:09.123Z".
std::string UtcTimeText(std::chrono::system_clock::time_point when);
// Four upper-case hexadecimal digits.
std::string Hex4Text(uint32_t value);
