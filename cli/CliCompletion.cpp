// The shell completion scripts, made from the command table so that they offer exactly what each
// command accepts: its options, the values of those with a fixed set, and files or folders for
// its arguments.
#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/CommandTable.h"

namespace {
// Appends the pieces in turn (GCC 12 warns falsely of overlapping copies in "text" + temporary).
void Add(std::string& s, std::initializer_list<std::string_view> pieces) {
    for (std::string_view p : pieces) s.append(p);
}

std::string Join(const std::vector<std::string>& words) {
    std::string text;
    // A space goes before every word but the first; an empty list gives "".
    for (const std::string& w : words) Add(text, {text.empty() ? "" : " ", w});
    return text;
}

// Every option a command takes, --json and --help included.
std::vector<std::string> OptionNames(const CliCommandEntry& c) {
    // --json and --help are added by the dispatcher to every command rather than listed in its
    // table, so they are appended here by hand.
    std::vector<std::string> names;
    for (const CliOptionEntry& o : c.options) names.push_back(o.name);
    names.push_back("--json");
    names.push_back("--help");
    return names;
}

// Text inside a zsh single-quoted word, and inside an _arguments description ("[...]", ":...:").
std::string ZshText(const std::string& text) {
    std::string out;
    for (char ch : text) {
        // A quote ends the zsh single-quoted word, adds an escaped quote and reopens it. Brackets,
        // colons and backslashes are escaped because they delimit _arguments specs: "it's [x]"
        // becomes "it'\''s \[x\]".
        if (ch == '\'')
            out += "'\\''";
        else if (ch == '[' || ch == ']' || ch == ':' || ch == '\\')
            Add(out, {"\\", std::string_view(&ch, 1)});
        else
            out += ch;
    }
    return out;
}
}  // namespace

std::string BashCompletion() {
    // Hidden commands stay out of the first-word list; --help, --version and --json are offered
    // there instead.
    std::vector<std::string> commands;
    for (const CliCommandEntry* c : CliCommands())
        if (!c->hidden) commands.push_back(c->name);
    std::string s =
        "# bash completion for tessmark-cli, made by \"tessmark-cli completion bash\" from its command table\n"
        "_tessmark_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n";
    Add(s, {"        COMPREPLY=($(compgen -W \"", Join(commands), " --help --version --json\" -- \"$cur\"))\n"});
    s +=
        "        return\n"
        "    fi\n"
        "    # opts: the command's options; args: f (files), d (folders) or nothing for its arguments;\n"
        "    # value: set when the word is the value of an option, to what that option takes.\n"
        "    local opts args=\"\" value=\"\" isvalue=0\n"
        "    case ${COMP_WORDS[1]} in\n";
    for (const CliCommandEntry* c : CliCommands()) {
        if (c->hidden) continue;
        const char* args = "\"\"";
        // Only the first positional decides between file and folder completion. A command with
        // none gets args "", so only its options are offered.
        if (!c->positionals.empty()) args = c->positionals.front().folder ? "d" : "f";
        Add(s, {"        ", c->name, ")\n"});
        Add(s, {"            opts=\"", Join(OptionNames(*c)), "\" args=", args, "\n"});
        std::string values;
        for (const CliOptionEntry& o : c->options) {
            if (!o.value) continue;
            // Each option that takes a value becomes a branch on the previous word that marks the
            // current word as its value. Its choices become the offered words, and a folder option
            // switches completion to folders. An option with neither leaves value empty, so
            // nothing is offered.
            Add(values, {"                ", o.name, ") isvalue=1 value=\"", Join(o.choices), "\"",
                         o.folder ? " args=d" : "", " ;;\n"});
        }
        // The inner case is written only when at least one option takes a value.
        if (!values.empty()) Add(s, {"            case $prev in\n", values, "            esac\n"});
        s += "            ;;\n";
    }
    // Value completion comes first; otherwise a word starting with '-', or a command without
    // arguments, completes options, and anything else completes files (f) or folders (d).
    s +=
        "        *) return ;;\n"
        "    esac\n"
        "    if [ $isvalue = 1 ]; then\n"
        "        [ -n \"$value\" ] && COMPREPLY=($(compgen -W \"$value\" -- \"$cur\"))\n"
        "    elif [[ $cur == -* || -z $args ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
        "    else\n"
        "        COMPREPLY=($(compgen -$args -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -o filenames -F _tessmark_cli tessmark-cli\n";
    return s;
}

std::string ZshCompletion() {
    std::string s =
        "#compdef tessmark-cli\n"
        "# zsh completion for tessmark-cli, made by \"tessmark-cli completion zsh\" from its command table\n"
        "_tessmark_cli() {\n"
        "    local -a commands\n"
        "    commands=(\n";
    for (const CliCommandEntry* c : CliCommands())
        if (!c->hidden) Add(s, {"        '", c->name, ":", ZshText(c->summary), "'\n"});
    s +=
        "    )\n"
        "    if (( CURRENT == 2 )); then\n"
        "        _describe -t commands command commands\n"
        "        compadd -- --help --version --json\n"
        "        return\n"
        "    fi\n"
        "    local cmd=$words[2]\n"
        "    shift words\n"
        "    (( CURRENT-- ))\n"
        "    case $cmd in\n";
    for (const CliCommandEntry* c : CliCommands()) {
        if (c->hidden) continue;
        Add(s, {"        ", c->name, ")\n            _arguments"});
        for (const CliOptionEntry& o : c->options) {
            Add(s, {" \\\n                '", o.name, "[", ZshText(o.about), "]"});
            if (o.value) {
                // The value's name sits between colons, followed by its action: folder completion,
                // a parenthesized list of choices, or a single space for free text.
                Add(s, {":", ZshText(o.value), ":"});
                if (o.folder)
                    s += "_files -/";
                else if (!o.choices.empty())
                    Add(s, {"(", ZshText(Join(o.choices)), ")"});
                else
                    s += " ";
            }
            s += "'";
        }
        // The '\'' sequence places an apostrophe inside the single-quoted spec.
        s += " \\\n                '--json[one JSON object on stdout]' \\\n                '--help[the command" "'\\''s help]'";
        for (const CliPositionalEntry& p : c->positionals)
            Add(s, {" \\\n                ':", p.name, ":", p.folder ? "_files -/" : "_files", "'"});
        s += " ;;\n";
    }
    s +=
        "    esac\n"
        "}\n"
        "_tessmark_cli \"$@\"\n";
    return s;
}
