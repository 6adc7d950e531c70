#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine:
#   scripts/windows/wine-run.sh PROGRAM.exe [ARGS...]
# - The Wine prefix is the build's own ($TIMER_WINEPREFIX, default
#   build-windows/wine), made on first use, with no desktop integration.
# - Variables QT_* are handed to the program as WINEQT_* too, the names that
#   reach a Windows program unchanged.
# - Wine maps COM1, COM2... to this machine's own /dev/ttyS* at every start.
#   As root the program runs in a private mount namespace where every
#   /dev/ttyS* is an empty plain file, so no byte can reach a real port.
#   Without root that is not possible: set TIMER_WINE_ALLOW_TTYS=1 to run
#   anyway (only for programs that never open a port).
#
#   scripts/windows/wine-run.sh --map-port N DEVICE
# makes COMn of the prefix lead to DEVICE, a pseudo-terminal (the registry
# value HKLM\Software\Wine\Ports COMn must name the terminal itself, not a
# link to it) and restarts the prefix's Wine server, which sets the ports up
# when it starts. Mappings to other pseudo-terminals are removed (their
# numbers are reused); --unmap-port N removes COMn's.
# Used as CMake's cross-compiling emulator (the help documents are printed by
# a program of the build) and by scripts/windows/test.sh.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
export WINEPREFIX=${TIMER_WINEPREFIX:-$ROOT/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# No Mono or Gecko installers, no menu entries or file associations.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
# The libraries and plugins of the build's bin/ for programs outside it.
BIN=${TIMER_WINDOWS_BIN:-$ROOT/build-windows/bin}
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
export WINEPATH="$(winpath "$BIN")${WINEPATH:+;$WINEPATH}"
export QT_PLUGIN_PATH=${QT_PLUGIN_PATH:-$(winpath "$BIN")}
while IFS='=' read -r name _; do
  [[ $name == QT_* ]] && export "WINE$name=${!name}"
done < <(env)
WINE=$(command -v wine64 || command -v wine)
[[ -x /usr/lib/wine/wine64 ]] && WINE=/usr/lib/wine/wine64

if [[ ${1:-} == --map-port || ${1:-} == --unmap-port ]]; then
  if [[ $1 == --map-port ]]; then
    [[ $# -eq 3 && $2 =~ ^[0-9]+$ && -c $3 ]] || { echo "wine-run: --map-port N DEVICE" >&2; exit 2; }
    "$0" reg add 'HKLM\Software\Wine\Ports' /v "COM$2" /d "$3" /f </dev/null >/dev/null 2>&1
  else
    [[ $# -eq 2 && $2 =~ ^[0-9]+$ ]] || { echo "wine-run: --unmap-port N" >&2; exit 2; }
  fi
  # Pseudo-terminals are numbered again as soon as they close, so an older
  # mapping to one may now lead to somebody else's terminal: every mapping to
  # a pseudo-terminal other than this one goes, in the registry and in the
  # dosdevices links (which the server makes when it starts but never
  # removes). The server starting next makes the links the registry names.
  keep=${3:-}
  "$0" reg query 'HKLM\Software\Wine\Ports' </dev/null 2>/dev/null | tr -d '\r' |
    while read -r name _ value; do
      if [[ $name == COM* && $value == /dev/pts/* && $value != "$keep" ]] ||
         [[ $1 == --unmap-port && ${name^^} == "COM$2" ]]; then
        "$0" reg delete 'HKLM\Software\Wine\Ports' /v "$name" /f </dev/null >/dev/null 2>&1
      fi
    done
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  for link in "$WINEPREFIX"/dosdevices/com[0-9]*; do
    [[ -L $link ]] || continue
    target=$(readlink "$link")
    if [[ ${link##*/} == "com$2" || $target == /dev/pts/* ]]; then rm -f "$link"; fi
  done
  if [[ $1 == --map-port ]]; then
    "$0" reg query 'HKLM\Software\Wine\Ports' /v "COM$2" </dev/null 2>/dev/null | grep -q -- "$3"
  fi
  exit
fi

if [[ ${1:-} == --boot ]]; then
  shift
  set -- wineboot.exe -i
elif [[ ${1:-} == --server ]]; then
  # A Wine server that stays until `wineserver -k`, in the namespace below.
  export TIMER_WINE_SERVER=1
  set --
elif [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  "$HERE/wine-run.sh" --boot >/dev/null 2>&1
  # A Chinese font in the system's fonts folder, as a Chinese Windows has
  # (宋体): the offscreen programs read their fonts from there.
  fonts=$WINEPREFIX/drive_c/windows/Fonts
  mkdir -p "$fonts"
  for font in /usr/share/fonts/truetype/wqy/*.tt[cf]; do
    [[ -e $font ]] && cp -f "$font" "$fonts/"
  done
fi

if [[ -n ${TIMER_WINE_SERVER:-} ]]; then
  WINE=$(command -v wineserver)
  set -- -p
fi

if [[ -n ${TIMER_IN_NAMESPACE:-} ]]; then
  exec "$WINE" "$@"
fi
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  export TIMER_IN_NAMESPACE=1
  exec unshare -m --propagation private bash -c '
    set -e
    blank=$(mktemp)
    for tty in /dev/ttyS*; do
      # (One that is no device is covered already: a sandbox.sh run.)
      [[ -c $tty ]] && mount --bind "$blank" "$tty"
    done
    rm -f "$blank"
    exec "$0" "$@"' "$HERE/wine-run.sh" "$@"
fi
if [[ -z ${TIMER_WINE_ALLOW_TTYS:-} ]]; then
  echo "wine-run: Wine maps COM ports to /dev/ttyS*; run as root (a private mount namespace" \
       "hides them) or set TIMER_WINE_ALLOW_TTYS=1" >&2
  exit 1
fi
exec "$WINE" "$@"
