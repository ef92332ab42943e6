#!/usr/bin/env bash
# The release packages: scripts/package.sh builds them; the .deb installs with dpkg -i on this
# machine (tessmark-cli --version, man -w tessmark-cli, the udev rule in its folder, bash and zsh
# completion, the AppStream metadata) and uninstalls cleanly; lintian --pedantic finds nothing
# to say about it; its program is hardened and stripped, its AppStream metadata validates and
# names the unit's USB IDs; the .tar.gz holds the same files; the Windows zip holds exactly the
# listed files and its 32-bit and 64-bit programs start under Wine from the unpacked folder.
set -uo pipefail
TM_SUITE=test_packages
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/tools/window_lib.sh"

# The probe finds the program's window.
window_found() { [ -n "$(tm_probe window 2>/dev/null)" ]; }

version=$(sed -nE 's/^project\(Tessmark VERSION ([0-9.]+).*/\1/p' "$TM_TOP/CMakeLists.txt")
pkgs=$TM_BUILD/packages
log=$TM_ARTIFACTS/package.log

tm_check "scripts/package.sh builds the packages" bash -c "'$TM_TOP/scripts/package.sh' >'$log' 2>&1"
deb=$(ls "$pkgs"/tessmark-cli_"$version"_*.deb 2>/dev/null | head -n 1)
tgz=$(ls "$pkgs"/tessmark-cli-"$version"-linux-*.tar.gz 2>/dev/null | head -n 1)
zip=$pkgs/Tessmark-$version-windows.zip
tm_check "the .deb is there" test -f "$deb"
tm_check "the .tar.gz is there" test -f "$tgz"
tm_check "the Windows zip is there" test -f "$zip"

same_lines() { diff <(printf '%s\n' "$1") <(printf '%s\n' "$2") >&2; }

# What the Linux packages install, below their prefix (/usr for the .deb).
linux_files="bin/tessmark-cli
lib/udev/rules.d/60-tessmark.rules
share/bash-completion/completions/tessmark-cli
share/doc/tessmark-cli/changelog.gz
share/doc/tessmark-cli/copyright
share/man/man1/tessmark-cli.1.gz
share/metainfo/org.tessmark.cli.metainfo.xml
share/zsh/vendor-completions/_tessmark-cli"
metainfo=share/metainfo/org.tessmark.cli.metainfo.xml

# --- the .deb as Debian's tools see it ----------------------------------------------------------
# Every lintian tag counts, down to the pedantic ones; overrides are shipped in the package only
# where a tag cannot be helped, each with its reason.
lintian_clean() {
  local out=$TM_ARTIFACTS/lintian.txt
  command -v lintian >/dev/null || { echo "lintian is not installed (scripts/deps.sh)" >&2; return 1; }
  lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic \
    "$deb" >"$out" 2>"$TM_ARTIFACTS/lintian.err"
  local rc=$?
  grep -E '^[EWIPX]: ' "$out" >&2
  [ "$rc" = 0 ] && ! grep -qE '^[EWIPX]: ' "$out"
}
# The program as Debian hardens its own: PIE, full RELRO (read-only relocations, bound at start),
# fortified C library calls, a stack protector; no symbol table and no compiler notes left.
hardened() {
  # Each listing is read whole before it is searched: grep -q stops at its first match, and under
  # pipefail the writer's broken pipe would fail the check at random.
  local bin=$1 dyn segments syms sections
  dyn=$(readelf -d "$bin") && segments=$(readelf -lW "$bin") && syms=$(readelf --dyn-syms -W "$bin") &&
    sections=$(readelf -SW "$bin") || return 1
  grep -q 'BIND_NOW' <<<"$dyn" || { echo "not bound at start (-z now)" >&2; return 1; }
  grep -Eq 'FLAGS_1.*PIE' <<<"$dyn" || { echo "not a PIE" >&2; return 1; }
  grep -q GNU_RELRO <<<"$segments" || { echo "no RELRO segment" >&2; return 1; }
  [ "$(grep -v __stack_chk_fail <<<"$syms" | grep -c '__[a-z]*_chk')" -gt 0 ] || { echo "no fortified calls" >&2; return 1; }
  grep -q '__stack_chk_fail' <<<"$syms" || { echo "no stack protector" >&2; return 1; }
  ! grep -Eq ' \.(symtab|comment|debug_info) ' <<<"$sections" || { echo "not stripped" >&2; return 1; }
}
# The AppStream metadata validates and declares the unit's vendor and product IDs, as the udev
# rule does, so software centres offer the package when a unit is attached.
metainfo_good() {
  local f=$1
  appstreamcli validate --pedantic --no-net "$f" >&2 || return 1
  same_lines "$(sed -n 's|.*<modalias>\(.*\)</modalias>.*|\1|p' "$f" | sort)" \
    "$(printf '%s\n' 'usb:v1079p0002d*' 'usb:v1079p0100d*')"
}
# The changelog's newest entry, the metainfo's newest release and the package are one version.
versions_agree() {
  local dir=$1 deb_version log_version meta_version
  deb_version=$(dpkg-deb -f "$deb" Version)
  log_version=$(zcat "$dir/usr/share/doc/tessmark-cli/changelog.gz" | sed -n '1s/^tessmark-cli (\([^)]*\)).*/\1/p')
  meta_version=$(grep -o '<release version="[^"]*"' "$dir/usr/$metainfo" | head -n 1 | cut -d'"' -f2)
  same_lines "$deb_version $log_version $meta_version" "$version $version $version"
}
if [ -f "$deb" ]; then
  tm_check "lintian --pedantic finds no error, warning, info or pedantic tag in the .deb" lintian_clean
  unpacked_deb=$TM_ARTIFACTS/deb
  rm -rf "$unpacked_deb"
  mkdir -p "$unpacked_deb"
  dpkg-deb -x "$deb" "$unpacked_deb"
  tm_check "the .deb's program is hardened (PIE, full RELRO, fortified, stack protector) and stripped" \
    hardened "$unpacked_deb/usr/bin/tessmark-cli"
  tm_check "the .deb's AppStream metadata validates and names the USB IDs 1079:0002 and 1079:0100" \
    metainfo_good "$unpacked_deb/usr/$metainfo"
  tm_check "the .deb, its changelog and its AppStream release name version $version" versions_agree "$unpacked_deb"
fi

# --- the .deb on this machine -------------------------------------------------------------------
# dpkg waits for nobody: retry while another installation holds its lock.
dpkg_retry() {
  local i out
  for i in $(seq 60); do
    out=$("$@" 2>&1) && return 0
    grep -qi 'lock' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 2
  done
  return 1
}
if [ -f "$deb" ] && [ "$(id -u)" = 0 ]; then
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort)
  tm_check "the .deb holds the program, the rule, the manual page, the completion, the metadata and the documents" \
    same_lines "$contents" "$(sed 's|^|/usr/|' <<<"$linux_files" | sort)"
  if dpkg -s tessmark-cli >/dev/null 2>&1; then dpkg_retry dpkg -r tessmark-cli; fi
  tm_check "dpkg -i installs it" dpkg_retry dpkg -i "$deb"
  tm_check "tessmark-cli --version names $version" same_lines "$(/usr/bin/tessmark-cli --version)" "tessmark-cli $version"
  tm_check "man -w tessmark-cli finds the page" same_lines "$(man -w tessmark-cli 2>&1)" /usr/share/man/man1/tessmark-cli.1.gz
  tm_check "the manual page holds the commands" bash -c "zcat /usr/share/man/man1/tessmark-cli.1.gz | grep -q 'inspect'"
  tm_check "the udev rule is in its folder" grep -q 'ATTR{idProduct}=="0100", TAG+="uaccess"' /usr/lib/udev/rules.d/60-tessmark.rules
  tm_check "the AppStream metadata is installed with the unit's USB IDs" grep -q '<modalias>usb:v1079p0100d\*</modalias>' /usr/$metainfo
  tm_check "the copyright file is machine-readable" grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    /usr/share/doc/tessmark-cli/copyright
  tm_check "the completion completes commands" bash -c \
    "source /usr/share/bash-completion/completions/tessmark-cli; COMP_WORDS=(tessmark-cli ins); COMP_CWORD=1; _tessmark_cli; [ \"\${COMPREPLY[*]}\" = inspect ]"
  tm_check "the completion offers devices only the options it takes" bash -c \
    "source /usr/share/bash-completion/completions/tessmark-cli; COMP_WORDS=(tessmark-cli devices --); COMP_CWORD=2; _tessmark_cli; [ \"\${COMPREPLY[*]}\" = '--json --help' ]"
  tm_check "dpkg -r removes it" dpkg_retry dpkg -r tessmark-cli
  left=""
  for f in $contents; do [ -e "$f" ] && left="$left $f"; done
  tm_check "nothing of it is left after removal (${left:-none})" test -z "$left"
  tm_check "dpkg no longer knows it as installed" bash -c "! dpkg -s tessmark-cli 2>/dev/null | grep -q '^Status: install ok installed'"
else
  tm_skip "the installation checks: they need root and the .deb"
fi

# --- the .tar.gz ----------------------------------------------------------------------------------
if [ -f "$tgz" ]; then
  top=$(basename "$tgz" .tar.gz)
  got=$(tar -tzf "$tgz" | grep -v '/$' | sort)
  tm_check "the .tar.gz holds the same files under $top/" same_lines "$got" \
    "$(sed "s|^|$top/|" <<<"$linux_files" | sort)"
fi

# --- the Windows zip -----------------------------------------------------------------------------
if [ -f "$zip" ]; then
  root=Tessmark-$version-windows
  expected="$root/README.txt
$root/x86/Tessmark.exe
$root/x86/Dorlink.dll
$root/x86/tessmark-cli.exe
$root/x64/Tessmark.exe
$root/x64/Fenlink.dll
$root/x64/tessmark-cli.exe"
  # Until the 64-bit programs use Fenlink alone, x64/ also carries the Dorlink.dll they import.
  for exe in Tessmark.exe tessmark-cli.exe; do
    if x86_64-w64-mingw32-objdump -p "$TM_BUILD/win64/bin/$exe" | grep -i 'DLL Name: Dorlink.dll' >/dev/null; then
      echo "note: x64 $exe imports Dorlink.dll, so x64/ holds it too"
      expected="$expected
$root/x64/Dorlink.dll"
      break
    fi
  done
  for f in "$TM_TOP"/packaging/windows/*; do
    [ -f "$f" ] && expected="$expected
$root/driver/$(basename "$f")"
  done
  got=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  tm_check "the zip holds exactly the listed files" same_lines "$got" "$(sort <<<"$expected")"
  unpacked=$TM_ARTIFACTS/unpacked
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  (cd "$unpacked" && unzip -q "$zip")
  tm_check "README.txt has Windows line ends" bash -c "head -n 1 '$unpacked/$root/README.txt' | grep -q $'\r$'"
  tm_wine_setup
  tm_xvfb_start
  tm_window_prefix_setup
  for arch in x86 x64; do
    case $arch in x86) wine=$(tm_wine_for win32) ;; x64) wine=$TM_WINE64 ;; esac
    if [ -z "$wine" ]; then
      tm_skip "$arch: no 32-bit Wine here"
      continue
    fi
    dir=$unpacked/$root/$arch
    out=$(cd "$dir" && timeout 60 "$wine" ./tessmark-cli.exe --version 2>&1 | tr -d '\r')
    tm_check "$arch tessmark-cli.exe starts from the unpacked folder ($out)" same_lines "$out" "tessmark-cli $version"
    out=$(cd "$dir" && timeout 60 "$wine" ./tessmark-cli.exe info --json 2>/dev/null | tr -d '\r')
    tm_check "$arch tessmark-cli.exe reaches its transport DLL (info answers a result code)" \
      python3 -c 'import json,sys; o=json.loads(sys.argv[1]); sys.exit(0 if o["command"]=="info" and isinstance(o["result"], int) else 1)' "$out"
    # The window: started from the unpacked folder, found, closed again.
    TMW_BUILD=$arch
    TMW_WINE=$wine
    TMW_RUN=$dir
    TMW_LOG=$TM_ARTIFACTS/$arch-window.log
    : >"$TMW_LOG"
    tm_window_start
    tm_check "$arch Tessmark.exe opens its window from the unpacked folder" tm_wait 30 window_found
    tm_check "$arch Tessmark.exe closes again" tm_window_stop
  done
fi

tm_finish
