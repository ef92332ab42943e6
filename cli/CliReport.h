// Machine-readable output of tessmark-cli: with --json a run prints exactly one JSON object on
// stdout (the command, the exit status, the result code and its message or the usage problem or
// the help text, the command's own fields, the warnings) and nothing else there.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// Keys keep the order they were set in, so the object reads as the text output does.
using Json = nlohmann::ordered_json;

// The report of one run. The front door creates it before anything else; the result, the fields
// and the warnings gather in it, and Finish prints the one object. Only one is active at a time.
class CliReport {
  public:
    // command: the command the line named ("" when it named none).
    CliReport(std::string command, bool json);
    ~CliReport();
    CliReport(const CliReport&) = delete;
    CliReport& operator=(const CliReport&) = delete;

    bool Json() const { return json_; }
    const std::string& Command() const { return command_; }
    void SetCommand(const std::string& command) { command_ = command; }
    // The command's own fields, printed between the common keys and the warnings.
    ::Json& Fields() { return fields_; }
    void Warn(const std::string& kind, const std::string& text, const ::Json& details = ::Json::object());
    // The result: the code the operation returned (0 success) and the text that goes with it.
    void Result(uint32_t code, const std::string& message);
    // The run was interrupted by signal: the result is "interrupted", with the signal's name.
    void Interrupted(int signal);
    bool WasInterrupted() const { return signal_ != 0; }
    void Usage(const std::string& problem);
    void Help(const std::string& text);
    // The whole object with exit set to the run's status, as Finish prints it.
    ::Json Object(int exit) const;
    // Prints the object on stdout when --json was given (once; later calls print nothing) and
    // returns exit.
    int Finish(int exit);
    // The command wrote its own JSON lines on stdout (the station's event stream): Finish prints
    // nothing more.
    void Streamed() { finished_ = true; }
    // The active report, or null outside a run.
    static CliReport* Current();

  private:
    std::string command_;
    bool json_ = false;
    bool finished_ = false;
    uint32_t code_ = 0;
    int signal_ = 0;
    std::string message_;
    std::string usage_;
    bool hasUsage_ = false;
    std::string help_;
    bool hasHelp_ = false;
    ::Json fields_ = ::Json::object();
    ::Json warnings_ = ::Json::array();
    CliReport* previous_ = nullptr;
};

// A JSON text of one line; bytes that are not UTF-8 become U+FFFD, so it always parses.
std::string JsonText(const Json& value);
// A number rounded to a number of decimals, as the text output shows it.
double Rounded(double value, int decimals);

// printf to stdout, unless the running command reports in JSON.
void Say(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A warning on stderr ("warning: TEXT"), also kept in the running command's JSON report.
void Warning(const std::string& kind, const std::string& text, const Json& details = Json::object());
// "%08X" and "%04X" as text, the way the system writes addresses and checksums.
std::string Hex8(uint32_t value);
std::string Hex4(uint32_t value);
