#!/usr/bin/env bash
# Makes again every picture in docs/ that the user guide and the README use,
# from the program itself: the windows and menus, a real download from the
# main window to the virtual controller, and real terminal sessions of
# timerctl and vcontroller. Everything runs offscreen; no display is needed.
#
#   scripts/screenshots.sh            (BUILD_DIR=... for another build folder)
#
# docs/installed.png is not made here: it is the program started from its
# desktop entry after installing the package (scripts/package-check.sh
# --screenshot docs/installed.png).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
DOCS=$ROOT/docs

TIMER_SETUP_EXTRA="${TIMER_SETUP_EXTRA:-} pictures" scripts/setup.sh
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  GEN=()
  command -v ninja >/dev/null && GEN=(-G Ninja)
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" --target screenshots timerctl vcontroller
BIN=$(cd "$BUILD_DIR/bin" && pwd)

export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
export PATH="$BIN:$PATH"

WORK=$(mktemp -d)
BACKGROUND=()
cleanup() {
  for pid in "${BACKGROUND[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
# Qt wants a private runtime folder; a fresh one keeps it quiet.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A command as typed at the prompt, then what it prints.
shown() {
  printf '$ %s\n' "$*"
  "$@" 2>&1
}
# The same, started in the background with its output in a file.
start_shown() {
  local out=$1
  shift
  (printf '$ %s\n' "$*"; exec "$@") >"$out" 2>&1 &
  BACKGROUND+=($!)
}
wait_for_link() {
  for _ in $(seq 100); do [[ -e $1 ]] && return 0; sleep 0.1; done
  echo "screenshots: $1 did not appear" >&2
  return 1
}
wait_for_end() {
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || { wait "$1"; return; }; sleep 0.1; done
  echo "screenshots: $2 did not end" >&2
  return 1
}

# The windows, the menus (menu-file, menu-edit, menu-tools, menu-help) and
# the dialogs.
"$BIN/screenshots" "$DOCS"

# The demonstration program as a settings file, in a folder of its own with
# a ports folder for the virtual controllers.
DEMO=$WORK/demo
mkdir -p "$DEMO/ports"
cd "$DEMO"
FILE=灌装线.bin
"$BIN/screenshots" --demo-file "$FILE"

# A download from the main window to vcontroller on COM3, and what
# vcontroller printed about it.
start_shown vcontroller.txt vcontroller --port 3 --ports ports --once
wait_for_link ports/COM3
"$BIN/screenshots" --download ports 3 "$DOCS/download-done.png"
wait_for_end "${BACKGROUND[-1]}" vcontroller
"$BIN/screenshots" --terminal "终端 — vcontroller" vcontroller.txt "$DOCS/vcontroller-report.png"

# A controller that goes away after two pages, as when the cable is pulled:
# the failure box with its reason.
start_shown vanish.txt vcontroller --port 4 --ports ports --vanish-after 2 --once
wait_for_link ports/COM4
"$BIN/screenshots" --download-failure ports 4 "$DOCS/download-lost.png"
wait_for_end "${BACKGROUND[-1]}" vcontroller

# timerctl: show and check the file, then download it to the controller that
# timerctl simulate puts on COM3 in a second terminal.
rm -f ports/COM3
start_shown simulate.txt timerctl simulate --link COM3 --ports ports --once
wait_for_link ports/COM3
{
  shown timerctl show "$FILE"
  echo
  shown timerctl check "$FILE"
  echo
  shown timerctl download "$FILE" --ports ports
} >timerctl.txt
wait_for_end "${BACKGROUND[-1]}" "timerctl simulate"
"$BIN/screenshots" --terminal "终端 — timerctl" timerctl.txt "$DOCS/timerctl.png"
"$BIN/screenshots" --terminal "终端 2 — timerctl simulate" simulate.txt "$DOCS/timerctl-simulate.png"

# The printed sheet: the first page of the PDF that timerctl export makes.
timerctl export "$FILE" -o sheet.pdf >/dev/null
pdftoppm -png -r 90 -f 1 -l 1 -singlefile sheet.pdf sheet
mv sheet.png "$DOCS/sheet.png"

echo "screenshots: every picture is in $DOCS (docs/installed.png comes from scripts/package-check.sh --screenshot)"
