/*
 * Shared helpers for the command line: option lookup in CliArgs, reading hexadecimal, trimming
 * paths, checking a name against the unit's rules, reporting failures and drawing a one-line
 * progress bar. A failure is reported two ways at once: one line on stderr and, when a CliReport
 * is active, the code, message and detail in that report. ReportFailure and ReportInterrupted
 * therefore belong inside a run, while its report exists. TerminalProgress keeps the range,
 * position and byte counts it is given. SetRange restarts the rate clock, SetPos decides whether a
 * redraw is due, Draw rewrites the line after a carriage return, and Finish, also run by the
 * destructor, blanks it.
 */
#include "cli/CliCommon.h"

#include <algorithm>
#include <csignal>

#include "base/ResultCodes.h"
#include "cli/CliReport.h"

#include "base/File.h"
#include "base/Format.h"
#include "base/HexRead.h"
#include "base/Interruption.h"

// True when the name was given at least once, whatever its value, so a flag stored with an empty
// value still counts.
bool CliArgs::Has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::string CliArgs::Get(const std::string& name) const {
    std::string value;
    // Every entry is scanned and the last match wins, so an option given twice yields the later
    // value: [("end","100"),("end","200")] gives "200".
    for (const auto& o : options)
        if (o.first == name) value = o.second;
    return value;
}

// No failure is reported; bad text simply reads as some number, which is why the commands use
// ParseStrictHexArg.
uint32_t ParseHexArg(const std::string& text) { return hxw::ReadHex(text, 32, hxw::HexForm::Prefixed); }

std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    // The last ':', '\\' or '/' ends the folder, so "C:prog.hxw" and "C:\\work\\prog.hxw" both
    // give "prog.hxw".
    const size_t cut = path.find_last_of("/\\:");
#else
    // Here ':' and '\\' are ordinary characters of a file name.
    const size_t cut = path.rfind('/');
#endif
    // With no separator the whole path is the name; a path ending in a separator gives "".
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {
// Only bytes 0x00 to 0x1F and 0x7F count, so bytes of 0x80 and above, as in UTF-8 names, pass as
// ordinary characters.
bool IsControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The name as it can stand in one line of text: control characters written as escapes.
std::string ShownName(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        // Newline, return and tab get their usual escapes; any other control byte becomes \xHH, so
        // byte 0x1B is shown as "\x1B".
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (IsControlCharacter(c))
            shown += hxw::Format("\\x%02X", unsigned(c));
        else
            shown += char(c);
    }
    return shown;
}
}  // namespace

uint32_t CheckUnitFileName(const std::string& name, std::string& problem) {
    // problem is cleared first so that an empty problem goes with rc::Ok. Characters are checked
    // before length, so a 30-byte name with a ':' reports the colon (rc::FileOpen), not
    // rc::NameTooLong.
    problem.clear();
    // The name is escaped so that a newline inside it cannot split the one-line message.
    const std::string lead = "the unit cannot hold the name \"" + ShownName(name) + "\": ";
    for (unsigned char c : name) {
        if (c == ':' || c == '\\') {
            problem = lead + "'" + char(c) + "' is not allowed in a file name";
            return rc::FileOpen;
        }
        if (IsControlCharacter(c)) {
            problem = lead + hxw::Format("a control character (0x%02X) is not allowed in a file name", unsigned(c));
            return rc::FileOpen;
        }
    }
    // Length is counted in bytes: eleven two-byte UTF-8 characters make 22 bytes, one over
    // kUnitNameMax.
    if (name.size() > kUnitNameMax) {
        problem = lead + hxw::Format("it has %u bytes, a file name holds at most %u", unsigned(name.size()),
                                     unsigned(kUnitNameMax));
        return rc::NameTooLong;
    }
    return rc::Ok;
}

std::string FailureLine(uint32_t code, const std::string& detail) {
    std::string message;
    ResultMessage(message, code);
    // Line breaks in the result text are removed so that the failure stays one line on stderr.
    message.erase(std::remove(message.begin(), message.end(), '\n'), message.end());
    // The code gets at least four hex digits, so 0x7003 prints as "error 0x7003: " followed by the
    // message.
    std::string line = hxw::Format("error 0x%04X: %s", static_cast<unsigned>(code), message.c_str());
    if (!detail.empty()) line += DetailSeparator() + detail;
    return line;
}

int ReportInterrupted(const std::string& detail) {
    int signal = hxw::InterruptionSignal();
    // With no recorded signal the line names SIGINT, so the exit status is still 128 plus a signal
    // number.
    if (signal == 0) signal = SIGINT;
    std::string line = std::string("tessmark-cli: interrupted by ") + hxw::SignalName(signal);
    if (!detail.empty()) line += DetailSeparator() + detail;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (CliReport* report = CliReport::Current()) {
        report->Interrupted(signal);
        if (!detail.empty()) report->Fields()["detail"] = detail;
    }
    // Shell convention for a death by signal: SIGINT (2) gives 130.
    return 128 + signal;
}

int ReportFailure(uint32_t code, const std::string& detail) {
    // An interruption takes its own path so that the JSON result reads "interrupted" rather than a
    // numeric code.
    if (code == rc::Interrupted) return ReportInterrupted(detail);
    std::fprintf(stderr, "%s\n", FailureLine(code, detail).c_str());
    if (CliReport* report = CliReport::Current()) {
        std::string message;
        // The report gets the same newline-free message without the "error 0x" prefix; the detail
        // goes to a separate "detail" field.
        ResultMessage(message, code);
        message.erase(std::remove(message.begin(), message.end(), '\n'), message.end());
        report->Result(code, message);
        if (!detail.empty()) report->Fields()["detail"] = detail;
    }
    return kExitFailure;
}

bool StderrIsTerminal() { return hxw::IsTerminal(stderr); }

// Drawing is on when forced, or when out is stderr itself and stderr is a terminal; any other
// stream draws nothing unless forced.
TerminalProgress::TerminalProgress(std::string label, std::FILE* out, bool force)
    : label_(std::move(label)), out_(out), enabled_(force || (out == stderr && StderrIsTerminal())) {}

// A bar still on screen is blanked so that later output does not start in the middle of its line.
TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::SetRange(uint32_t low, uint32_t high) {
    low_ = low;
    high_ = high;
    // Resetting to -1 makes the next SetPos draw whatever its percentage.
    lastPermille_ = -1;
    // A transfer sets its range just before its data moves: its rate counts from here.
    start_ = std::chrono::steady_clock::now();
}

void TerminalProgress::CountBytes(uint32_t bytesPerStep, uint64_t totalBytes) {
    bytesPerStep_ = bytesPerStep;
    totalBytes_ = totalBytes;
}

std::string TerminalProgress::ByteText() const {
    if (!bytesPerStep_) return {};
    // Bytes moved are the steps past low times bytesPerStep, in 64 bits. With low 0, pos 300 and
    // 256 bytes per step that is 76800 bytes, shown as " 75.0 KiB".
    uint64_t bytes = uint64_t(pos_ > low_ ? pos_ - low_ : 0) * bytesPerStep_;
    // The count is held to totalBytes_ when it overshoots, or once the position reaches the top,
    // since the last step may carry fewer bytes.
    if (totalBytes_ && (bytes > totalBytes_ || pos_ >= high_)) bytes = totalBytes_;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Sizes in KiB, or MiB from one MiB on; formatted in place (no string arithmetic).
    auto unit = [](double b) { return b >= 1024.0 * 1024.0 ? "MiB" : "KiB"; };
    auto scaled = [](double b) { return b >= 1024.0 * 1024.0 ? b / (1024.0 * 1024.0) : b / 1024.0; };
    char text[96];
    int n = std::snprintf(text, sizeof text, " %.1f %s", scaled(double(bytes)), unit(double(bytes)));
    // Each append first checks that the earlier snprintf fit, because snprintf returns the length
    // it wanted, which can exceed the buffer.
    if (totalBytes_ && n > 0 && size_t(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - size_t(n), " of %.1f %s", scaled(double(totalBytes_)),
                           unit(double(totalBytes_)));
    // The rate waits for 50 ms to pass so that the first draws do not show huge figures from tiny
    // durations.
    if (seconds > 0.05 && n > 0 && size_t(n) < sizeof text) {
        const double rate = double(bytes) / seconds;
        std::snprintf(text + n, sizeof text - size_t(n), ", %.1f %s/s", scaled(rate), unit(rate));
    }
    return text;
}

void TerminalProgress::SetPos(uint32_t pos) {
    pos_ = pos;
    if (!enabled_) return;
    // An empty or reversed range counts as complete (1000 permille). A position below low counts
    // as 0 and one above high is capped at 1000. With low 0, high 400 and pos 123 that is 307
    // permille, shown as 30%.
    const uint64_t span = high_ > low_ ? uint64_t{high_} - low_ : 0;
    const uint64_t at = pos > low_ ? uint64_t{pos} - low_ : 0;
    const unsigned permille =
        span == 0 ? 1000u : static_cast<unsigned>(std::min<uint64_t>(at * 1000 / span, 1000));
    // Redraw in whole percent steps only: a million-line source must not mean a million writes.
    if (lastPermille_ >= 0 && permille / 10 == static_cast<unsigned>(lastPermille_) / 10) return;
    lastPermille_ = static_cast<int>(permille);
    Draw(permille);
}

void TerminalProgress::Draw(unsigned permille) {
    constexpr int kWidth = 40;
    // 307 permille fills 307*40/1000 = 12 of the 40 cells.
    const int filled = static_cast<int>(permille * kWidth / 1000);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    char head[16];
    std::snprintf(head, sizeof head, "%3u%%", permille / 10);
    const std::string line = label_ + " [" + bar + "] " + head + ByteText();
    // Pad over whatever a longer earlier line left.
    std::fprintf(out_, "\r%s%*s", line.c_str(),
                 int(drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0), "");
    std::fflush(out_);
    // The width only grows, so Finish blanks the widest line drawn so far.
    drawnWidth_ = std::max(drawnWidth_, line.size());
    drawn_ = true;
}

void TerminalProgress::Finish() {
    if (!drawn_) return;
    // Spaces over the widest line, then a carriage return, leave the cursor at an empty line
    // start. A bar that never drew returns early above and writes nothing.
    std::fprintf(out_, "\r%*s\r", static_cast<int>(drawnWidth_), "");
    std::fflush(out_);
    drawn_ = false;
}
