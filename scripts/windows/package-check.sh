#!/usr/bin/env bash
# Checks the Windows installer as a user would meet it, under Wine in a prefix
# of its own (build-windows/wine-package): installs it silently, finds the
# Start-menu entry and starts the program from where it points (under a
# virtual display with a window manager), waits for its window, closes it,
# uninstalls, and fails if any installed file, folder, Start-menu entry or
# registry entry is left behind. Runs inside scripts/windows/sandbox.sh.
#
#   scripts/windows/package-check.sh [--setup FILE.exe] [--screenshot OUT.png]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
if [[ -z ${TIMER_WINE_SANDBOX:-} ]]; then exec scripts/windows/sandbox.sh "$0" "$@"; fi

SETUP=""
SHOT=""
while (($#)); do
  case "$1" in
    --setup) SETUP=$(realpath "$2"); shift 2 ;;
    --screenshot) SHOT=$(realpath -m "$2"); shift 2 ;;
    *) echo "package-check: unknown option $1" >&2; exit 2 ;;
  esac
done
step() { echo "== $*"; }
fail() { echo "windows package-check: FAILED: $*" >&2; exit 1; }
CAPTION="鸿远科仪-节拍开关仪"

scripts/windows/setup.sh
if [[ -z $SETUP ]]; then
  step "making the installer"
  scripts/windows/package.sh >/tmp/timerconfig-winpkg.log 2>&1 ||
    { tail -30 /tmp/timerconfig-winpkg.log >&2; fail "scripts/windows/package.sh"; }
  SETUP=$(tail -n 1 /tmp/timerconfig-winpkg.log)
  grep '^package:' /tmp/timerconfig-winpkg.log || true
fi
[[ -f $SETUP ]] || fail "no installer at '$SETUP'"

export WINEPREFIX=$ROOT/build-windows/wine-package
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts, no desktop menu entries on this machine.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
XVFB_PID="" WM_PID=""
cleanup() {
  set +e
  wineserver -k 2>/dev/null
  [[ -n $WM_PID ]] && kill "$WM_PID" 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT
rm -rf "$WINEPREFIX"
step "a new Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

step "installing $(basename "$SETUP") silently"
wine "$SETUP" /S
wineserver -w
C=$WINEPREFIX/drive_c
INSTDIR="$C/Program Files/TimerConfig"
MENU="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/$CAPTION"
for f in timerconfig.exe timerctl.exe qsx.pdf jpkgy.htm Qt6Core.dll platforms/qwindows.dll \
         translations/qtbase_zh_CN.qm licenses/qt/LGPL-3.0-only.txt uninstall.exe; do
  [[ -f $INSTDIR/$f ]] || fail "the installer did not put $f in $INSTDIR"
done
LNK="$MENU/$CAPTION.lnk"
[[ -f $LNK ]] || fail "no Start-menu entry at $LNK"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TimerConfig' \
  /v DisplayName >/dev/null 2>&1 || fail "no uninstall entry in the registry"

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
step "the Start-menu entry points to $TARGET"
UNIX_TARGET=$(winepath -u "$TARGET" 2>/dev/null)
[[ $UNIX_TARGET -ef $INSTDIR/timerconfig.exe ]] || fail "the entry points to $TARGET, not to the installed program"

step "starting the program through its Start-menu entry"
DISPLAY_NUM=${WINDOWS_CHECK_DISPLAY:-:43}
Xvfb "$DISPLAY_NUM" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & WM_PID=$!; fi
wine start "$(winepath -w "$LNK")" >/dev/null 2>&1
WIN=""
for _ in $(seq 120); do
  WIN=$(xdotool search --name "^$CAPTION\$" 2>/dev/null | head -1) && [[ -n $WIN ]] && break
  sleep 0.5
done
[[ -n $WIN ]] || fail "no window titled $CAPTION appeared within 60 s"
sleep 2
if [[ -n $SHOT ]]; then
  import -window root "$SHOT" && step "screenshot: $SHOT"
fi
step "closing the window"
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
xdotool key --window "$WIN" alt+F4 >/dev/null 2>&1 || true
for _ in $(seq 40); do
  xdotool search --name "^$CAPTION\$" >/dev/null 2>&1 || break
  sleep 0.5
done
xdotool search --name "^$CAPTION\$" >/dev/null 2>&1 && fail "the window did not close"
wineserver -w

step "uninstalling"
wine "$INSTDIR/uninstall.exe" /S
wineserver -w
for _ in $(seq 20); do [[ -e $INSTDIR ]] || break; sleep 0.5; done
[[ ! -e $INSTDIR ]] || { find "$INSTDIR" >&2; fail "the uninstaller left $INSTDIR behind"; }
[[ ! -e $MENU ]] || fail "the uninstaller left the Start-menu folder behind"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TimerConfig' >/dev/null 2>&1; then
  fail "the uninstaller left its registry entry behind"
fi
echo "windows package-check: OK"
