/*
 * The command line's front door. RunCli reads --json and the command word before any parsing,
 * opens the run's CliReport and calls Dispatch. Dispatch builds a CLI11 parser from the
 * CliCommands table, turns what it parsed into CliArgs and calls the matching entry's run.
 * Problems with the line go through UsageError, which prints them with the help of the command the
 * report names, and help requests go through ShowHelp. Once the report is finished, a failed write
 * to stdout turns any status into kExitFailure. RunCommand accepts a line that starts at the
 * command name by putting the program name in front of it.
 */
#include "cli/CommandTable.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <map>

#include "cli/CliReport.h"
#include "base/Interruption.h"

namespace {
const char kProgram[] = "tessmark-cli";

std::string TopHelp() {
    std::string text =
        "usage: tessmark-cli COMMAND [ARGS...]   (tessmark-cli COMMAND --help for details)\n"
        "       tessmark-cli --version [--json]\n\ncommands:\n";
    for (const CliCommandEntry* c : CliCommands()) {
        if (c->hidden) continue;
        char line[160];
        // Names are padded to 10 columns; a line longer than 160 bytes is cut by snprintf.
        std::snprintf(line, sizeof line, "  %-10s %s\n", c->name, c->summary);
        text += line;
    }
    text +=
        "\nEvery command takes --json: one JSON object on stdout with the result code, its message\n"
        "and the command's fields (a usage error, --help and devices answer the same way). Exit\n"
        "status: 0 success, 1 the operation failed (or a verification or inspection found a\n"
        "difference, or standard output could not be written), 2 the command line was wrong.\n";
    return text;
}

// The help of the command a report runs, or the list of commands.
std::string HelpOf(const std::string& command) {
    // A name matching no entry, such as "" when no command was named, falls back to the list of
    // commands.
    for (const CliCommandEntry* c : CliCommands())
        if (command == c->name) return c->help();
    return TopHelp();
}

int ShowHelp(const std::string& text) {
    // The help text is kept in the report so that --json answers with a "help" key, while Say
    // prints it only without --json.
    if (CliReport* report = CliReport::Current()) report->Help(text);
    Say("%s", text.c_str());
    return kExitOk;
}

int RunVersion(const CliArgs&) {
    // TESSMARK_VERSION is joined to " " as adjacent string literals, so it has to expand to a
    // string literal.
    const std::string line = std::string(kProgram) + " " TESSMARK_VERSION;
    Say("%s\n", line.c_str());
    if (CliReport* report = CliReport::Current()) {
        report->Result(0, line);
        report->Fields()["version"] = TESSMARK_VERSION;
    }
    return kExitOk;
}

int RunHelp(const CliArgs&) { return ShowHelp(TopHelp()); }

int RunCompletion(const CliArgs& args) {
    // Dispatch has already checked that exactly one positional was given, so index 0 exists.
    const std::string& shell = args.positional[0];
    std::string script;
    if (shell == "bash")
        script = BashCompletion();
    else if (shell == "zsh")
        script = ZshCompletion();
    else
        return UsageError("completion: '" + shell + "' is neither bash nor zsh");
    Say("%s", script.c_str());
    if (CliReport* report = CliReport::Current()) {
        report->Result(0, shell + " completion");
        report->Fields()["script"] = script;
    }
    return kExitOk;
}

std::string NoHelp() { return "usage: tessmark-cli --version [--json]\n"; }
std::string CompletionHelp() {
    return "usage: tessmark-cli completion bash|zsh\n"
           "\n"
           "Prints the script that completes tessmark-cli's commands, options and their values in\n"
           "bash or zsh (the release package installs both).\n";
}

// The hidden entries are left out of the top help and the completion scripts but still run when
// named.
const CliCommandEntry kVersionCommand{.name = "version",
                                     .summary = "the program's version",
                                     .positionals = {},
                                     .positionalProblem = "version takes no arguments",
                                     .options = {},
                                     .help = NoHelp,
                                     .run = RunVersion,
                                     .hidden = true};
const CliCommandEntry kHelpCommand{.name = "help",
                                  .summary = "the list of commands",
                                  .positionals = {},
                                  .positionalProblem = "help takes no arguments (tessmark-cli COMMAND --help)",
                                  .options = {},
                                  .help = TopHelp,
                                  .run = RunHelp,
                                  .hidden = true};
const CliCommandEntry kCompletionCommand{.name = "completion",
                                        .summary = "the shell completion script",
                                        .positionals = {{"SHELL"}},
                                        .positionalProblem = "completion needs one SHELL, bash or zsh",
                                        .options = {},
                                        .help = CompletionHelp,
                                        .run = RunCompletion,
                                        .hidden = true};

// Null for an unknown name, including "".
const CliCommandEntry* FindCommand(const std::string& name) {
    for (const CliCommandEntry* c : CliCommands())
        if (name == c->name) return c;
    return nullptr;
}

// What CLI11 found wrong, in the words the commands use.
std::string ProblemOf(const CLI::ParseError& e) {
    const std::string what = e.what();
    // For a value mismatch the option's name is the message up to the first colon or space, with
    // "--" added when it lacks a leading dash. "flag override" in the message means a value was
    // given to a flag.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        std::string name = what.substr(0, what.find_first_of(": "));
        if (name.rfind("-", 0) != 0) name = "--" + name;
        if (what.find("flag override") != std::string::npos) return "option " + name + " takes no value";
        return "option " + name + " needs a value";
    }
    return what;
}

// The values a command's line gave, filled in by CLI11.
struct Parsed {
    CLI::App* app = nullptr;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> lists;  // the values of repeatable options
    std::map<std::string, CLI::Option*> options;
};

// word: the command the line names ("" for none).
int Dispatch(int argc, char** argv, bool named, const std::string& word) {
    // An unknown command word is refused before CLI11 sees the line.
    if (named && !FindCommand(word)) return UsageError("unknown command '" + word + "'");
    // CLI11 takes the next argument as the value of "--name=" (nothing after the '='): refused here.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--"); ++i) {
        const std::string a = argv[i];
        if (a.size() > 3 && a.rfind("--", 0) == 0 && a.find('=') == a.size() - 1)
            return UsageError(a.substr(0, a.size() - 1) + ": an empty value is not allowed");
    }
    CLI::App app(kProgram, kProgram);
    // One command a line: a later argument named like a command is that command's argument.
    app.require_subcommand(0, 1);
    // Extras are allowed so that unknown words reach remaining() below and get this program's
    // wording instead of CLI11's.
    app.allow_extras();
    // "/name" is a path on every system, never an option (CLI11's default on Windows).
    app.allow_windows_style_options(false);
    app.add_flag("--json")->disable_flag_override();
    CLI::Option* version = app.add_flag("--version")->disable_flag_override();
    // CLI11 writes into p.positional, p.values and p.lists through references. std::map nodes
    // never move, so those references stay valid while later entries are added.
    std::map<const CliCommandEntry*, Parsed> parsed;
    for (const CliCommandEntry* entry : CliCommands()) {
        Parsed& p = parsed[entry];
        p.app = app.add_subcommand(entry->name, entry->summary);
        p.app->allow_extras();
        // "ARGS" takes every positional word; the count is checked against the table after
        // parsing.
        p.app->add_option("ARGS", p.positional);
        p.app->add_flag("--json")->disable_flag_override();
        for (const CliOptionEntry& o : entry->options) {
            CLI::Option* option;
            if (!o.value) {
                option = p.app->add_flag(o.name)->description(o.about)->disable_flag_override();
            } else if (o.repeatable) {
                // Each value passes two checks: an empty value is refused first, then the table's
                // own check, where a returned "" means accepted.
                auto check = o.check;
                // One value each time it is given: a later word is an argument, not another value.
                option = p.app->add_option(o.name, p.lists[o.name], o.about)
                             ->type_size(1)
                             ->allow_extra_args(false)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                             ->check([check](const std::string& v) {
                                 if (v.empty()) return std::string("an empty value is not allowed");
                                 return check ? check(v) : std::string();
                             });
            } else {
                auto check = o.check;
                // TakeLast keeps the last value when a single-valued option is repeated.
                option = p.app->add_option(o.name, p.values[o.name], o.about)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                             ->check([check](const std::string& v) {
                                 if (v.empty()) return std::string("an empty value is not allowed");
                                 return check ? check(v) : std::string();
                             });
            }
            p.options[o.name] = option;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // --help raises CallForHelp; the subcommand whose help flag was counted supplies its help,
        // otherwise the list of commands.
        for (auto& [entry, p] : parsed)
            if (p.app->get_help_ptr() && p.app->get_help_ptr()->count()) return ShowHelp(entry->help());
        return ShowHelp(TopHelp());
    } catch (const CLI::ParseError& e) {
        return UsageError(ProblemOf(e));
    }
    // What no command or option took; CLI11 lists a "--" it passed over there too.
    for (const std::string& extra : app.remaining(true)) {
        if (extra == "--") continue;
        // A leftover starting with '-' is called an unknown option, anything else an unexpected
        // argument.
        return UsageError((!extra.empty() && extra[0] == '-' ? "unknown option " : "unexpected argument ") + extra);
    }
    for (auto& [entry, p] : parsed) {
        // Only the subcommand CLI11 parsed runs, and the parser allows at most one.
        if (!p.app->parsed()) continue;
        // The count must match exactly: completion with no SHELL or with two gives "completion
        // needs one SHELL, bash or zsh".
        if (p.positional.size() != entry->positionals.size()) return UsageError(entry->positionalProblem);
        CliArgs args;
        for (size_t i = 0; i < p.positional.size(); ++i) {
            if (p.positional[i].empty())
                return UsageError(std::string("an empty ") + entry->positionals[i].name + " is not allowed");
            args.positional.push_back(p.positional[i]);
        }
        for (const CliOptionEntry& o : entry->options) {
            // Options that were not given stay out of CliArgs, so Has is false for them.
            if (!p.options[o.name]->count()) continue;
            if (o.value && o.repeatable) {
                // A repeatable option adds one pair per value, in the order given. Names drop
                // their first two characters, the leading dashes, and flags get "".
                for (const std::string& v : p.lists[o.name]) args.options.emplace_back(o.name.substr(2), v);
                continue;
            }
            args.options.emplace_back(o.name.substr(2), o.value ? p.values[o.name] : "");
        }
        return entry->run(args);
    }
    // --version with no command runs the version command.
    if (version->count()) return RunVersion(CliArgs{});
    return UsageError("no command given");
}
}  // namespace

const std::vector<const CliCommandEntry*>& CliCommands() {
    // Built once on the first call; this order is the order of the help list and of the completion
    // scripts.
    static const std::vector<const CliCommandEntry*> commands = {
        &kConvertCommand, &kChecksumCommand, &kInspectCommand, &kInfoCommand,    &kDownloadCommand,
        &kUploadCommand,  &kSecurityCommand, &kStationCommand, &kDevicesCommand, &kVersionCommand,
        &kHelpCommand,    &kCompletionCommand};
    return commands;
}

int UsageError(const std::string& problem) {
    CliReport* report = CliReport::Current();
    // The usage shown is that of the command the report was opened for, or the command list when
    // none is active or named.
    const std::string usage = HelpOf(report ? report->Command() : std::string());
    std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), usage.c_str());
    if (report) report->Usage(problem);
    return kExitUsage;
}

int RunCli(int argc, char** argv) {
    // The error flag is cleared so that a failed write before this call cannot fail this run.
    std::clearerr(stdout);
    // --json and the command are settled before anything else, so even a line that does not
    // parse answers in JSON.
    bool json = false;
    std::string word;
    bool haveWord = false;
    // --json counts anywhere before "--", and the first word not starting with '-' is taken as the
    // command.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--")) break;
        if (!std::strcmp(a, "--json")) json = true;
        if (!haveWord && a[0] != '-') {
            word = a;
            haveWord = true;
        }
    }
    if (!haveWord) {
        // With no command word, --version names the version command, so its report carries
        // "version".
        for (int i = 1; i < argc && std::strcmp(argv[i], "--"); ++i)
            if (!std::strcmp(argv[i], "--version")) word = "version";
    }
    const CliCommandEntry* named = FindCommand(word);
    int status;
    {
        // The report exists for the whole of Dispatch, so every failure, usage error and field
        // inside lands in it.
        CliReport report(named ? named->name : "", json);
        status = Dispatch(argc, argv, haveWord, word);
        // A failure an interruption brought about (a wait the signal cut short) is the interruption's.
        if (status != kExitOk && hxw::Interrupted() && !report.WasInterrupted())
            status = ReportInterrupted("the operation stopped early; nothing was put in place");
        // Finish prints the JSON object here, before the report is destroyed and before the stdout
        // check below, so a failed write of the object itself is also caught.
        status = report.Finish(status);
    }
    // Output that did not arrive (a full disk, a closed pipe) fails the run whatever it was.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::clearerr(stdout);
        // The status of the command is dropped, since its output did not arrive in full.
        std::fprintf(stderr, "%s: error writing standard output\n", kProgram);
        return kExitFailure;
    }
    return status;
}

int RunCommand(int argc, char** argv) {
    std::vector<char*> line;
    line.push_back(const_cast<char*>(kProgram));
    // The program name goes first, then the whole of argv with the command name first, so RunCli's
    // scan from index 1 meets the command name. The null at the end follows the argv convention
    // and is not counted in argc + 1.
    for (int i = 0; i < argc; ++i) line.push_back(argv[i]);
    line.push_back(nullptr);
    return RunCli(argc + 1, line.data());
}
