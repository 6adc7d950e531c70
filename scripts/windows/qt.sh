#!/usr/bin/env bash
# Builds Qt (qtbase) for 64-bit Windows from Debian's own qt6-base source
# package, with Debian's MinGW-w64, into a cache folder outside the clone.
# Does nothing when a complete build is already there. Prints the folder as
# its last line.
#
#   TIMER_WIN_CACHE   the cache folder (default /var/cache/timerconfig-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
CACHE=${TIMER_WIN_CACHE:-/var/cache/timerconfig-windows}
SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)

scripts/windows/setup.sh

QTVER=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[-+].*//')
PREFIX=$CACHE/qt-$QTVER-mingw64
if [[ -f $PREFIX/.complete ]]; then
  echo "qt: Qt $QTVER for Windows is already built"
  echo "$PREFIX"
  exit 0
fi
"${SUDO[@]}" mkdir -p "$CACHE"
"${SUDO[@]}" chown "$(id -u):$(id -g)" "$CACHE"
# One build at a time: a second caller waits for the first and then finds the
# build complete.
exec 9>"$CACHE/qt.lock"
if ! flock -n 9; then
  echo "qt: another build of Qt for Windows is running; waiting for it"
  flock 9
fi
if [[ -f $PREFIX/.complete ]]; then
  echo "qt: Qt $QTVER for Windows is already built"
  echo "$PREFIX"
  exit 0
fi
start=$(date +%s)

# Debian's source package of the same Qt the Linux build uses.
SRC=$CACHE/src
if [[ ! -f $SRC/.extracted ]]; then
  if ! apt-get source --print-uris qt6-base >/dev/null 2>&1 ||
     [[ -z $(apt-get source --print-uris qt6-base 2>/dev/null | grep "'") ]]; then
    list=/etc/apt/sources.list.d/timerconfig-deb-src.sources
    echo "qt: adding the source entries of Debian's archive ($list)"
    # Same addresses, suites and key as the existing binary entries.
    python3 - "$list" <<'PY' | "${SUDO[@]}" tee "$list" >/dev/null
import sys, glob, re
out = []
for f in glob.glob('/etc/apt/sources.list.d/*.sources'):
    if f == sys.argv[1]:
        continue
    for stanza in open(f).read().split('\n\n'):
        lines = [l for l in stanza.splitlines() if l.strip() and not l.startswith('#')]
        fields = dict(l.split(':', 1) for l in lines if ':' in l)
        if fields.get('Types', '').split() == ['deb'] and 'debian' in fields.get('URIs', ''):
            out.append('\n'.join(('Types: deb-src' if l.startswith('Types:') else l) for l in lines))
print('\n\n'.join(o for o in out if o))
PY
    if [[ -f /etc/apt/sources.list ]] && grep -qE '^\s*deb\s.*debian' /etc/apt/sources.list; then
      sed -nE 's/^\s*deb(\s.*debian.*)/deb-src\1/p' /etc/apt/sources.list |
        "${SUDO[@]}" tee "${list%.sources}.list" >/dev/null
    fi
    "${SUDO[@]}" apt-get update -qq
  fi
  rm -rf "$SRC"
  mkdir -p "$SRC"
  (cd "$SRC" && apt-get source -qq qt6-base >/dev/null)
  touch "$SRC/.extracted"
fi
QTSRC=$(find "$SRC" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
[[ -n $QTSRC ]] || { echo "qt: no source folder in $SRC" >&2; exit 1; }

# Debian's source leaves out the Wintab header (its licence forbids changes),
# which the windows platform plugin's pen-tablet support includes. The program
# needs no pen tablet: build the plugin without that support (Windows' own
# pointer messages still deliver pen input as mouse input).
if [[ ! -f $QTSRC/src/3rdparty/wintab/wintab.h ]]; then
  plat=$QTSRC/src/plugins/platforms
  for f in "$plat"/windows/{qwindowscontext.cpp,qwindowspointerhandler.cpp,qwindowspointerhandler.h}; do
    grep -q 'QT_CONFIG(tabletevent)' "$f" && sed -i 's/QT_CONFIG(tabletevent)/0 \/\* no Wintab \*\//' "$f"
  done
  # The Direct2D plugin builds the same sources.
  for f in "$plat"/{windows,direct2d}/CMakeLists.txt; do
    grep -q 'Plugin CONDITION QT_FEATURE_tabletevent$' "$f" &&
      sed -i 's/^\(qt_internal_extend_target(QWindows[A-Za-z0-9]*IntegrationPlugin\) CONDITION QT_FEATURE_tabletevent$/\1 CONDITION FALSE/' "$f"
    grep -q 'Plugin CONDITION FALSE$' "$f" || { echo "qt: could not leave Wintab out of $f" >&2; exit 1; }
  done
fi

# A build that stopped half-way (or was interrupted) goes on where it stopped.
BUILD=$CACHE/qt-build
if [[ ! -f $BUILD/.configured ]]; then
  rm -rf "$BUILD" "$PREFIX"
  mkdir -p "$BUILD"
fi
cd "$BUILD"
[[ -f .configured ]] || {
echo "qt: configuring $QTSRC"
"$QTSRC/configure" -prefix "$PREFIX" -xplatform win32-g++ \
  -qt-host-path /usr -release -shared -nomake examples -nomake tests \
  -opengl no -no-feature-vulkan -no-dbus -no-icu -no-openssl -no-feature-sql \
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
  -no-feature-testlib_selfcover \
  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo \
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
touch .configured
}
echo "qt: building (about 1,100 steps)"
cmake --build . --parallel "${TIMER_JOBS:-$(nproc)}" >>build.log 2>&1 ||
  { grep -B5 -A20 -m3 'FAILED\|error:' build.log >&2; exit 1; }
cmake --install . >install.log 2>&1
touch "$PREFIX/.complete"
rm -rf "$BUILD"
echo "qt: built Qt $QTVER for Windows in $(( ($(date +%s) - start) / 60 )) min"
echo "$PREFIX"
