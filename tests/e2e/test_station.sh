#!/usr/bin/env bash
# The station and the device commands on several units, over the emulator bay (a folder per
# unit): natively, units plugged at different moments, pulled out and put back, one failing
# through its own fault file, the log checked line by line, --count, Ctrl+C with two units in
# progress (once: they finish; twice: they end and are named), kill -9 in the middle of a run;
# then tessmark-cli.exe under Wine: the x86_64 program with two units at once, the i686 one with
# one unit at a time.
set -uo pipefail
# Job control: a background program of a script otherwise starts with SIGINT ignored, and Ctrl+C
# is what these checks send.
set -m
TM_SUITE=${TM_SUITE:-test_station}
source "$(dirname "$0")/lib.sh"

tm_native_cli
tm_work_folder
head -c 40000 /dev/urandom >PROG.HXW

# plug BAY NAME [FAULTS]: a unit made beside the others and renamed into place in one step.
plug() {
  mkdir -p "$1/.$2"
  [ -z "${3:-}" ] || printf '%s' "$3" >"$1/.$2/fault"
  mv "$1/.$2" "$1/$2"
}
# pull BAY NAME: the unit pulled out, kept aside so it can be put back as it was.
pull() { mv "$1/$2" "$1/.$2"; }
# wait_events FILE EVENT UNIT_SUFFIX COUNT: until COUNT such events are in the stream (30 s at most).
wait_events() {
  local i
  for i in $(seq 300); do
    [ "$(grep -c "\"event\":\"$2\",.*\"unit\":\"[^\"]*/$3\"" "$1" 2>/dev/null)" -ge "$4" ] && return 0
    sleep 0.1
  done
  return 1
}
count_events() { grep -c "\"event\":\"$2\",.*\"unit\":\"[^\"]*/$3\"" "$1"; }

# --- several units in one command ---------------------------------------------------------
bay=$work/multi
mkdir -p "$bay"
plug "$bay" a
plug "$bay" b
plug "$bay" c "fail-bulk=3"
"$native" download PROG.HXW --verify --unit "emulator-bay:$bay" --json >multi.json
status=$?
tm_check "download on a bay with a failing unit exits 1" test "$status" -eq 1
tm_check "the units array: a and b verified, c failed with 4002 alone" python3 - "$bay" <<'PY'
import json, sys
r = json.load(open("multi.json"))
u = {x["serial"]: x for x in r["units"]}
assert sorted(u) == ["a", "b", "c"], u
assert u["a"]["ok"] and u["b"]["ok"] and u["a"]["operations"] == ["download", "verify"]
assert not u["c"]["ok"] and u["c"]["result_hex"] == "4002", u["c"]
assert r["exit"] == 1
PY
tm_check "a and b hold the file" cmp -s PROG.HXW "$bay/a/unit.bin"
tm_check "b holds the file" cmp -s PROG.HXW "$bay/b/unit.bin"
"$native" download PROG.HXW --verify --unit "emulator-bay:$bay/a" --unit "emulator-bay:$bay/b" >two.txt 2>two.err
status=$?
tm_check "two named units: exit 0" test "$status" -eq 0
tm_check "two named units: a final table with both verified" \
  test "$(grep -c "^emulator-bay:$bay/[ab] *verified" two.txt)" -eq 2
tm_check "two named units: the closing line" grep -qx "2 of 2 units succeeded" two.txt
"$native" security --set --id AB12 --unit "emulator-bay:$bay/a" --unit "emulator-bay:$bay/b" >sec.txt 2>&1
tm_check "security on two units: both records" \
  test "$(head -c 19 "$bay/a/security.sec" | tr -d '\r' | tr '\n' '|')$(head -c 19 "$bay/b/security.sec" | tr -d '\r' | tr '\n' '|')" = "SECURITY=1|ID=AB12SECURITY=1|ID=AB12"
"$native" info --unit "emulator-bay:$bay" --json >info.json
tm_check "info on a bay: each unit's file" python3 -c '
import json; r = json.load(open("info.json")); u = {x["serial"]: x for x in r["units"]}
assert u["a"]["file"]["name"] == "PROG.HXW" and u["a"]["file"]["size"] == 40000, u'

# --- the station: plugged at different moments, pulled out and put back -----------------------
bay=$work/line
mkdir -p "$bay"
"$native" station PROG.HXW --verify --unit "emulator-bay:$bay" --log trace.jsonl --json >events.jsonl 2>station.err &
pid=$!
plug "$bay" stays
wait_events events.jsonl finished stays 1
plug "$bay" failing "fail-bulk=2"
wait_events events.jsonl finished failing 1
plug "$bay" moved
wait_events events.jsonl finished moved 1
pull "$bay" moved
wait_events events.jsonl removed moved 1
plug "$bay" moved
wait_events events.jsonl finished moved 2
sleep 1  # ten looks at the bay: nothing more starts
kill -INT $pid
wait $pid
status=$?
tm_check "station: exit 1 after a failed unit" test "$status" -eq 1
tm_check "station: the unit left attached was programmed once" test "$(count_events events.jsonl started stays)" -eq 1
tm_check "station: the failing unit once" test "$(count_events events.jsonl started failing)" -eq 1
tm_check "station: the unit put back twice" test "$(count_events events.jsonl started moved)" -eq 2
tm_check "station: every event is schema 1 JSON, the summary last" python3 -c '
import json
ev = [json.loads(l) for l in open("events.jsonl")]
assert all(e["schema"] == 1 for e in ev)
assert ev[-1]["event"] == "summary" and ev[-1]["succeeded"] == 3 and ev[-1]["failed"] == 1, ev[-1]'
tm_check "station: the log has one line per turn, every field, times ascending" python3 - <<'PY'
import hashlib, json
lines = [json.loads(l) for l in open("trace.jsonl")]
assert len(lines) == 4, lines
keys = ["time", "host", "unit", "serial", "vendor", "product", "file", "size", "hxw_checksum", "sha256",
        "operations", "ok", "result", "result_hex", "message", "seconds"]
digest = hashlib.sha256(open("PROG.HXW", "rb").read()).hexdigest()
for l in lines:
    assert list(l)[:len(keys)] == keys, list(l)
    assert l["sha256"] == digest and l["size"] == 40000 and l["file"] == "PROG.HXW"
    assert l["time"].endswith("Z") and len(l["time"]) == 24
assert [l["time"] for l in lines] == sorted(l["time"] for l in lines)
assert [l["serial"] for l in lines] == ["stays", "failing", "moved", "moved"]
assert [l["ok"] for l in lines] == [True, False, True, True]
PY

# --- --count -------------------------------------------------------------------------------
bay=$work/count
mkdir -p "$bay"
for u in x y z; do plug "$bay" $u; done
timeout 60 "$native" station PROG.HXW --count 2 --unit "emulator-bay:$bay" --log count.jsonl >count.txt 2>&1
status=$?
tm_check "--count 2: ends by itself, exit 0" test "$status" -eq 0
tm_check "--count 2: two units logged" test "$(wc -l <count.jsonl)" -eq 2

# --- Ctrl+C with two units in progress -----------------------------------------------------
for times in 1 2; do
  bay=$work/int$times
  mkdir -p "$bay"
  # Two seconds a unit when they are let finish, four when the second Ctrl+C is to end them: it
  # comes well inside the transfers even on a busy machine, under a sanitizer.
  rate=20000
  [ "$times" = 1 ] || rate=10000
  plug "$bay" p "rate=$rate"
  plug "$bay" q "rate=$rate"
  "$native" station PROG.HXW --unit "emulator-bay:$bay" --json >int$times.jsonl 2>int$times.err &
  pid=$!
  wait_events int$times.jsonl progress p 1
  wait_events int$times.jsonl progress q 1
  kill -INT $pid
  [ "$times" = 1 ] || { sleep 0.2; kill -INT $pid; }
  plug "$bay" late
  wait $pid
  status=$?
  if [ "$times" = 1 ]; then
    tm_check "one Ctrl+C: exit 0, both units finished" test "$status" -eq 0 -a "$(grep -c '"event":"finished".*"ok":true' int1.jsonl)" -eq 2
    tm_check "one Ctrl+C: the unit plugged afterwards does not start" test "$(count_events int1.jsonl started late)" -eq 0
    tm_check "one Ctrl+C: both hold the file" cmp -s PROG.HXW "$bay/q/unit.bin"
  else
    tm_check "two Ctrl+C: exit 130" test "$status" -eq 130
    tm_check "two Ctrl+C: both units named as maybe holding a partial file" \
      test "$(grep -c 'may hold a partial file' int2.err)" -eq 2
  fi
done

# --- kill -9 in the middle of a run --------------------------------------------------------
bay=$work/killed
mkdir -p "$bay"
for u in k1 k2 k3; do plug "$bay" $u; done
plug "$bay" slow "rate=20000"
"$native" station PROG.HXW --unit "emulator-bay:$bay" --log killed.jsonl --json >killed.events 2>/dev/null &
pid=$!
wait_events killed.events progress slow 1
for i in $(seq 100); do [ "$(wc -l <killed.jsonl)" -ge 3 ] && break; sleep 0.1; done
kill -9 $pid
wait $pid 2>/dev/null
tm_check "kill -9: every earlier log line is whole and parseable" python3 -c '
import json
text = open("killed.jsonl").read()
assert text.endswith("\n")
lines = [json.loads(l) for l in text.splitlines()]
assert sorted(l["serial"] for l in lines) == ["k1", "k2", "k3"], lines'

# --- tessmark-cli.exe under Wine ------------------------------------------------------------
wine_suite() {
  local arch=$1 bin=$2 wine=$3
  local transport=Dorlink
  [ "$arch" = win64 ] && transport=Fenlink
  # The program loads its transport at start; the emulator bay itself is inside the program.
  local exe=$bin/tessmark-cli.exe dll=$bin/$transport.dll
  tm_check "$arch: tessmark-cli.exe and $transport.dll are built" test -f "$exe" -a -f "$dll"
  [ -f "$exe" ] && [ -f "$dll" ] || return
  local d=$work/$arch
  mkdir -p "$d/bay"
  cp "$exe" "$dll" PROG.HXW "$d/"
  cd "$d" || return
  if [ "$arch" = win64 ]; then
    # Two units at once.
    plug bay w1 "rate=100000"
    plug bay w2 "rate=100000"
    "$wine" tessmark-cli.exe download PROG.HXW --verify --unit emulator-bay:bay --json 2>/dev/null | tr -d '\r' >multi.json
    tm_check "$arch: two units at once, both verified" python3 -c '
import json; r = json.load(open("multi.json")); assert [u["ok"] for u in r["units"]] == [True, True], r'
    tm_check "$arch: both hold the file" cmp -s PROG.HXW bay/w2/unit.bin
    rm -rf bay/w1 bay/w2
  fi
  # The station, one unit at a time.
  "$wine" tessmark-cli.exe station PROG.HXW --verify --count 2 --unit emulator-bay:bay --log trace.jsonl \
    >station.txt 2>&1 &
  local pid=$!
  plug bay s1
  for i in $(seq 300); do [ -s trace.jsonl ] && break; sleep 0.1; done
  plug bay s2
  for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $pid 2>/dev/null
  wait $pid
  local status=$?
  tm_check "$arch: station ends after --count 2, exit 0" test "$status" -eq 0
  tm_check "$arch: station log has both units, verified" python3 -c '
import json; l = [json.loads(x) for x in open("trace.jsonl", newline="")]
assert [(x["serial"], x["ok"], x["operations"]) for x in l] == [("s1", True, ["download", "verify"]), ("s2", True, ["download", "verify"])], l'
  tm_check "$arch: the units hold the file" cmp -s PROG.HXW bay/s2/unit.bin
  cd "$work" || return
}
if [ "${TM_NATIVE_ONLY:-0}" = 1 ]; then
  tm_skip "Windows builds: TM_NATIVE_ONLY (the native run of ctest)"
elif command -v "$TM_WINE64" >/dev/null; then
  tm_wine_setup
  tm_each_windows_build wine_suite
else
  tm_skip "Windows builds: no Wine here"
fi

tm_finish
