#!/usr/bin/env bash
# Builds the Debian package of the program: a release build in build/package
# (no tests, no benchmarks), then `cpack -G DEB`. The last line printed is the
# path of the .deb. Another folder: PACKAGE_BUILD_DIR=... scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
TIMER_SETUP_EXTRA="${TIMER_SETUP_EXTRA:-} package" scripts/setup.sh

BUILD_DIR=${PACKAGE_BUILD_DIR:-build/package}
GEN=()
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]] && command -v ninja >/dev/null; then GEN=(-G Ninja); fi
# Configured every time, so that an existing folder gets the package settings too.
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTIMER_BUILD_TESTS=OFF -DTIMER_BUILD_BENCH=OFF -DTIMER_SANITIZE=OFF -DTIMER_FUZZ=OFF
# Only what the package holds: the program, timerctl and the help documents.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target timerconfig timerctl helpdocs

cd "$BUILD_DIR"
rm -f timerconfig_*.deb
cpack -G DEB
deb=$(ls "$PWD"/timerconfig_*.deb)
echo "$deb"
