#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer and runs it headless. Any sanitizer report fails
# the run, also one from a program that a test starts (timerctl, vcontroller):
# every instrumented process writes its reports into one folder, and a file
# there after the run is a failure even if the test ignored that exit code.
#
#   scripts/test-sanitize.sh [ctest options, e.g. -R tst_timerctl]
#
# SANITIZE_BUILD_DIR (default build/sanitize) and SANITIZE_CXX (default
# clang++) change the build folder and the compiler. clang is the default
# because gcc's separate UndefinedBehaviorSanitizer runtime ignores log_path
# next to AddressSanitizer: its reports would only reach stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

TIMER_SETUP_EXTRA="${TIMER_SETUP_EXTRA:-} sanitize" scripts/setup.sh

BUILD_DIR=${SANITIZE_BUILD_DIR:-build/sanitize}
CXX_COMPILER=${SANITIZE_CXX:-clang++}
REPORTS=$ROOT/$BUILD_DIR/sanitizer-reports
say() { echo "test-sanitize: $*"; }

# Debug: with this suite an unoptimised build costs less time in the compiler
# than it costs in the tests, and it keeps Q_ASSERT on.
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$CXX_COMPILER" \
  -DTIMER_SANITIZE=ON -DTIMER_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
CXX_USED=$(cache CMAKE_CXX_COMPILER)
read -r -a FLAGS <<<"$(cache TIMER_SANITIZE_FLAGS)"

# LeakSanitizer stops the tracee with ptrace, which some containers forbid.
# A probe built like the suite loses memory on purpose: either it reports the
# leak (leak checks on), or it fails for that known reason (leak checks off,
# said loudly). Anything else is a broken tool chain and fails the run.
PROBE=$BUILD_DIR/lsan-probe
cat >"$PROBE.cpp" <<'EOF'
#include <cstdlib>
__attribute__((noinline)) static void lose() { void *volatile p = std::malloc(64); p = nullptr; }
int main() { for (int i = 0; i < 16; ++i) lose(); return 0; }
EOF
"$CXX_USED" "${FLAGS[@]}" -g "$PROBE.cpp" -o "$PROBE"
set +e
PROBE_OUT=$(ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS= UBSAN_OPTIONS= "$PROBE" 2>&1)
set -e
if grep -q "ERROR: LeakSanitizer: detected memory leaks" <<<"$PROBE_OUT"; then
  LEAKS=1
elif grep -qE "LeakSanitizer has encountered a fatal error|LeakSanitizer does not work under ptrace" <<<"$PROBE_OUT"; then
  LEAKS=0
  echo "************************************************************************"
  say "NOTICE: LeakSanitizer cannot run on this machine (ptrace is restricted);"
  say "leak checks are OFF for this run. Address and UB checks stay on."
  echo "************************************************************************"
else
  echo "$PROBE_OUT"
  say "the LeakSanitizer probe gave neither a leak report nor a known limit" >&2
  exit 1
fi

rm -rf "$REPORTS"
mkdir -p "$REPORTS"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$LEAKS:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$REPORTS/report:log_exe_name=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:log_path=$REPORTS/report:log_exe_name=1"
export LSAN_OPTIONS="print_suppressions=0"
[[ -f tests/lsan.supp ]] && LSAN_OPTIONS+=":suppressions=$ROOT/tests/lsan.supp"
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]]; then
  for s in llvm-symbolizer llvm-symbolizer-14; do
    if command -v "$s" >/dev/null; then export ASAN_SYMBOLIZER_PATH; ASAN_SYMBOLIZER_PATH=$(command -v "$s"); break; fi
  done
fi
export QT_QPA_PLATFORM=offscreen

set +e
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)" "$@")
STATUS=$?
set -e

shopt -s nullglob
FOUND=("$REPORTS"/*)
if ((${#FOUND[@]})); then
  for f in "${FOUND[@]}"; do
    echo "======== sanitizer report ${f#"$ROOT"/}"
    cat "$f"
  done
  say "FAILED: ${#FOUND[@]} sanitizer report(s) above (file names: tool.program.pid)" >&2
  exit 1
fi
if ((STATUS != 0)); then
  say "FAILED: the suite failed (ctest exit $STATUS) without a sanitizer report" >&2
  exit "$STATUS"
fi
say "passed with no sanitizer report (leak checks $([[ $LEAKS == 1 ]] && echo on || echo off))"
