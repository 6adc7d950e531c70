#!/usr/bin/env bash
# Installs the Debian packages the Windows build, its tests under Wine and its
# installer need, when any is missing.
set -euo pipefail
PACKAGES=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 nsis zip unzip zstd
  dpkg-dev cmake ninja-build python3 qt6-base-dev qt6-base-dev-tools
  fonts-wqy-zenhei qt6-translations-l10n xvfb xauth util-linux x11-utils xdotool imagemagick openbox
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "windows setup: installing ${missing[*]}"
  SUDO=()
  [[ $(id -u) -eq 0 ]] || SUDO=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
