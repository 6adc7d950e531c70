#!/usr/bin/env bash
# Runs a command where Wine can never reach this machine's own serial devices.
#
#   scripts/windows/sandbox.sh COMMAND [ARGS...]
#
# Wine maps COM1, COM2, ... to /dev/ttyS0, /dev/ttyS1, ... by itself at every
# start, and ttyS0 may be the kernel console. The command runs in a private
# mount namespace in which every serial device node of the machine is covered
# by an empty plain file, so a port opened under Wine that the test did not map
# itself (HKLM\Software\Wine\Ports) reaches nothing. Wine's server opens the
# devices: start it inside (a fresh WINEPREFIX, or `wineserver -k` first).
# As root the namespace is the machine's; as another user a user namespace
# maps that user to root inside it.
set -euo pipefail
if [[ ${1:-} == --inside ]]; then
  shift
  cover=$(mktemp /tmp/timerconfig-nodevice.XXXXXX)
  shopt -s nullglob
  for dev in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm*; do
    # One that is no device is covered already (a sandbox inside a sandbox).
    [[ -c $dev ]] || continue
    mount --bind "$cover" "$dev"
  done
  # The mounts keep the empty file; its name in /tmp is not needed any more.
  rm -f "$cover"
  for dev in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm*; do
    if [[ -c $dev ]]; then
      echo "sandbox: $dev is still a device; refusing to run Wine here" >&2
      exit 1
    fi
  done
  export TIMER_WINE_SANDBOX=1
  exec "$@"
fi
[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
if [[ $(id -u) -eq 0 ]]; then
  exec unshare --mount --propagation private "$0" --inside "$@"
fi
exec unshare --map-root-user --mount --propagation private "$0" --inside "$@"
