#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12.
# Only Debian's packages are used; apt runs as root or through sudo, and only
# when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins qt6-translations-l10n
  libgl-dev libxcb1-dev
  fonts-wqy-zenhei
)
# The fuzz target and the sanitizer runtime of clang (developer tools).
if [[ "${TIMER_SETUP_EXTRA:-}" == *fuzz* ]]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
# Screenshots under a virtual display (developer tools).
if [[ "${TIMER_SETUP_EXTRA:-}" == *screens* ]]; then
  PACKAGES+=(xvfb xauth imagemagick x11-apps)
fi
# The guide's picture of a printed sheet: a page of the PDF as an image
# (scripts/screenshots.sh).
if [[ "${TIMER_SETUP_EXTRA:-}" == *pictures* ]]; then
  PACKAGES+=(poppler-utils)
fi
# The sanitizer build (scripts/test-sanitize.sh): clang, its runtime and the
# symbolizer that puts file and line into a report.
if [[ "${TIMER_SETUP_EXTRA:-}" == *sanitize* ]]; then
  PACKAGES+=(clang libclang-rt-14-dev llvm-14)
fi
# The Debian package (cpack with dpkg-shlibdeps) and its check under a virtual
# display (scripts/package.sh, scripts/package-check.sh).
if [[ "${TIMER_SETUP_EXTRA:-}" == *package* ]]; then
  PACKAGES+=(dpkg-dev file gzip)
fi
if [[ "${TIMER_SETUP_EXTRA:-}" == *package-check* ]]; then
  PACKAGES+=(xvfb xauth xdotool imagemagick desktop-file-utils libglib2.0-bin procps passwd lintian)
fi
if [[ "${TIMER_SETUP_EXTRA:-}" == *fresh* ]]; then
  PACKAGES+=(debootstrap)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then SUDO="sudo"; else
      echo "setup: these Debian packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
