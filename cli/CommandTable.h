// tessmark-cli's one command table: every command names here its arguments, its options with
// their strict checks, its help text and its run function. The front door (RunCli) parses a
// command line against the table with CLI11, answers usage errors and --help the same way for
// every command, runs the command and prints its one report; bash and zsh completion are made
// from the same table.
#pragma once
#include <string>
#include <vector>

#include "cli/CliCommon.h"

struct CliOptionEntry {
    std::string name;             // "--type"
    const char* value = nullptr;  // the value's name ("HEX"); null for a flag
    const char* about = "";       // one line, for completion
    // What completion offers for the value: a fixed set, or beginnings ("emulator:").
    std::vector<std::string> choices = {};
    // The strict reading of the value: "" when it is good, else the problem, which the option's
    // name goes in front of ("'1G00' is not a hexadecimal number"). An empty value is refused
    // before this is asked.
    std::string (*check)(const std::string& value) = nullptr;
    bool folder = false;  // the value names a folder
    bool repeatable = false;  // may be given more than once; every value is kept, in order
};

struct CliPositionalEntry {
    const char* name;     // "SOURCE"
    bool folder = false;  // names a folder (completion offers folders), else a file
};

struct CliCommandEntry {
    const char* name;
    const char* summary;  // one line in the list of commands
    std::vector<CliPositionalEntry> positionals;
    const char* positionalProblem;  // the usage problem when their number is wrong
    std::vector<CliOptionEntry> options;
    std::string (*help)();  // the text of --help, usage line first
    int (*run)(const CliArgs& args);
    bool hidden = false;  // not listed (version, help, completion)
};

// The commands, in the order help lists them. Each is defined beside its run function.
extern const CliCommandEntry kConvertCommand, kChecksumCommand, kInspectCommand;      // EngineCommands, InspectCommand
extern const CliCommandEntry kInfoCommand, kDownloadCommand, kUploadCommand, kSecurityCommand,
    kDevicesCommand;                        // DeviceCommands
extern const CliCommandEntry kStationCommand;  // StationCommands
const std::vector<const CliCommandEntry*>& CliCommands();

// The whole command line, argv[0] being the program. Returns the exit status: 0 success, 1 the
// operation failed, 2 the command line was wrong. With --json (anywhere before "--") stdout gets
// exactly one JSON object whose "exit" is that status, whatever went wrong.
int RunCli(int argc, char** argv);
// One command's line as a test gives it: argv[0] is the command's name.
int RunCommand(int argc, char** argv);

// The scripts that complete tessmark-cli's command lines in bash and in zsh.
std::string BashCompletion();
std::string ZshCompletion();
