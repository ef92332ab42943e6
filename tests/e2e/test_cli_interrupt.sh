#!/usr/bin/env bash
# Interrupting tessmark-cli: SIGINT and SIGTERM at several points of a 64 MiB conversion, of a
# conversion of a piped source, of an upload and of a download --verify through the emulated
# unit, and kill -9 during a long conversion. Every time the earlier target stays whole, nothing
# is left in the target's folder or in the temporary folder, the exit status is 128 + the signal
# and the --json object names the interruption. Native only.
#
# No blind sleeps: each signal goes when the run shows it has reached the point (the temporary
# image it holds open has grown so far, the copy of a piped source exists, a file being sent is
# read so far); the run is stopped (SIGSTOP) while the signal is sent, so it cannot finish first.
set -uo pipefail
# Background jobs of a script ignore SIGINT; with job control they keep it, as at a terminal.
set -m
TM_SUITE=test_cli_interrupt
source "$(dirname "$0")/lib.sh"

tm_native_cli
tm_work_folder
mkdir -p out

python3 "$TM_TOP/bench/gen_source.py" hex16 64 big.hex
printf 'the earlier image\n' > old.hxw

# The largest size of a file that PID holds open in FOLDER (an unnamed temporary file shows as
# "FOLDER/#NNN (deleted)"); -1 when it holds none.
held_size() {
  local pid=$1 folder=$2 best=-1 fd link size
  for fd in /proc/"$pid"/fd/*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    case $link in
      "$folder"/*)
        size=$(stat -L -c %s "$fd" 2>/dev/null) || continue
        [ "$size" -gt "$best" ] && best=$size ;;
    esac
  done
  echo "$best"
}

# How far PID has read the file PATH it holds open; -1 when it does not hold it.
read_pos() {
  local pid=$1 path=$2 fd
  for fd in /proc/"$pid"/fd/*; do
    if [ "$(readlink "$fd" 2>/dev/null)" = "$path" ]; then
      awk '/^pos:/ {print $2}' /proc/"$pid"/fdinfo/"${fd##*/}" 2>/dev/null
      return
    fi
  done
  echo -1
}

# wait_until PID CONDITION...: true once CONDITION holds while PID runs; false when PID ended first.
wait_until() {
  local pid=$1; shift
  while kill -0 "$pid" 2>/dev/null; do
    "$@" && return 0
    sleep 0.005
  done
  return 1
}
# At least LOW bytes, and (for a 64 MiB image) not yet complete.
size_at_least() { local n; n=$(held_size "$1" "$2"); [ "$n" -ge "$3" ] && [ "$n" -lt 62914560 ]; }
pos_at_least() { [ "$(read_pos "$1" "$2")" -ge "$3" ]; }
has_text() { grep -q "$2" "$1" 2>/dev/null; }

# interrupt NAME SIGNAL CONDITION... -- COMMAND...: runs COMMAND (stdout NAME.out, stderr NAME.err,
# stdin from $stdin or /dev/null), and once CONDITION holds (called with the run's pid first)
# stops it, sends SIGNAL and lets it go on. With SIGNAL "twice:SIG" it sends SIG, waits for the
# notice that the transfer runs to its end, and sends SIG again. Sets rc to the run's exit status,
# and reached to whether the condition held in time (three attempts).
interrupt() {
  local name=$1 signal=$2; shift 2
  local cond=() attempt pid
  while [ "$1" != -- ]; do cond+=("$1"); shift; done
  shift
  reached=no
  for attempt in 1 2 3; do
    prepare
    "$@" >"$name.out" 2>"$name.err" <"${stdin:-/dev/null}" &
    pid=$!
    case $signal in
      twice:*)
        if wait_until "$pid" "${cond[0]}" "$pid" "${cond[@]:1}"; then
          reached=yes
          kill -"${signal#twice:}" "$pid"
          wait_until "$pid" has_text "$name.err" "runs to its end" || true
          kill -"${signal#twice:}" "$pid"
        fi ;;
      *)
        # Looked at while stopped, so what the condition sees is where the run stands.
        while kill -STOP "$pid" 2>/dev/null; do
          if "${cond[0]}" "$pid" "${cond[@]:1}"; then
            reached=yes; kill -"$signal" "$pid"; kill -CONT "$pid"; break
          fi
          kill -CONT "$pid"; sleep 0.005
        done ;;
    esac
    # wait also returns when the job stops: again until it has ended.
    while :; do wait "$pid"; rc=$?; kill -0 "$pid" 2>/dev/null || break; done
    [ $reached = yes ] && return
  done
}

# The --json object: exit, result "interrupted" and the signal's name.
json_interrupted() {  # json_interrupted FILE EXIT SIGNAL
  python3 - "$@" <<'PY'
import json, sys
path, code, sig = sys.argv[1], int(sys.argv[2]), sys.argv[3]
text = open(path).read()
o = json.loads(text)
ok = o.get("exit") == code and o.get("result") == "interrupted" and o.get("signal") == sig
if not ok: print("    " + text.strip())
sys.exit(0 if ok else 1)
PY
}
only() {  # only FOLDER NAME...: FOLDER holds exactly the names given
  local folder=$1; shift
  [ "$(ls -A "$folder" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ]
}
empty() { [ -z "$(ls -A "$1")" ]; }

checks() {  # checks WHAT NAME EXIT SIGNAL: the common checks of one interrupted run
  local what=$1 name=$2 code=$3 sig=$4
  tm_check "$what: the signal came while it ran" [ "$reached" = yes ]
  tm_check "$what: exit $code" [ "$rc" -eq "$code" ]
  tm_check "$what: JSON says interrupted by $sig" json_interrupted "$name.out" "$code" "$sig"
  tm_check "$what: nothing left in the temporary folder" empty "$TMPDIR"
}

# --- conversions ---
convert_prepare() { rm -rf out; mkdir out; cp old.hxw out/T.HXW; }
prepare=convert_prepare
prepare() { $prepare; }

stdin=
for c in "SIGINT 130 8388608 auto" "SIGTERM 143 41943040 auto" "SIGINT 130 16777216 manual"; do
  set -- $c
  extra=(); [ "$4" = manual ] && extra=(--start 0 --end 3FFFFFF)
  what="convert 64 MiB ($4), $1 at $(($3 >> 20)) MiB"
  interrupt conv "$1" size_at_least "$work/out" "$3" -- "$native" convert big.hex out/T.HXW --json "${extra[@]}"
  checks "$what" conv "$2" "$1"
  tm_check "$what: the earlier image is whole" cmp -s out/T.HXW old.hxw
  tm_check "$what: nothing else in the target's folder" only out T.HXW
done

# A source from standard input is read into a copy first: interrupted while copying, and while
# converting from the copy.
# The feeder sends part of the source and holds the pipe open, so the copy waits for more.
pipe_prepare() { convert_prepare; rm -f src.fifo; mkfifo src.fifo; { head -c 6291456 big.hex; sleep 60; } > src.fifo & feeder=$!; }
prepare=pipe_prepare
stdin=src.fifo
copy_at_least() { [ "$(held_size "$1" "$TMPDIR")" -ge "$2" ]; }
interrupt pipe SIGTERM copy_at_least 4194304 -- "$native" convert - out/T.HXW --json
kill -- -"$feeder" 2>/dev/null
checks "convert - , SIGTERM while copying" pipe 143 SIGTERM
tm_check "convert - , SIGTERM while copying: the earlier image is whole" cmp -s out/T.HXW old.hxw
tm_check "convert - , SIGTERM while copying: nothing else in the target's folder" only out T.HXW

prepare=convert_prepare
stdin=big.hex
interrupt pipe2 SIGINT size_at_least "$work/out" 8388608 -- "$native" convert - out/T.HXW --json
checks "convert -, SIGINT while converting the copy" pipe2 130 SIGINT
tm_check "convert -, SIGINT while converting the copy: the earlier image is whole" cmp -s out/T.HXW old.hxw
tm_check "convert -, SIGINT while converting the copy: nothing else in the target's folder" only out T.HXW
stdin=

# kill -9 while the image is written: the unnamed temporary file goes with the process.
interrupt kill9 KILL size_at_least "$work/out" 8388608 -- "$native" convert big.hex out/T.HXW
tm_check "kill -9 during a conversion: it was killed while writing" [ "$reached" = yes ] && [ "$rc" -eq 137 ]
tm_check "kill -9 during a conversion: the earlier image is whole" cmp -s out/T.HXW old.hxw
tm_check "kill -9 during a conversion: nothing else in the target's folder" only out T.HXW

# Without a signal the conversion completes (so the checks above saw interruptions, not failures).
convert_prepare
"$native" convert big.hex out/T.HXW --json >whole.out 2>whole.err; rc=$?
tm_check "convert 64 MiB without a signal: exit 0 and a new image" [ "$rc" -eq 0 ] && ! cmp -s out/T.HXW old.hxw

# --- the emulated unit, slowed to 100 kB/s ---
export TESSMARK_UNIT_FAULT=rate=100000
head -c 262144 big.hex > send.hxw
cp send.hxw T.HXW
unit_prepare() { rm -rf unit back; mkdir back; cp old.hxw back/T.HXW; }
prepare=unit_prepare

# Download: the first SIGINT lets the transfer finish (the unit holds the whole file), the second
# ends it at once.
interrupt down SIGINT pos_at_least "$work/send.hxw" 65536 -- "$native" download send.hxw --unit emulator:unit --json
checks "download, SIGINT midway" down 130 SIGINT
tm_check "download, SIGINT midway: the transfer ran to its end" cmp -s unit/unit.bin send.hxw
tm_check "download, SIGINT midway: it said so" has_text down.err "runs to its end"
interrupt down2 twice:SIGINT pos_at_least "$work/send.hxw" 65536 -- "$native" download send.hxw --unit emulator:unit --json
checks "download, SIGINT twice" down2 130 SIGINT
tm_check "download, SIGINT twice: ended at once, the unit may hold a partial file" has_text down2.out "partial file"
tm_check "download, SIGINT twice: the unit did not keep it" test ! -e unit/unit.bin

# Upload into a folder with an earlier file of that name.
up_prepare() { unit_prepare; TESSMARK_UNIT_FAULT= "$native" download T.HXW --unit emulator:unit >/dev/null 2>&1; }
prepare=up_prepare
interrupt up SIGTERM size_at_least "$work/back" 1 -- "$native" upload back --unit emulator:unit --json
checks "upload, SIGTERM midway" up 143 SIGTERM
tm_check "upload, SIGTERM midway: the earlier file is whole" cmp -s back/T.HXW old.hxw
tm_check "upload, SIGTERM midway: nothing else in the folder" only back T.HXW
interrupt up2 twice:SIGTERM size_at_least "$work/back" 1 -- "$native" upload back --unit emulator:unit --json
checks "upload, SIGTERM twice" up2 143 SIGTERM
tm_check "upload, SIGTERM twice: the earlier file is whole" cmp -s back/T.HXW old.hxw
tm_check "upload, SIGTERM twice: nothing else in the folder" only back T.HXW

# download --verify: interrupted while the file is read back into the verify folder.
prepare=unit_prepare
verify_reading() { local f; f=$(ls -d "$TMPDIR"/tessmark-verify-* 2>/dev/null | head -1); [ -n "$f" ] && [ "$(held_size "$1" "$f")" -ge 1 ]; }
interrupt ver SIGTERM verify_reading -- "$native" download send.hxw --verify --unit emulator:unit --json
checks "download --verify, SIGTERM while reading back" ver 143 SIGTERM
tm_check "download --verify, SIGTERM while reading back: the unit holds the file" cmp -s unit/unit.bin send.hxw
unset TESSMARK_UNIT_FAULT

tm_finish
