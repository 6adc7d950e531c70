#!/usr/bin/env bash
# Checks the Windows installer as a user would meet it, under Wine in a prefix
# of its own (build-windows/wine-package), under a virtual display with a
# window manager, at 120 DPI (125 %, common on office screens):
#  1. an older package (a lower version that shipped one more file) installs;
#     its program is started from the Start-menu entry;
#  2. the new installer, run silently over that running copy, fails with a
#     non-zero code and changes nothing;
#  3. the copy closed, the new installer removes what the older one installed
#     (the file only it shipped too) and installs; Windows' list of programs
#     shows the new version and its size; no program or library carries debug
#     sections;
#  4. the program starts from its Start-menu entry (COM3 leads to a
#     pseudo-terminal, as a USB serial adapter would, and Wine's own COM1,
#     COM2... to this machine's ports are switched off); uninstalling while it
#     runs fails and changes nothing; asked without /S, the uninstaller shows
#     the question to close it, asks again after 重试, and ends on 取消;
#  5. the copy closed, uninstalling leaves no file, folder, Start-menu entry
#     or registry entry behind.
# Runs inside scripts/windows/sandbox.sh.
#
#   scripts/windows/package-check.sh [--setup FILE.exe] [--old-setup FILE.exe]
#                                    [--screenshot OUT.png] [--question-shot OUT.png]
# --old-setup: the older package to upgrade from (default: one made from the
#              new package's file list, version 0.1, plus a file only it ships).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
if [[ -z ${TIMER_WINE_SANDBOX:-} ]]; then exec scripts/windows/sandbox.sh "$0" "$@"; fi

SETUP="" OLD_SETUP="" SHOT="" QSHOT=""
while (($#)); do
  case "$1" in
    --setup) SETUP=$(realpath "$2"); shift 2 ;;
    --old-setup) OLD_SETUP=$(realpath "$2"); shift 2 ;;
    --screenshot) SHOT=$(realpath -m "$2"); shift 2 ;;
    --question-shot) QSHOT=$(realpath -m "$2"); shift 2 ;;
    *) echo "package-check: unknown option $1" >&2; exit 2 ;;
  esac
done
step() { echo "== $*"; }
fail() { echo "windows package-check: FAILED: $*" >&2; exit 1; }
CAPTION="鸿远科仪-节拍开关仪"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TimerConfig'

scripts/windows/setup.sh
if [[ -z $SETUP ]]; then
  step "making the installer"
  scripts/windows/package.sh >/tmp/timerconfig-winpkg.log 2>&1 ||
    { tail -30 /tmp/timerconfig-winpkg.log >&2; fail "scripts/windows/package.sh"; }
  SETUP=$(tail -n 1 /tmp/timerconfig-winpkg.log)
  grep '^package:' /tmp/timerconfig-winpkg.log || true
  rm -f /tmp/timerconfig-winpkg.log
fi
[[ -f $SETUP ]] || fail "no installer at '$SETUP'"
VERSION=$(sed -nE 's/^project\([A-Za-z]+ VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)

export WINEPREFIX=$ROOT/build-windows/wine-package
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts, no desktop menu entries on this machine.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WORK=$(mktemp -d)
XVFB_PID="" WM_PID="" PTY_PID=""
cleanup() {
  set +e
  wineserver -k 2>/dev/null
  [[ -n $PTY_PID ]] && kill "$PTY_PID" 2>/dev/null
  [[ -n $WM_PID ]] && kill "$WM_PID" 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

if [[ -z $OLD_SETUP ]]; then
  LIST=$(dirname "$SETUP")/files.nsh
  [[ -f $LIST ]] || fail "no file list beside $SETUP to make an older package from: give --old-setup"
  step "making an older package (0.1, with a file only it ships)"
  echo "only the older version ships this file" >"$WORK/old-only.txt"
  # The older list: the new one plus old-only.txt, installed and removed.
  awk -v f="$WORK/old-only.txt" '
    { print }
    /^SetOutPath "\$INSTDIR"$/ && !done { print "File \"" f "\""; done = 1 }
    /^!ifdef UNINSTALL_FILES$/ { print "Delete \"$INSTDIR\\old-only.txt\"" }' "$LIST" >"$WORK/old.nsh"
  OLD_SETUP=$WORK/old-setup.exe
  # (Quick compression: it is only installed once.)
  makensis -V1 "-XSetCompressor /FINAL zlib" -DVERSION=0.1 -DICON="$ROOT/packaging/windows/timerconfig.ico" \
    -DOUTFILE="$OLD_SETUP" -DFILELIST="$WORK/old.nsh" packaging/windows/timerconfig.nsi >/dev/null ||
    fail "makensis could not make the older package"
fi

rm -rf "$WINEPREFIX"
step "a new Wine prefix at 120 DPI, with a Chinese font"
wineboot -i >/dev/null 2>&1
wineserver -w
C=$WINEPREFIX/drive_c
mkdir -p "$C/windows/Fonts"
cp -f /usr/share/fonts/truetype/wqy/*.tt[cf] "$C/windows/Fonts/"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
  /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
# Chinese glyphs in Wine's own dialog fonts too (the installer's questions).
for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "$font" /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei' /f >/dev/null 2>&1
done
# Wine gives COM1, COM2... to this machine's /dev/ttyS* (covered by the
# sandbox: they would show as ports that do not open); an empty value switches
# each off. COM3 leads to a pseudo-terminal that stays open during the check,
# the way a USB serial adapter shows up.
n=1
for _ in /dev/ttyS*; do
  wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /d "" /f >/dev/null 2>&1
  n=$((n + 1))
done
python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while True:
    try:
        os.read(master, 4096)
    except OSError:
        time.sleep(0.5)
' >"$WORK/pty" &
PTY_PID=$!
for _ in $(seq 50); do [[ -s $WORK/pty ]] && break; sleep 0.1; done
PTY=$(head -1 "$WORK/pty")
[[ -c $PTY ]] || fail "no pseudo-terminal for COM3"
wine reg add 'HKLM\Software\Wine\Ports' /v COM3 /d "$PTY" /f >/dev/null 2>&1
wineserver -k
wineserver -w
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*

INSTDIR="$C/Program Files/TimerConfig"
MENU="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/$CAPTION"
LNK="$MENU/$CAPTION.lnk"
# What is installed: every file with its sha256, the Start-menu entry, the
# registry entry.
state() {
  (cd "$INSTDIR" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
  [[ -f $LNK ]] && echo "start menu entry"
  wine reg query "$KEY" 2>/dev/null | tr -d '\r' | grep -v '^$' || true
}
# Runs the uninstaller in its own folder (as the installer runs an older one)
# so that its exit code is its own; without that it runs from a copy and the
# first process ends at once with 0.
uninstall_in_place() {
  local dir='C:\Program Files\TimerConfig'
  printf '"%s\\uninstall.exe" /S _?=%s\r\nexit /b %%ERRORLEVEL%%\r\n' "$dir" "$dir" >"$C/check-uninstall.bat"
  local rc=0
  wine cmd /c 'C:\check-uninstall.bat' >/dev/null 2>&1 || rc=$?
  rm -f "$C/check-uninstall.bat"
  return "$rc"
}

step "starting a virtual display and a window manager"
DISPLAY_NUM=${WINDOWS_CHECK_DISPLAY:-:43}
Xvfb "$DISPLAY_NUM" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & WM_PID=$!; fi

# Whether a process of this prefix runs a program named like PATTERN (other
# prefixes on the machine may run the same programs).
running() {
  local pid
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

WIN=""
start_program() {
  [[ -f $LNK ]] || fail "no Start-menu entry at $LNK"
  wine start "$(winepath -w "$LNK")" >/dev/null 2>&1
  WIN=""
  for _ in $(seq 120); do
    WIN=$(xdotool search --name "^$CAPTION\$" 2>/dev/null | head -1) && [[ -n $WIN ]] && break
    sleep 0.5
  done
  [[ -n $WIN ]] || fail "no window titled $CAPTION appeared within 60 s"
}
close_program() {
  # Alt+F4 as typed, to the active window; again if it did not arrive; then
  # the close request Windows sends when told to end a program (taskkill
  # without /f), which the program answers as it answers its close box.
  local try
  for try in 1 2 3 4; do
    if ((try < 4)); then
      xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
      xdotool key alt+F4 >/dev/null 2>&1 || true
    else
      wine taskkill /im timerconfig.exe >/dev/null 2>&1 || true
    fi
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name "^$CAPTION\$" >/dev/null 2>&1 || break 2
      sleep 0.5
    done
  done
  if xdotool search --onlyvisible --name "^$CAPTION\$" >/dev/null 2>&1; then
    import -window root "$ROOT/build-windows/package-check-failed.png" 2>/dev/null &&
      echo "windows package-check: the screen is in build-windows/package-check-failed.png" >&2
    fail "the window did not close"
  fi
  # The window gone, the program must end too.
  for _ in $(seq 60); do
    running 'TimerConfig.timerconfig\.exe' || break
    sleep 0.5
  done
  running 'TimerConfig.timerconfig\.exe' && fail "the window closed but the program did not end"
  wineserver -w
}

step "1. installing the older package $(basename "$OLD_SETUP") silently"
wine "$OLD_SETUP" /S || fail "the older package did not install (exit code $?)"
wineserver -w
OLD_ONLY=""
[[ -f $INSTDIR/old-only.txt ]] && OLD_ONLY=$INSTDIR/old-only.txt
[[ -f $INSTDIR/timerconfig.exe ]] || fail "the older package did not install timerconfig.exe"
start_program
step "   its program runs"

step "2. the new installer over the running copy, silently"
before=$(state)
# (No `wineserver -w` while the program runs: it waits for every process.)
rc=0
wine "$SETUP" /S || rc=$?
step "   exit code $rc"
[[ $rc -ne 0 ]] || fail "the installer ended with 0 over a running copy"
[[ $(state) == "$before" ]] || fail "the installer changed the installation of a running copy"
close_program

step "3. the new installer over the closed older version"
wine "$SETUP" /S || fail "the installer failed (exit code $?)"
wineserver -w
for f in timerconfig.exe timerctl.exe qsx.pdf jpkgy.htm Qt6Core.dll platforms/qwindows.dll \
         translations/qtbase_zh_CN.qm licenses/qt/LGPL-3.0-only.txt uninstall.exe; do
  [[ -f $INSTDIR/$f ]] || fail "the installer did not put $f in $INSTDIR"
done
if [[ -n $OLD_ONLY && -e $OLD_ONLY ]]; then fail "old-only.txt, which only the older version shipped, is left"; fi
wine reg query "$KEY" /v DisplayVersion 2>/dev/null | grep -q "REG_SZ *$VERSION" ||
  fail "Windows' list of programs does not show version $VERSION"
size=$(wine reg query "$KEY" /v EstimatedSize 2>/dev/null | sed -nE 's/.*REG_DWORD *0x([0-9a-f]+).*/\1/p')
[[ -n $size ]] || fail "Windows' list of programs shows no size"
size=$((16#$size))
real=$(du -sk --apparent-size "$INSTDIR" | cut -f1)
step "   size shown $size KiB, installed $real KiB"
((size * 10 >= real * 9 && size * 10 <= real * 11)) || fail "the size shown is not the installed size"
while IFS= read -r -d '' bin; do
  if x86_64-w64-mingw32-objdump -h "$bin" | grep -q '\.debug_'; then fail "$bin has debug sections"; fi
done < <(find "$INSTDIR" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)

step "4. the program from its Start-menu entry"
# The entry's target as Windows stores it in the shortcut.
TARGET=$(python3 - "$LNK" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
for enc, pat in (('utf-16-le', rb'(?:[\x20-\x7e]\x00){3,}'), ('latin-1', rb'[\x20-\x7e]{3,}')):
    for m in re.finditer(pat, data):
        path = re.search(r'[A-Za-z]:\\.*timerconfig\.exe$', m.group().decode(enc), re.I)
        if path:
            print(path.group()); sys.exit(0)
sys.exit(1)
PY
) || fail "the Start-menu entry names no timerconfig.exe"
step "   the Start-menu entry points to $TARGET"
UNIX_TARGET=$(winepath -u "$TARGET" 2>/dev/null)
[[ $UNIX_TARGET -ef $INSTDIR/timerconfig.exe ]] || fail "the entry points to $TARGET, not to the installed program"
start_program
sleep 3
if [[ -n $SHOT ]]; then
  import -frame -window "$WIN" "$SHOT" 2>/dev/null || import -window "$WIN" "$SHOT"
  step "   screenshot: $SHOT"
fi
before=$(state)
step "   the uninstaller while it runs, silently"
rc=0
uninstall_in_place || rc=$?
step "   exit code $rc"
[[ $rc -ne 0 ]] || fail "the uninstaller ended with 0 while the program ran"
# Run the ordinary way, the uninstaller hands over to a copy of itself and
# ends at once: wait for the copy.
wine "$INSTDIR/uninstall.exe" /S || true
for _ in $(seq 120); do running 'Un_[A-Z]\.exe' || break; sleep 0.5; done
[[ $(state) == "$before" ]] || fail "the uninstaller changed the installation of a running copy"
step "   the uninstaller while it runs, asking"
wine "$INSTDIR/uninstall.exe" >/dev/null 2>&1 &
QUESTION=""
for _ in $(seq 120); do
  for w in $(xdotool search --name "$CAPTION" 2>/dev/null); do
    [[ $w == "$WIN" ]] || { QUESTION=$w; break; }
  done
  [[ -n $QUESTION ]] && break
  sleep 0.5
done
[[ -n $QUESTION ]] || fail "the uninstaller asked nothing while the program ran"
sleep 1
if [[ -n $QSHOT ]]; then
  import -frame -window "$QUESTION" "$QSHOT" 2>/dev/null || import -window "$QUESTION" "$QSHOT"
  step "   screenshot: $QSHOT"
fi
# 重试 (Enter) while the program still runs asks again.
xdotool windowactivate --sync "$QUESTION" >/dev/null 2>&1 || true
xdotool key Return >/dev/null 2>&1 || true
AGAIN=""
for _ in $(seq 60); do
  sleep 0.5
  for w in $(xdotool search --name "$CAPTION" 2>/dev/null); do
    [[ $w == "$WIN" || $w == "$QUESTION" ]] || { AGAIN=$w; break; }
  done
  [[ -n $AGAIN ]] && break
done
[[ -n $AGAIN ]] || fail "after 重试 the uninstaller did not ask again while the program ran"
QUESTION=$AGAIN
[[ $(state) == "$before" ]] || fail "the uninstaller changed the installation after 重试"
# 取消 (Escape) ends the uninstaller with nothing removed.
xdotool windowactivate --sync "$QUESTION" >/dev/null 2>&1 || true
xdotool key --window "$QUESTION" Escape >/dev/null 2>&1 || true
for _ in $(seq 40); do
  xdotool search --name "$CAPTION" 2>/dev/null | grep -qvx "$WIN" || break
  sleep 0.5
done
xdotool search --name "$CAPTION" 2>/dev/null | grep -qvx "$WIN" && fail "the uninstaller's question did not close on 取消"
[[ $(state) == "$before" ]] || fail "the uninstaller changed the installation after 取消"
close_program

step "5. uninstalling"
wine "$INSTDIR/uninstall.exe" /S
wineserver -w
for _ in $(seq 20); do [[ -e $INSTDIR ]] || break; sleep 0.5; done
[[ ! -e $INSTDIR ]] || { find "$INSTDIR" >&2; fail "the uninstaller left $INSTDIR behind"; }
[[ ! -e $MENU ]] || fail "the uninstaller left the Start-menu folder behind"
if wine reg query "$KEY" >/dev/null 2>&1; then
  fail "the uninstaller left its registry entry behind"
fi
echo "windows package-check: OK"
