#!/usr/bin/env bash
# tessmark-cli.exe under Wine answers its front door's tables as the native program does: --json
# on every answer with "exit" equal to the status, usage errors, help, a missing file, the unit
# absent, the strict values, and standard output that cannot be written (tests/unit/cli/
# cli_front_test.py, which ctest runs natively). The x86_64 build always, the i686 build when
# 32-bit Wine is there.
set -uo pipefail
TM_SUITE=test_cli_front_wine
source "$(dirname "$0")/lib.sh"

tm_wine_setup

run_arch() {
  local arch=$1 exe=$2/tessmark-cli.exe wine=$3 log=$TM_ARTIFACTS/$1.log
  tm_check "$arch tessmark-cli.exe is built" test -f "$exe"
  [ -f "$exe" ] || return
  python3 "$TM_TOP/tests/unit/cli/cli_front_test.py" --wine "$wine" "$exe" "$TM_TOP/tests/data" >"$log" 2>&1
  # Failures with their details, and the notes of runs tried again, onto the screen.
  awk '/^(FAIL|note) / {show = 1; print; next} /^     / && show {print; next} {show = 0}' "$log"
  local last passed
  last=$(tail -n 1 "$log")
  passed=$(sed -nE 's/.*: ([0-9]+) passed, 0 failed$/\1/p' <<<"$last")
  tm_check "$arch: every case of the tables holds ($last)" test "${passed:-0}" -gt 100
}

tm_each_windows_build run_arch

tm_finish
