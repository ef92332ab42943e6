#!/usr/bin/env bash
# File names outside ASCII with tessmark-cli.exe under Wine: "é.hxw" and "日本.hxw" in a folder
# "dé" are converted (with the report), inspected, summed, downloaded with --verify and uploaded
# over the emulated unit (--unit emulator:DIR), and every output, file and unit folder is the
# native build's. The x86_64 build under wine64 always, the i686 build when 32-bit Wine is there.
# A program Wine cannot start prints nothing: every check compares texts read back and files,
# and the native side must itself have said what is expected.
set -uo pipefail
TM_SUITE=test_cli_names_wine
source "$(dirname "$0")/lib.sh"

data=$TM_TOP/tests/data

tm_native_cli
tm_wine_setup

# run_arch ARCH WIN_BIN WINE
run_arch() {
  local arch=$1 exe=$2/tessmark-cli.exe wine=$3 work=$TM_ARTIFACTS/work-$1
  tm_check "$arch tessmark-cli.exe is built" test -f "$exe"
  [ -f "$exe" ] || return
  rm -rf "$work"
  local side
  for side in native wine; do
    mkdir -p "$work/$side/dé/back"
    cp "$data/sample.hex" "$data/sample-720.hex" "$data/sample.s19" "$work/$side/"
  done

  # run SIDE ARGS...: the command in that side's folder, relative paths only, so both sides'
  # texts are the same bytes; stdout and stderr together, without carriage returns.
  run() {
    local side=$1; shift
    if [ "$side" = native ]; then
      (cd "$work/native" && "$native" "$@" 2>&1)
    else
      (cd "$work/wine" && "$wine" "$exe" "$@" 2>&1 | tr -d '\r')
    fi
  }
  # run_out SIDE ARGS...: the same, standard output alone (a JSON object, without anything Wine
  # itself may say on stderr).
  run_out() {
    local side=$1; shift
    if [ "$side" = native ]; then
      (cd "$work/native" && "$native" "$@" 2>/dev/null)
    else
      (cd "$work/wine" && "$wine" "$exe" "$@" 2>/dev/null | tr -d '\r')
    fi
  }
  # On a difference both texts go to the log, so a failure shows what each side gave.
  same_text() { [ "$1" = "$2" ] || { printf 'native: %s\nwine:   %s\n' "$1" "$2" >&2; return 1; }; }
  has_line() { grep -qxF -- "$2" <<<"$1"; }

  # name | source | extra arguments | checksum kinds: a Normal image, a 720 Series one (whose
  # sum is its Datasum; it has no CRC), and a name with a space, which the command line quotes
  local cases=(
    "é.hxw|sample.hex||sum crc"
    "日本.hxw|sample-720.hex|--type 720|sum"
    "deux é.hxw|sample.s19||crc"
  )
  local c name source args kinds kind n w
  for c in "${cases[@]}"; do
    IFS='|' read -r name source args kinds <<<"$c"
    # shellcheck disable=SC2086
    n=$(run native convert "$source" "dé/$name" $args)
    # shellcheck disable=SC2086
    w=$(run wine convert "$source" "dé/$name" $args)
    tm_check "$arch $name: native conversion completed" grep -q "^Creation of a $name file was completed." <<<"$n"
    tm_check "$arch $name: native report gives the image's size" grep -q "^Image size  " <<<"$n"
    tm_check "$arch $name: conversion and report as native ($(head -1 <<<"$w"))" same_text "$n" "$w"
    tm_check "$arch $name: the image is the native one" cmp -s "$work/native/dé/$name" "$work/wine/dé/$name"
    # shellcheck disable=SC2086
    n=$(run_out native convert "$source" "dé/$name" $args --json)
    # shellcheck disable=SC2086
    w=$(run_out wine convert "$source" "dé/$name" $args --json)
    tm_check "$arch $name: the JSON report names the file" grep -qF "\"dé/$name\"" <<<"$n"
    tm_check "$arch $name: JSON report as native" same_text "$n" "$w"

    n=$(run native inspect "dé/$name")
    w=$(run wine inspect "dé/$name")
    tm_check "$arch $name: native inspect reads the file" grep -q "^File         dé/$name, " <<<"$n"
    tm_check "$arch $name: inspect as native ($(tail -1 <<<"$w"))" same_text "$n" "$w"

    for kind in $kinds; do
      n=$(run native checksum "dé/$name" --kind $kind)
      w=$(run wine checksum "dé/$name" --kind $kind)
      tm_check "$arch $name: native checksum --kind $kind gives a sum" grep -qE "sum :[0-9A-F]{4}h\.$" <<<"$n"
      tm_check "$arch $name: checksum --kind $kind as native ($w)" same_text "$n" "$w"
    done

    n=$(run native download --unit emulator:unit --verify "dé/$name")
    w=$(run wine download --unit emulator:unit --verify "dé/$name")
    tm_check "$arch $name: native download verified" has_line "$n" "Download of a $name file was completed."
    tm_check "$arch $name: native read-back identical" grep -qx "verified: [0-9]* bytes identical" <<<"$n"
    tm_check "$arch $name: download --verify as native ($(tail -1 <<<"$w"))" same_text "$n" "$w"
    tm_check "$arch $name: the unit holds the image" cmp -s "$work/wine/dé/$name" "$work/wine/unit/unit.bin"
    tm_check "$arch $name: the unit keeps the name" grep -qxF "$name" <(head -1 "$work/wine/unit/unit.inf" | tr -d '\r')

    n=$(run native upload --unit emulator:unit dé/back)
    w=$(run wine upload --unit emulator:unit dé/back)
    tm_check "$arch $name: native upload completed" has_line "$n" "Upload of a $name file was completed."
    tm_check "$arch $name: upload as native ($w)" same_text "$n" "$w"
    tm_check "$arch $name: the uploaded file has its name and the bytes" \
      cmp -s "$work/wine/dé/$name" "$work/wine/dé/back/$name"
  done
  tm_check "$arch: the folders hold the same names as native" \
    same_text "$(cd "$work/native" && find dé | sort)" "$(cd "$work/wine" && find dé | sort)"
  tm_check "$arch: the read-backs left no temporary folder" \
    test -z "$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -name 'tessmark-verify-*' 2>/dev/null)"
}

tm_each_windows_build run_arch

tm_finish
