/*
 * Gathers a run's outcome and prints it as one JSON object. Reports nest like a stack: the
 * constructor makes itself current and remembers the previous report, and the destructor restores
 * that one. Reports must therefore end in the reverse order of their creation. Say and Warning
 * look at the current report to decide whether stdout stays quiet and where warnings are kept.
 */
#include "cli/CliReport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/Format.h"
#include "base/Interruption.h"

namespace {
CliReport* gCurrent = nullptr;
}  // namespace

CliReport::CliReport(std::string command, bool json)
    : command_(std::move(command)), json_(json), previous_(gCurrent) {
    gCurrent = this;
}

CliReport::~CliReport() { gCurrent = previous_; }

void CliReport::Warn(const std::string& kind, const std::string& text, const ::Json& details) {
    ::Json w = {{"kind", kind}, {"text", text}};
    // Details are attached only when they form a non-empty object; anything else is dropped.
    if (details.is_object() && !details.empty()) w["details"] = details;
    warnings_.push_back(std::move(w));
}

void CliReport::Result(uint32_t code, const std::string& message) {
    code_ = code;
    message_ = message;
}

void CliReport::Interrupted(int signal) {
    signal_ = signal;
    message_ = std::string("interrupted by ") + hxw::SignalName(signal);
}

void CliReport::Usage(const std::string& problem) {
    // An empty problem is still recorded, as "usage error".
    usage_ = problem.empty() ? "usage error" : problem;
    hasUsage_ = true;
}

void CliReport::Help(const std::string& text) {
    help_ = text;
    hasHelp_ = true;
}

::Json CliReport::Object(int exit) const {
    ::Json out = ::Json::object();
    out["command"] = command_.empty() ? ::Json(nullptr) : ::Json(command_);
    out["exit"] = exit;
    // Exactly one outcome block is written, in this order of precedence: help, then usage error,
    // then interruption, then result code.
    if (hasHelp_) {
        out["help"] = help_;
    } else if (hasUsage_) {
        out["usage_error"] = usage_;
    } else if (signal_) {
        out["result"] = "interrupted";
        out["signal"] = hxw::SignalName(signal_);
        out["message"] = message_;
    } else {
        out["result"] = code_;
        out["result_hex"] = Hex4(code_);
        out["message"] = message_;
    }
    // Command fields follow the common keys; a field named like a common key replaces that key's
    // value in its place.
    for (const auto& [key, value] : fields_.items()) out[key] = value;
    out["warnings"] = warnings_;
    return out;
}

int CliReport::Finish(int exit) {
    // finished_ is set even without --json, so after Streamed or a first Finish no later call
    // prints.
    if (json_ && !finished_) {
        const std::string text = JsonText(Object(exit));
        std::fprintf(stdout, "%s\n", text.c_str());
    }
    finished_ = true;
    return exit;
}

CliReport* CliReport::Current() { return gCurrent; }

// An indent of -1 gives one line, and the replace handler turns bytes that are not UTF-8 into
// U+FFFD instead of throwing.
std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Rounded(1.26, 1): 12.6 rounds to 13, divided back to 1.3.
    return std::round(value * scale) / scale;
}

void Say(const char* format, ...) {
    // Outside a run, with no report, Say prints as usual.
    if (gCurrent && gCurrent->Json()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void Warning(const std::string& kind, const std::string& text, const Json& details) {
    std::fprintf(stderr, "warning: %s\n", text.c_str());
    if (gCurrent) gCurrent->Warn(kind, text, details);
}

std::string Hex8(uint32_t value) { return hxw::Format("%08X", static_cast<unsigned>(value)); }

std::string Hex4(uint32_t value) { return hxw::Format("%04X", static_cast<unsigned>(value)); }
