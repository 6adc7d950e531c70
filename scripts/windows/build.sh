#!/usr/bin/env bash
# Cross-builds the Windows programs from Linux: installs what is missing
# (setup.sh), unpacks a ready-made Qt for Windows into the cache when one made
# by this qt.sh is beside the clone (qt-unpack.sh) or else builds it once
# (qt.sh), then builds timerconfig.exe, timerctl.exe, the help documents
# (printed by helpdoc.exe under Wine) and the test programs into
# build-windows/ (BUILD_DIR=... for another folder). build-windows/bin is
# then a runnable layout:
#   scripts/windows/wine-run.sh build-windows/bin/timerconfig.exe
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD_DIR:-build-windows}
scripts/windows/setup.sh
scripts/windows/qt-unpack.sh
QT=$(scripts/windows/qt.sh | tail -1)
[[ -f $QT/.complete ]] || { echo "windows build: no Qt for Windows in $QT" >&2; exit 1; }
start=$(date +%s)
# The build runs one Windows program under Wine, helpdoc.exe, which opens no
# serial port: without root (no private mount namespace) it may run as is.
[[ $(id -u) -eq 0 ]] || export TIMER_WINE_ALLOW_TTYS=1

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
  cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$QT" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/windows/wine-run.sh" \
    -DTIMER_WINDOWS_QT="$QT" \
    "$@"
fi
cmake --build "$BUILD" -j"${TIMER_JOBS:-$(nproc)}"
echo "windows build: built in $(($(date +%s) - start)) s; run it with" \
     "scripts/windows/wine-run.sh $BUILD/bin/timerconfig.exe"
