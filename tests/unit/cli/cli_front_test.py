#!/usr/bin/env python3
"""tessmark-cli's front door, case by case from tables: every command's --json answer for success,
a usage error, --help, a missing file and an absent unit (exactly one JSON object on stdout, its
"exit" equal to the status); the strict values; output that cannot be written (/dev/full, a closed
pipe); and the completion made from the command table. The same tables run a Windows build under
Wine (--wine LOADER), where they apply.

usage: cli_front_test.py [--wine LOADER] TESSMARK_CLI DATA_DIR
Ends with "cli_front: N passed, N failed"; exit status 1 when anything failed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

args = sys.argv[1:]
WINE = None
if args[:1] == ["--wine"]:
    WINE = args[1]
    args = args[2:]
CLI = os.path.abspath(args[0])
DATA = os.path.abspath(args[1])
NATIVE = WINE is None
SUITE = "cli_front" + ("" if NATIVE else " (%s)" % os.path.basename(CLI))
passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("ok   " + what)
    else:
        failed += 1
        print("FAIL " + what + (("\n     " + str(detail).replace("\n", "\n     ")) if detail else ""))


class Outcome:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out.replace("\r\n", "\n"), err.replace("\r\n", "\n")


def run(argv, work, env=None, stdout=subprocess.PIPE):
    """Runs in the work folder with relative paths, so a Windows build sees the same names."""
    e = dict(os.environ)
    e.update(env or {})
    line = ([WINE] if WINE else []) + [CLI] + argv
    p = subprocess.run(line, cwd=work, env=e, stdout=stdout, stderr=subprocess.PIPE)
    if WINE and stdout == subprocess.PIPE and not p.stdout and not p.stderr:
        # Every line of these tables prints something. A Wine start that met the prefix's server
        # ending printed nothing at all (the suites now keep the server up): such a start is
        # tried once more, and said, so that only a program that stays silent fails its checks.
        print("note %s: nothing on stdout or stderr, status %d; run again" % (" ".join(argv), p.returncode))
        p = subprocess.run(line, cwd=work, env=e, stdout=stdout, stderr=subprocess.PIPE)
    out = p.stdout.decode("utf-8", "replace") if p.stdout is not None else ""
    return Outcome(p.returncode, out, p.stderr.decode("utf-8", "replace"))


def one_object(text):
    """The JSON object stdout holds, or None when it holds anything else."""
    if text.count("\n") != 1 or not text.endswith("\n"):
        return None
    try:
        obj = json.loads(text)
    except ValueError:
        return None
    return obj if isinstance(obj, dict) else None


# --- the fixtures ---------------------------------------------------------------------------
def prepare(work):
    shutil.copy(os.path.join(DATA, "sample.hex"), os.path.join(work, "sample.hex"))
    os.mkdir(os.path.join(work, "unit"))
    os.mkdir(os.path.join(work, "dest"))
    # The emulated unit and the images the cases use.
    r = run(["convert", "sample.hex", "GOOD.HXW"], work)
    check("fixture: sample.hex converts", r.code == 0, r.err)
    shutil.copy(os.path.join(work, "GOOD.HXW"), os.path.join(work, "SENT.HXW"))


U = "--unit=emulator:unit"
# No --unit: the build's own way to the unit, which finds none on a test machine.
ABSENT = []

# args, command named, exit, fields the object must hold (a value, or a function of it)
TOP = [
    # what the top level answers
    (["--version"], "version", 0, {"version": lambda v: isinstance(v, str) and v.count(".") == 2}),
    (["version"], "version", 0, {}),
    (["--help"], None, 0, {"help": lambda h: "commands:" in h and "  devices" in h}),
    (["help"], "help", 0, {"help": lambda h: "commands:" in h}),
    ([], None, 2, {"usage_error": "no command given"}),
    (["bogus"], None, 2, {"usage_error": "unknown command 'bogus'"}),
    (["--bogus"], None, 2, {"usage_error": "unknown option --bogus"}),
    ([""], None, 2, {"usage_error": "unknown command ''"}),
]

# Each command: a success, a usage error, its help, a missing file, the unit absent.
COMMANDS = [
    (["convert", "sample.hex", "OUT.HXW"], "convert", 0, {"checksum": "82BA", "hxw": "OUT.HXW"}),
    (["convert", "sample.hex", "OUT.HXW", "--type", "9byte"], "convert", 2,
     {"usage_error": "--type: '9byte' is not a type: normal, 720, 4500, 4byte or 8byte"}),
    (["convert", "--help"], "convert", 0, {"help": lambda h: h.startswith("usage: tessmark-cli convert")}),
    (["convert", "missing.hex", "OUT2.HXW"], "convert", 1, {"result": 0x7000, "result_hex": "7000"}),

    (["checksum", "GOOD.HXW", "--kind", "crc"], "checksum", 0, {"kind": "crc", "crc_init": "0000"}),
    (["checksum", "GOOD.HXW", "--kind", "md5"], "checksum", 2, {"usage_error": "--kind: 'md5' is not a kind: sum, ones or crc"}),
    (["checksum", "-h"], "checksum", 0, {"help": lambda h: h.startswith("usage: tessmark-cli checksum")}),
    (["checksum", "missing.hxw"], "checksum", 1, {"result": 0x7000}),

    (["inspect", "GOOD.HXW"], "inspect", 0, {"consistent": True}),
    (["inspect", "GOOD.HXW", "BAD.HXW"], "inspect", 2, {"usage_error": "inspect needs one HXW file"}),
    (["inspect", "--help"], "inspect", 0, {"help": lambda h: h.startswith("usage: tessmark-cli inspect")}),
    (["inspect", "missing.hxw"], "inspect", 1, {"result": 0x7000}),

    (["download", "SENT.HXW", U], "download", 0, {"name": "SENT.HXW"}),
    (["download", "SENT.HXW", U, "--verify=yes"], "download", 2, {"usage_error": "option --verify takes no value"}),
    (["download", "--help"], "download", 0, {"help": lambda h: h.startswith("usage: tessmark-cli download")}),
    (["download", "missing.hxw", U], "download", 1, {"result": 0x7000}),
    (["download", "SENT.HXW"] + ABSENT, "download", 1, {"result": 0x4000}),

    (["info", U], "info", 0, {"file": lambda f: f and f.get("name") == "SENT.HXW"}),
    (["info", U, "extra"], "info", 2, {"usage_error": "info takes no file"}),
    (["info", "--help"], "info", 0, {"help": lambda h: h.startswith("usage: tessmark-cli info")}),
    (["info"] + ABSENT, "info", 1, {"result": 0x4000}),

    (["upload", "dest", U], "upload", 0, {"name": "SENT.HXW"}),
    (["upload", "dest", U, "--timeout", "5s"], "upload", 2,
     {"usage_error": "--timeout: '5s' is not a number of milliseconds from 1 to 999999999"}),
    (["upload", "--help"], "upload", 0, {"help": lambda h: h.startswith("usage: tessmark-cli upload")}),
    (["upload", "no-such-folder", U], "upload", 1, {"result": 0x7000}),
    (["upload", "dest"] + ABSENT, "upload", 1, {"result": 0x4000}),

    (["security", "--set", "--id", "AB12", U], "security", 0, {"security": True, "id": "AB12", "buzzer": True}),
    (["security", "--buzzer", "loud", U], "security", 2, {"usage_error": "--buzzer: 'loud' is neither on nor off"}),
    (["security", "--help"], "security", 0, {"help": lambda h: h.startswith("usage: tessmark-cli security")}),
    (["security"] + ABSENT, "security", 1, {"result": 0x4000}),

    (["devices"], "devices", None, {"units": lambda u: isinstance(u, list)}),
    (["devices", "--all"], "devices", 2, {"usage_error": "unknown option --all"}),
    (["devices", "--help"], "devices", 0, {"help": lambda h: h.startswith("usage: tessmark-cli devices")}),
]

# The strict values: each line is refused (exit 2) with the problem named, or accepted.
STRICT = [
    (["checksum", "GOOD.HXW", "--kind", "crc", "--crc-init", "12345"], 2,
     "--crc-init: '12345' is above the largest value, FFFF"),
    (["checksum", "GOOD.HXW", "--kind", "crc", "--crc-init", "10000"], 2, "--crc-init: '10000' is above the largest value, FFFF"),
    (["checksum", "GOOD.HXW", "--kind", "crc", "--crc-init", "0xFFFF"], 0, None),
    (["checksum", "GOOD.HXW", "--crc-init", "1"], 2, "--crc-init applies to --kind crc only"),
    (["checksum", "GOOD.HXW", "--kind", "sum", "--start", "1000", "--end", "1000"], 2,
     "--start/--end do not apply to --kind sum, which always covers the whole range"),
    (["checksum", "GOOD.HXW", "--start", "1000", "--end", "1000"], 2,
     "--start/--end do not apply to --kind sum, which always covers the whole range"),
    (["checksum", "GOOD.HXW", "--kind", "ones", "--start", "1000", "--end", "1000"], 0, None),
    (["checksum", ""], 2, "an empty HXW is not allowed"),
    (["inspect", ""], 2, "an empty HXW is not allowed"),
    (["convert", "", "E.HXW"], 2, "an empty SOURCE is not allowed"),
    (["convert", "sample.hex", ""], 2, "an empty HXW is not allowed"),
    (["download", "", U], 2, "an empty FILE is not allowed"),
    (["upload", "", U], 2, "an empty FOLDER is not allowed"),
    (["convert", "sample.hex", "E.HXW", "--type", ""], 2, "--type: an empty value is not allowed"),
    (["convert", "sample.hex", "E.HXW", "--type="], 2, "--type: an empty value is not allowed"),
    (["info", "--unit=", "--timeout", "10"], 2, "--unit: an empty value is not allowed"),
    (["convert", "sample.hex", "E.HXW", "--type"], 2, "option --type needs a value"),
    (["convert", "sample.hex", "E.HXW", "--start", "", "--end", "FF"], 2, "--start: an empty value is not allowed"),
    (["info", "--unit", ""], 2, "--unit: an empty value is not allowed"),
    (["info", U, "--timeout", ""], 2, "--timeout: an empty value is not allowed"),
    (["security", "--id", "", U], 2, "--id: an empty value is not allowed"),
    (["security", "--count", "", U], 2, "--count: an empty value is not allowed"),
    # A path that starts with '/' is a path, on Windows too.
    (["checksum", "/no/such/image.hxw"], 1, None),
]


def json_cases(work):
    for argv, command, want, fields in TOP + COMMANDS:
        what = " ".join(a if a else "''" for a in argv) or "(nothing)"
        r = run(argv + ["--json"], work)
        obj = one_object(r.out)
        check("%s --json: exactly one JSON object on stdout" % what, obj is not None, r.out + r.err)
        if obj is None:
            continue
        check("%s --json: exit %s equals the status %d" % (what, obj.get("exit"), r.code), obj.get("exit") == r.code)
        if want is not None:
            check("%s --json: status %d" % (what, want), r.code == want, r.err)
        check("%s --json: command %r" % (what, command), obj.get("command") == command, str(obj.get("command")))
        check("%s --json: warnings is a list" % what, isinstance(obj.get("warnings"), list), str(obj))
        for key, value in fields.items():
            got = obj.get(key)
            ok = value(got) if callable(value) else got == value
            check("%s --json: %s" % (what, key), ok, "got %r" % (got,))
        # The same line without --json: usage errors and failures on stderr, help on stdout.
        t = run(argv, work)
        check("%s: the same status without --json" % what, t.code == r.code, "%d %d" % (t.code, r.code))
        if "usage_error" in obj:
            check("%s: the problem and the usage on stderr" % what,
                  t.err.startswith("tessmark-cli: %s\n" % obj["usage_error"]) and "usage: tessmark-cli" in t.err, t.err)
        if "help" in obj:
            check("%s: the help text on stdout" % what, t.out == obj["help"], t.out)


def strict_cases(work):
    for argv, want, problem in STRICT:
        what = " ".join(a if a else "''" for a in argv)
        before = sorted(os.listdir(work))
        # --json right after the command, so an option at the end has nothing after it.
        r = run(argv[:1] + ["--json"] + argv[1:], work)
        obj = one_object(r.out) or {}
        check("%s: status %d, exit %s" % (what, want, obj.get("exit")), r.code == want and obj.get("exit") == want,
              "status %d\n%s%s" % (r.code, r.out, r.err))
        if problem:
            check("%s: names the problem" % what, obj.get("usage_error") == problem, str(obj.get("usage_error")))
            check("%s: nothing written" % what, sorted(os.listdir(work)) == before)


def output_failures(work):
    """Output that does not arrive fails the run: a full disk, a reader that went away."""
    lines = [["convert", "sample.hex", "FULL.HXW"], ["checksum", "GOOD.HXW"], ["inspect", "GOOD.HXW"],
             ["info", U], ["--version"], ["--help"], ["convert", "--help"], ["devices"]]
    for argv in lines:
        for extra in ([], ["--json"]):
            what = " ".join(argv + extra)
            with open("/dev/full", "wb") as full:
                r = run(argv + extra, work, stdout=full)
            check("%s >/dev/full: exit 1, error on stderr" % what,
                  r.code == 1 and "error writing standard output" in r.err, "exit %d: %s" % (r.code, r.err))
    if not NATIVE:
        return
    for argv in (["inspect", "GOOD.HXW"], ["--help", "--json"]):
        read, write = os.pipe()
        os.close(read)
        r = run(argv, work, stdout=write)
        os.close(write)
        check("%s into a closed pipe: exit 1, not a signal, error on stderr" % " ".join(argv),
              r.code == 1 and "error writing standard output" in r.err, "exit %d: %s" % (r.code, r.err))


# words on the line (the last one being completed) -> what bash offers
BASH = [
    (["ins"], ["inspect"]),
    (["devices", "--"], ["--help", "--json"]),
    (["devices", ""], ["--help", "--json"]),
    (["checksum", "GOOD.HXW", "--kind", ""], ["crc", "ones", "sum"]),
    (["convert", "--t"], ["--type"]),
    (["security", "--buzzer", ""], ["off", "on"]),
    (["upload", "--"], ["--help", "--json", "--timeout", "--unit", "--wait"]),
    (["download", "--v"], ["--verify"]),
    (["upload", "de"], ["dest"]),
    (["checksum", "--start", ""], []),
]


def completion(work):
    r = run(["completion", "bash"], work)
    check("completion bash: a script", r.code == 0 and "complete -o filenames -F _tessmark_cli tessmark-cli" in r.out, r.err)
    script = os.path.join(work, "completion.bash")
    with open(script, "w") as f:
        f.write(r.out)
    for words, want in BASH:
        line = "source %s; COMP_WORDS=(tessmark-cli %s); COMP_CWORD=%d; _tessmark_cli; printf '%%s\\n' \"${COMPREPLY[@]}\"" % (
            script, " ".join("'%s'" % w for w in words), len(words))
        p = subprocess.run(["bash", "-c", line], cwd=work, capture_output=True, text=True)
        got = sorted(w for w in p.stdout.split("\n") if w)
        check("bash completes %s to %s" % (" ".join(words), want), got == sorted(want), "%s %s" % (got, p.stderr))
    r = run(["completion", "zsh"], work)
    check("completion zsh: a script", r.code == 0 and r.out.startswith("#compdef tessmark-cli\n"), r.err)
    if shutil.which("zsh"):
        p = subprocess.run(["zsh", "-n"], input=r.out, capture_output=True, text=True)
        check("the zsh script parses", p.returncode == 0, p.stderr)
    r = run(["completion", "fish"], work)
    check("completion fish: usage error", r.code == 2, r.err)


def main():
    work = tempfile.mkdtemp(prefix="tessmark-cli-front-")
    try:
        prepare(work)
        json_cases(work)
        strict_cases(work)
        output_failures(work)
        if NATIVE:
            completion(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d passed, %d failed" % (SUITE, passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
