/*
 * Turns each station event into one JSON line and writes it out. Line builds the object: the three
 * common fields first, then the fields of the event's kind in a fixed order. It is static, so its
 * output depends only on the event and the time text. OnEvent stamps the current UTC time, then
 * writes and flushes the line to the stream given at construction.
 */
#include "station/EventStream.h"

#include "station/JsonLine.h"
#include "station/TraceLog.h"

namespace {
const char* KindName(StationEvent::Kind kind) {
    switch (kind) {
        case StationEvent::Kind::Attached: return "attached";
        case StationEvent::Kind::Started: return "started";
        case StationEvent::Kind::Progress: return "progress";
        case StationEvent::Kind::Finished: return "finished";
        case StationEvent::Kind::Removed: return "removed";
        case StationEvent::Kind::Summary: return "summary";
    }
    // A kind outside the six cases yields an empty event name.
    return "";
}
}  // namespace

std::string EventStream::Line(const StationEvent& e, const std::string& time) {
    JsonLine line;
    // Every line starts with schema, event and time, whatever the kind.
    line.Num("schema", 1).Str("event", KindName(e.What)).Str("time", time);
    switch (e.What) {
        case StationEvent::Kind::Attached:
            line.Str("unit", e.Unit.Id).Str("serial", e.Unit.Serial);
            line.Str("vendor", Hex4Text(e.Unit.VendorId)).Str("product", Hex4Text(e.Unit.ProductId));
            line.Str("problem", e.Unit.Problem);
            break;
        case StationEvent::Kind::Started:
            line.Str("unit", e.Unit.Id).Str("serial", e.Unit.Serial).Str("operation", e.Operation);
            break;
        case StationEvent::Kind::Progress:
            line.Str("unit", e.Unit.Id).Str("operation", e.Operation).Num("percent", e.Percent);
            break;
        case StationEvent::Kind::Finished: {
            // A Finished event without an outcome still writes every finished field, taking them
            // from a default-constructed outcome.
            static const UnitOutcome kNone;
            const UnitOutcome& o = e.Outcome ? *e.Outcome : kNone;
            line.Str("unit", e.Unit.Id).Str("serial", e.Unit.Serial);
            // The result appears twice: as a decimal number and as the text Hex4Text gives for it.
            line.Bool("ok", o.Ok).Num("result", o.Result).Str("result_hex", Hex4Text(o.Result));
            line.Str("message", o.Message).Strings("operations", o.Done).Fixed3("seconds", o.Seconds);
            line.Bool("interrupted", o.Interrupted).Bool("may_hold_partial", o.MayHoldPartial);
            break;
        }
        case StationEvent::Kind::Removed:
            line.Str("unit", e.Unit.Id).Str("serial", e.Unit.Serial);
            break;
        case StationEvent::Kind::Summary:
            line.Num("units", e.Units).Num("succeeded", e.Succeeded).Num("failed", e.Failed);
            line.Fixed3("seconds", e.Seconds).Bool("interrupted", e.Interrupted);
            line.Strings("may_hold_partial", e.MayHoldPartial);
            break;
    }
    return line.Text();
}

void EventStream::OnEvent(const StationEvent& event) {
    // The time is read before the lock is taken. The shared output lock keeps this line from
    // mixing with other station output, and the flush puts each line out as soon as it is written.
    const std::string text = Line(event, UtcTimeText(std::chrono::system_clock::now()));
    std::lock_guard<std::mutex> hold(StationOutputLock());
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}
