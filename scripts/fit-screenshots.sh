#!/usr/bin/env bash
# Pictures of the main window on small and scaled screens, to look at: the
# window must fit the screen (smaller, or inside scroll bars), with every
# control reachable. Each run starts a virtual screen (Xvfb) with a window
# manager, starts the program, prints the window's place and size, checks
# that it lies on the screen, and saves the whole screen.
#
#   scripts/fit-screenshots.sh OUTDIR [linux|windows|windows-120|windows-144|windows-96|all]
#
# Linux: build/bin/timerconfig (BUILD_DIR=...) at 1024x768 and at 1366x768
# with QT_SCALE_FACTOR 1.25 and 1.5. Windows: build-windows/bin/timerconfig.exe
# under Wine at 1366x768 with 120 and 144 dots per inch (LogPixels), and at
# 1024x768 with 96; needs root (see scripts/windows/wine-run.sh).
# With FIT_XDOTOOL="mousemove X Y click 1 ..." the script hands those
# commands to xdotool after the picture (clicks at screen pixels, keys),
# waits and saves a second picture, OUTDIR/NAME-click.png.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${1:?usage: scripts/fit-screenshots.sh OUTDIR [linux|windows|all]}
WHICH=${2:-all}
mkdir -p "$OUT"
CAPTION='鸿远科仪-节拍开关仪'
DISPLAY_NUM=${FIT_DISPLAY:-:47}
XVFB=
WM=
APP=

stop_screen() {
  [[ -n $APP ]] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null
  [[ -n $WM ]] && kill "$WM" 2>/dev/null && wait "$WM" 2>/dev/null
  [[ -n $XVFB ]] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
  APP= WM= XVFB=
  return 0
}
trap stop_screen EXIT

start_screen() {  # WIDTHxHEIGHT
  Xvfb "$DISPLAY_NUM" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  XVFB=$!
  export DISPLAY=$DISPLAY_NUM
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    WM=$!
  fi
  sleep 1
}

# Waits for the window, prints and checks its place, saves the screen.
shoot() {  # NAME SCREEN-WIDTH SCREEN-HEIGHT
  local win="" geometry x y w h
  for _ in $(seq 240); do
    win=$(xdotool search --name "^$CAPTION\$" 2>/dev/null | head -1) && [[ -n $win ]] && break
    sleep 0.5
  done
  [[ -n $win ]] || { echo "fit: $1: no window within 120 s" >&2; return 1; }
  sleep 3
  # The inside of the window (without the frame), in screen pixels.
  geometry=$(xwininfo -id "$win")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
  h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
  import -window root "$OUT/$1.png"
  local fits=yes
  ((x >= 0 && y >= 0 && x + w <= $2 && y + h <= $3)) || fits=NO
  echo "fit: $1: window inside ${w}x${h} at ${x},${y} on ${2}x${3}: on the screen: $fits; $OUT/$1.png"
  if [[ -n ${FIT_XDOTOOL:-} ]]; then
    # shellcheck disable=SC2086
    xdotool $FIT_XDOTOOL
    sleep 3
    import -window root "$OUT/$1-click.png"
    echo "fit: $1: xdotool $FIT_XDOTOOL; $OUT/$1-click.png"
  fi
  [[ $fits == yes ]]
}

linux() {  # NAME WIDTH HEIGHT SCALE
  local bin=${BUILD_DIR:-build}/bin/timerconfig
  [[ -x $bin ]] || { echo "fit: no $bin" >&2; return 1; }
  start_screen "$2x$3"
  local home
  home=$(mktemp -d)
  (cd "$(dirname "$bin")" && HOME=$home XDG_RUNTIME_DIR=$home QT_SCALE_FACTOR=$4 \
     QT_QPA_PLATFORM=xcb exec ./timerconfig) >"$OUT/$1.log" 2>&1 &
  APP=$!
  local status=0
  shoot "$1" "$2" "$3" || status=1
  stop_screen
  rm -rf "$home"
  return $status
}

windows() {  # NAME WIDTH HEIGHT DPI
  local bin=$ROOT/build-windows/bin/timerconfig.exe
  [[ -f $bin ]] || { echo "fit: no $bin" >&2; return 1; }
  export TIMER_WINEPREFIX=${TIMER_WINEPREFIX:-$ROOT/build-windows/wine-fit}
  local run=$ROOT/scripts/windows/wine-run.sh
  start_screen "$2x$3"
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$4" /f >/dev/null 2>&1
  "$run" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$4" /f >/dev/null 2>&1
  WINEPREFIX=$TIMER_WINEPREFIX wineserver -k 2>/dev/null || true
  (cd "$(dirname "$bin")" && exec "$run" "$bin") >"$OUT/$1.log" 2>&1 &
  APP=$!
  local status=0
  shoot "$1" "$2" "$3" || status=1
  WINEPREFIX=$TIMER_WINEPREFIX wineserver -k 2>/dev/null || true
  stop_screen
  return $status
}

failed=0
if [[ $WHICH == linux || $WHICH == all ]]; then
  linux linux-1024x768-100 1024 768 1 || failed=1
  linux linux-1366x768-125 1366 768 1.25 || failed=1
  linux linux-1366x768-150 1366 768 1.5 || failed=1
fi
if [[ $WHICH == windows || $WHICH == all || $WHICH == windows-120 ]]; then
  windows windows-1366x768-120dpi 1366 768 120 || failed=1
fi
if [[ $WHICH == windows || $WHICH == all || $WHICH == windows-144 ]]; then
  windows windows-1366x768-144dpi 1366 768 144 || failed=1
fi
if [[ $WHICH == windows || $WHICH == all || $WHICH == windows-96 ]]; then
  windows windows-1024x768-96dpi 1024 768 96 || failed=1
fi
exit $failed
