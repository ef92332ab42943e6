#!/usr/bin/env bash
# Station benchmark: several emulated units at once, each unit's link held to a real bus's pace
# by the emulator's rate= fault. Four units x 1 MiB with --verify in parallel against one unit's
# time, and the CPU time per unit from one to eight units. A measurement, not a test: it never
# fails on speed. Run it under `nice -n 19` on a shared machine.
#   TM_CLI   the tessmark-cli binary (default build/native/bin/tessmark-cli)
#   RATE     bytes a second of each unit's link (default 1000000, about a full-speed USB unit)
#   SIZE     bytes of the file (default 1048576)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${TM_CLI:-build/native/bin/tessmark-cli}")
rate=${RATE:-1000000}
size=${SIZE:-1048576}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "$size" /dev/urandom >"$work/IMAGE.HXW"

# run N: wall seconds and CPU seconds (user + system) of one download --verify on N units.
run() {
  local n=$1 bay=$work/bay$1 i
  rm -rf "$bay"
  for i in $(seq "$n"); do mkdir -p "$bay/u$i" && printf 'rate=%s' "$rate" >"$bay/u$i/fault"; done
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$cli" download "$work/IMAGE.HXW" --verify \
    --unit "emulator-bay:$bay" --json >"$work/out.json"
  python3 -c "
import json, sys
r = json.load(open('$work/out.json'))
assert r['exit'] == 0 and len(r['units']) == $n and all(u['ok'] for u in r['units']), r
"
  read -r wall user sys <"$work/time"
  echo "$wall $(python3 -c "print($user + $sys)")"
}

echo "each unit: $size bytes, download + read-back (--verify), link limited to $rate bytes/s"
printf '%-6s %10s %14s %10s %14s\n' units "wall s" "x one unit" "CPU s" "CPU s / unit"
one=""
for n in 1 2 4 8; do
  read -r wall cpu < <(run "$n")
  [ -n "$one" ] || one=$wall
  printf '%-6s %10.2f %14.2f %10.3f %14.3f\n' "$n" "$wall" "$(python3 -c "print($wall / $one)")" "$cpu" \
    "$(python3 -c "print($cpu / $n)")"
done
