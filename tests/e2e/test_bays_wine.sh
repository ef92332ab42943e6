#!/usr/bin/env bash
# The system's bay under Wine (bay_check.exe over the emulated transport DLL beside it).
# x86_64, Fenlink: with TESSMARK_UNIT_BAY every sub-folder is a unit; the bay holds several at
# once, each open reaching a unit not held yet, downloads to all of them at once, and sees units
# plugged in and pulled out while it watches. i686, Dorlink: one unit, listed while it is there.
#   TM_WIN64_BUILD / TM_WIN32_BUILD: build folders (default build/win64, build/win32).
set -u
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Waits up to 60 s for a line in a file.
wait_line() {
  local file=$1 line=$2
  for _ in $(seq 600); do
    tr -d '\r' <"$file" 2>/dev/null | grep -qx "$line" && return 0
    sleep 0.1
  done
  return 1
}

run_win64() {
  local build=$1 wine=$2
  local check=$build/emu-check/bay_check.exe dll=$build/bin/emu/Fenlink.dll
  tm_check "win64: bay_check.exe and the emulated Fenlink.dll are built" test -f "$check" -a -f "$dll"
  [ -f "$check" ] && [ -f "$dll" ] || return
  local d=$work/win64
  mkdir -p "$d/bay/a" "$d/bay/b" "$d/bay/c"
  cp "$check" "$dll" "$d/"
  echo "product=0100" >"$d/bay/b/fault"
  head -c 70000 /dev/urandom >"$d/PROG.HXW"
  cd "$d" || return
  export TESSMARK_UNIT_BAY="$d/bay"

  "$wine" bay_check.exe list 2>/dev/null | tr -d '\r' >list.txt
  tm_check "win64: three units, each open reaching another" \
    test "$(cat list.txt | tr '\n' '|')" = "fenlink:1 product 0002|fenlink:2 product 0002|fenlink:3 product 0100|"

  "$wine" bay_check.exe download PROG.HXW 2>/dev/null | tr -d '\r' >down.txt
  tm_check "win64: the download succeeds on every unit at once" \
    test "$(cat down.txt | tr '\n' '|')" = "fenlink:1 0x0000|fenlink:2 0x0000|fenlink:3 0x0000|"
  for u in a b c; do
    tm_check "win64: unit $u holds the file byte for byte" cmp -s PROG.HXW "bay/$u/unit.bin"
  done

  echo "fail-bulk=5" >"$d/bay/c/fault"
  rm -f bay/*/unit.bin
  "$wine" bay_check.exe download PROG.HXW 2>/dev/null | tr -d '\r' >down.txt
  tm_check "win64: a unit failing its transfer fails alone" \
    test "$(cat down.txt | tr '\n' '|')" = "fenlink:1 0x0000|fenlink:2 0x4002|fenlink:3 0x0000|"
  # Product 0002 first, as the link opens: a and c, then b (product 0100).
  tm_check "win64: the others hold the file (a)" cmp -s PROG.HXW bay/a/unit.bin
  tm_check "win64: the others hold the file (b)" cmp -s PROG.HXW bay/b/unit.bin
  tm_check "win64: the failed unit kept nothing" test ! -e bay/c/unit.bin
  rm -f "$d/bay/c/fault"

  rm -f stop
  "$wine" bay_check.exe watch 90 >watch.txt 2>/dev/null &
  local pid=$!
  tm_check "win64: the watch starts with three units" wait_line watch.txt "units: fenlink:1 fenlink:2 fenlink:3"
  mkdir bay/d
  tm_check "win64: a unit plugged in is seen" wait_line watch.txt "units: fenlink:1 fenlink:2 fenlink:3 fenlink:4"
  rm -rf bay/b
  tm_check "win64: a unit pulled out is seen" wait_line watch.txt "units: fenlink:1 fenlink:2 fenlink:4"
  mkdir bay/b
  tm_check "win64: put back, it is a new attachment" wait_line watch.txt "units: fenlink:1 fenlink:2 fenlink:4 fenlink:5"
  touch stop
  wait "$pid"
  unset TESSMARK_UNIT_BAY
  cd "$TM_TOP" || return
}

run_win32() {
  local build=$1 wine=$2
  local check=$build/emu-check/bay_check.exe dll=$build/bin/emu/Dorlink.dll
  tm_check "win32: bay_check.exe and the emulated Dorlink.dll are built" test -f "$check" -a -f "$dll"
  [ -f "$check" ] && [ -f "$dll" ] || return
  local d=$work/win32
  mkdir -p "$d"
  cp "$check" "$dll" "$d/"
  head -c 5000 /dev/urandom >"$d/PROG.HXW"
  cd "$d" || return
  "$wine" bay_check.exe list 2>/dev/null | tr -d '\r' >list.txt
  tm_check "win32: the one unit" test "$(cat list.txt)" = "dorlink:1 product 0002"
  "$wine" bay_check.exe download PROG.HXW 2>/dev/null | tr -d '\r' >down.txt
  tm_check "win32: the download succeeds" test "$(cat down.txt)" = "dorlink:1 0x0000"
  tm_check "win32: the unit holds the file" cmp -s PROG.HXW unit/unit.bin
  TESSMARK_UNIT_FAULT=refuse-open "$wine" bay_check.exe list 2>/dev/null | tr -d '\r' >list.txt
  tm_check "win32: no unit there, none listed" test ! -s list.txt
  cd "$TM_TOP" || return
}

tm_wine_setup
run_win64 "${TM_WIN64_BUILD:-$TM_BUILD/win64}" "$TM_WINE64"
if tm_have_wine32; then
  run_win32 "${TM_WIN32_BUILD:-$TM_BUILD/win32}" /usr/lib/wine/wine
else
  tm_skip "win32: no 32-bit Wine here"
fi
tm_finish
