#!/usr/bin/env bash
# A ZV.DEF written by an earlier program in the system's ANSI code page: the window reads its
# lines that are not UTF-8 in that page, shows the names as they were, and writes the file back
# in UTF-8 at the next save. Japanese paths in CP932 on a system whose ANSI code page is 932,
# Western accents in Windows-1252 on one whose page is 1252. The real Tessmark.exe of each build
# under Wine, in a Wine prefix of its own whose system code page the test sets.
TM_SUITE=window_codepage
export WINEPREFIX=${TM_CODEPAGE_PREFIX:-$(cd "$(dirname "$0")/../.." && pwd)/build/wineprefix-codepage}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/tools/window_lib.sh"

# The first start after a change of code page runs Wine's start-up of the prefix again (for the
# 32-bit build its 32-bit side too), which on a busy machine can outlast one look for the window.
window_start() {
  tm_window_start || tm_probe find 25000 >/dev/null || tm_probe find 25000 >/dev/null
}

# set_code_page N: the system's ANSI code page, as Windows keeps it for the boot. Wine reads it
# at each start of the prefix's programs.
set_code_page() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  "$TM_WINE64" reg add 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP /d "$1" /f >/dev/null 2>&1
  wineserver -w 2>/dev/null || true
}

# run_page_case BUILD PAGE HEX HXW: ZV.DEF holds HEX and HXW (UTF-8 text) converted to the code
# page; the window must show them as they are, and after a change of page ZV.DEF must hold them
# in UTF-8.
run_page_case() {
  local b=$1 page=$2 hex=$3 hxw=$4 charset
  case "$page" in 932) charset=CP932 ;; *) charset=WINDOWS-1252 ;; esac
  tm_window_use "$b"
  {
    printf '[Tab ID]\r\n0\r\n\r\n[Hex file name]\r\n'
    printf '%s\r\n' "$hex" | iconv -f UTF-8 -t "$charset"
    printf '\r\n[Hxw file name]\r\n'
    printf '%s\r\n' "$hxw" | iconv -f UTF-8 -t "$charset"
    printf '\r\n[Upload file name]\r\nZ:\\plain\\\r\n\r\n'
  } >"$TMW_RUN/ZV.DEF"
  tm_check "$b/$page: the test's ZV.DEF is not UTF-8" bash -c '! iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1' _ "$TMW_RUN/ZV.DEF"
  tm_check "$b/$page: the window opens" window_start
  tm_check "$b/$page: the source name shows as it was" tm_wait_text 1000 "$hex" 20
  tm_check "$b/$page: the image name shows as it was" tm_wait_text 1002 "$hxw" 20
  tm_shot "codepage-$page"
  # A change of page saves the settings.
  tm_select_page 3
  tm_check "$b/$page: a plain ASCII line reads as before" tm_wait_text 1010 'Z:\plain\' 20
  tm_check "$b/$page: the next save writes ZV.DEF in UTF-8, with the names" \
    tm_wait 20 bash -c 'iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 &&
      tr -d "\r" <"$1" | grep -qxF "$2" && tr -d "\r" <"$1" | grep -qxF "$3" && tr -d "\r" <"$1" | grep -qx 3' \
      _ "$TMW_RUN/ZV.DEF" "$hex" "$hxw"
  tm_window_stop
}

export -f tm_probe tm_text_is tm_state_is
export TMW_PROBE TM_WINE64 TMW_LOG

tm_wine_setup
tm_window_prefix_setup
ran=0
for page in 932 1252; do
  set_code_page "$page"
  tm_xvfb_start
  for b in $TMW_BUILDS; do
    tm_window_build_runs "$b" || continue
    case "$page" in
      932) run_page_case "$b" 932 'Z:\データ\日本語\プログラム.hex' 'Z:\出力\表示.hxw' ;;
      *) run_page_case "$b" 1252 'Z:\Données\José\Müller €.hex' 'Z:\Ausgabe\Größe ½.hxw' ;;
    esac
    ran=1
  done
  tm_xvfb_stop
done
[ "$ran" = 1 ] || tm_check "a Windows build of the window exists" false
tm_finish
