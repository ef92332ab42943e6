/*
 * Builds and appends the traceability log's lines. Line turns one outcome into a JSON object
 * through JsonLine, formatting the time with UtcTimeText and ids and codes with Hex4Text. Record
 * takes the log's lock, stamps the line with the current time and writes it either to the
 * append-only file or, when Open was given "-", to standard output under the shared output lock.
 */
#include "station/TraceLog.h"

#include <cstdio>

#include "station/JsonLine.h"

std::string UtcTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // The double modulo keeps the time of day within 0..86399999 before the epoch too: ms = -1
    // gives msOfDay 86399999 and day number -1, written as 23:59:59.999 of the day before.
    const int64_t msOfDay = ((ms % 86400000) + 86400000) % 86400000;
    const sys_days day{days{(ms - msOfDay) / 86400000}};
    const year_month_day ymd{day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(msOfDay / 3600000), int(msOfDay / 60000 % 60), int(msOfDay / 1000 % 60),
                  int(msOfDay % 1000));
    return text;
}

// Zero-padded to at least four digits: 0x7000 gives "7000", and 4 gives "0004".
std::string Hex4Text(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    return text;
}

bool TraceLog::Open(const std::string& path) {
    // The host name is read once here and reused on every line.
    host_ = hxw::HostName();
    if (path == "-") {
        toStdout_ = true;
        return true;
    }
    return file_.Open(path);
}

std::string TraceLog::Line(const UnitOutcome& o, const JobFile& file, const std::string& host,
                           std::chrono::system_clock::time_point when) {
    JsonLine line;
    line.Str("time", UtcTimeText(when)).Str("host", host);
    line.Str("unit", o.Unit.Id).Str("serial", o.Unit.Serial);
    line.Str("vendor", Hex4Text(o.Unit.VendorId)).Str("product", Hex4Text(o.Unit.ProductId));
    line.Str("file", file.Name).Num("size", file.Size);
    // The field is null unless the file is an HXW image whose checksum field is written.
    if (file.IsHxw && file.HasCheckSum)
        line.Str("hxw_checksum", Hex4Text(file.CheckSum));
    else
        line.Null("hxw_checksum");
    line.Str("sha256", file.Sha256).Strings("operations", o.Done);
    line.Bool("ok", o.Ok).Num("result", o.Result).Str("result_hex", Hex4Text(o.Result));
    line.Str("message", o.Message).Fixed3("seconds", o.Seconds);
    return line.Text();
}

bool TraceLog::Record(const UnitOutcome& outcome, const JobFile& file) {
    std::lock_guard<std::mutex> hold(lock_);
    // The time is taken under the lock, so the lines stand in the order of their times.
    const std::string text = Line(outcome, file, host_, std::chrono::system_clock::now());
    if (toStdout_) {
        // The output lock is taken inside the log's lock, so the line and its flush never
        // interleave with event lines on standard output.
        std::lock_guard<std::mutex> out(StationOutputLock());
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    }
    return file_.Append(text);
}
