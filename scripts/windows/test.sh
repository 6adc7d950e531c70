#!/usr/bin/env bash
# Runs every test program of the Windows build under Wine, in a Wine prefix of
# its own (build-windows/wine-tests), then the download from the Windows
# timerctl to the Linux virtual controller through Wine's COM port. Prints one
# line per program and ends with the line "N passed, N failed".
#
# Needs root: every Wine process runs in a private mount namespace where the
# machine's /dev/ttyS* are empty plain files (Wine maps COM1, COM2... to
# them at every start; ttyS0 may be the console), and the COM port the tests
# use (COM11) is mapped to a pseudo-terminal of the virtual controller.
#   BUILD_DIR   the Windows build (default build-windows)
#   LINUX_BUILD the Linux build with vcontroller (default build)
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$ROOT/${BUILD_DIR:-build-windows}
LINUX_BUILD=$ROOT/${LINUX_BUILD:-build}
RUN=$ROOT/scripts/windows/wine-run.sh
COM=11
# Time limits (seconds): each test program, the download test as a whole.
TEST_TIMEOUT=${TIMER_WINE_TEST_TIMEOUT:-300}
DOWNLOAD_TIMEOUT=${TIMER_WINE_DOWNLOAD_TIMEOUT:-900}
start=$(date +%s)
[[ $(id -u) -eq 0 ]] || { echo "windows tests: run as root (see the comment at the top)" >&2; exit 1; }
[[ -x $LINUX_BUILD/bin/vcontroller && -x $LINUX_BUILD/tests/tst_windows_download ]] ||
  { echo "windows tests: build the Linux vcontroller and tst_windows_download first" >&2; exit 1; }

export TIMER_WINEPREFIX=$BUILD/wine-tests
export TIMER_WINDOWS_BIN=$BUILD/bin
# The test programs also load Qt6Test.dll, which bin/ does not carry.
QT=$(sed -n 's/^TIMER_WINDOWS_QT:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[[ -n $QT ]] && export WINEPATH="Z:${QT//\//\\}\\bin"
LOGS=$BUILD/test-logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
WORK=$(mktemp -d)
PORTS=$WORK/ports
mkdir -p "$PORTS"
vpid=
# Ends every Wine process of the prefix (a test program that hung, the
# programs it started).
stop_wine() { WINEPREFIX=$TIMER_WINEPREFIX timeout 30 wineserver -k 2>/dev/null; }
cleanup() {
  [[ -n $vpid ]] && kill "$vpid" 2>/dev/null
  # COM11 leads to a pseudo-terminal that is gone now (its number is reused).
  timeout 120 "$RUN" --unmap-port "$COM" >/dev/null 2>&1
  stop_wine
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# COM11 of the prefix leads to the pseudo-terminal of a virtual controller,
# for the tests of the port itself (nothing is written to it).
"$LINUX_BUILD/bin/vcontroller" --ports "$PORTS" --port "$COM" >"$WORK/vcontroller.log" 2>&1 &
vpid=$!
for _ in $(seq 100); do [[ -L $PORTS/COM$COM ]] && break; sleep 0.1; done
[[ -L $PORTS/COM$COM ]] || { echo "windows tests: the virtual controller did not start" >&2; exit 1; }
timeout 300 "$RUN" --map-port "$COM" "$(readlink -f "$PORTS/COM$COM")" ||
  { echo "windows tests: COM$COM could not be mapped" >&2; exit 1; }
# The server's own messages (a list of its objects when it ends badly) go to a log.
timeout 60 "$RUN" --server >>"$LOGS/wineserver.txt" 2>&1
timeout 120 "$RUN" cmd /c exit >/dev/null 2>&1
if ! timeout 120 "$RUN" reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>/dev/null | grep -q "COM$COM"; then
  echo "windows tests: Wine did not set up COM$COM" >&2
  exit 1
fi

passed=0
failed=0
report() {  # name, status, seconds
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1))
    printf '%-28s passed  %4d s\n' "$1" "$3"
  else
    failed=$((failed + 1))
    printf '%-28s FAILED  %4d s  (%s)\n' "$1" "$3" "$LOGS/$1.txt"
  fi
}

# Qt under Wine: QtTest writes to the debugger unless told otherwise; the
# offscreen platform reads its fonts from a folder (the prefix's fonts
# folder holds a Chinese font, see wine-run.sh).
export QT_QPA_PLATFORM=offscreen
export QT_FORCE_STDERR_LOGGING=1
export QT_QPA_FONTDIR='C:\windows\Fonts'
export TIMER_TEST_COM=$COM
for exe in "$BUILD"/tests/tst_*.exe; do
  name=$(basename "$exe" .exe)
  t0=$(date +%s)
  # A console that tst_console can read back is a console window, which
  # Wine draws only on a display: that one program gets an Xvfb of its own.
  display=()
  [[ $name == tst_console ]] && display=(xvfb-run -a)
  (cd "$BUILD/tests" && timeout -k 10 "$TEST_TIMEOUT" "${display[@]}" "$RUN" "$exe") \
    >"$LOGS/$name.txt" 2>&1
  status=$?
  if [[ $status -eq 124 || $status -eq 137 ]]; then
    echo "windows tests: $name did not end within $TEST_TIMEOUT s" >>"$LOGS/$name.txt"
    # What it left running must not disturb the next program.
    stop_wine
    timeout 60 "$RUN" --server >>"$LOGS/wineserver.txt" 2>&1
  fi
  # A program that crashes under Wine may still exit 0: the totals must be there.
  if ! grep -q '^Totals: .* 0 failed' "$LOGS/$name.txt" && [[ $status -eq 0 ]]; then status=1; fi
  report "$name" "$status" $(($(date +%s) - t0))
done
kill "$vpid" 2>/dev/null
wait "$vpid" 2>/dev/null
vpid=

# The download end to end: the Linux side runs the controller, maps COM11 to
# it and starts timerctl.exe under Wine.
stop_wine
t0=$(date +%s)
unset QT_QPA_PLATFORM QT_FORCE_STDERR_LOGGING QT_QPA_FONTDIR
TIMER_WINE_RUN=$RUN TIMER_WINE_TIMERCTL=$BUILD/bin/timerctl.exe TIMER_WINE_PORTS=$PORTS \
  TIMER_WINE_COM=$COM timeout -k 10 "$DOWNLOAD_TIMEOUT" "$LINUX_BUILD/tests/tst_windows_download" \
  >"$LOGS/tst_windows_download.txt" 2>&1
status=$?
grep -q 'SKIP' "$LOGS/tst_windows_download.txt" && status=1
report tst_windows_download "$status" $(($(date +%s) - t0))

echo "windows tests: $(($(date +%s) - start)) s; logs in $LOGS"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
