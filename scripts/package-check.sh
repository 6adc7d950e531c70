#!/usr/bin/env bash
# Proves the Debian package on this machine (as root): builds it, installs it
# with apt, checks its files and its desktop entry, creates a new user who
# starts the program from the desktop entry under a virtual display, checks
# that the program runs in the folder of its help documents, ends it, purges
# the package and checks that none of its files is left. It stops with a
# message at the first failure.
#
#   scripts/package-check.sh [--deb FILE] [--screenshot FILE] [--display :N] [--fresh]
#
#   --deb FILE         check this package instead of building one
#   --screenshot FILE  save a PNG of the virtual screen with the program's window
#   --display :N       the virtual display (default :41, or $PACKAGE_CHECK_DISPLAY)
#   --fresh            do it all in a new minimal Debian 12 made with debootstrap
#                      (a copy of $PACKAGE_CHECK_FRESH_DIR/base, default
#                      /tmp/timerconfig-fresh/base, made on the first run and
#                      kept), so that apt must pull every runtime dependency
#
# Needs root: apt, a new user. At the end the machine is left as found: the
# package is purged, and so are the packages apt added for it that nothing else
# needs (a --fresh copy is deleted whole).
# shellcheck disable=SC2016  # dpkg-query formats are meant for dpkg-query
set -euo pipefail
cd "$(dirname "$0")/.."

DISPLAY_NUM=${PACKAGE_CHECK_DISPLAY:-:41}
DEB=""
SHOT=""
FRESH=0
FRESH_DIR=${PACKAGE_CHECK_FRESH_DIR:-/tmp/timerconfig-fresh}
MIRROR=${PACKAGE_CHECK_MIRROR:-http://deb.debian.org/debian}
DATA_DIR=/usr/share/timerconfig
ENTRY=/usr/share/applications/timerconfig.desktop
CAPTION="鸿远科仪-节拍开关仪"

while (($#)); do
  case "$1" in
    --deb) DEB=$(realpath "$2"); shift 2 ;;
    --screenshot) SHOT=$(realpath -m "$2"); shift 2 ;;
    --display) DISPLAY_NUM=$2; shift 2 ;;
    --fresh) FRESH=1; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | grep '^#' | grep -v shellcheck | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package-check: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ $DISPLAY_NUM == :* ]] || DISPLAY_NUM=":$DISPLAY_NUM"

step() { echo "== $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || fail "run as root (sudo $0): it installs the package and creates a user"

# ---- where the package is installed: this machine or a fresh chroot ----------
ROOT=""           # the chroot, empty on this machine
IN=()             # runs a command there
MOUNTS=()
USER_NAME="tcheck$$"
USER_UID=""
XVFB_PID=""
APP_PID=""
INSTALLED=0
WORK=$(mktemp -d /tmp/timerconfig-check.XXXXXX)
chmod 755 "$WORK"

cleanup() {
  set +e
  [[ -n $APP_PID ]] && kill "$APP_PID" 2>/dev/null
  if ((INSTALLED)); then "${IN[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq timerconfig >/dev/null 2>&1; fi
  if [[ -n $USER_UID ]]; then
    pkill -KILL -U "$USER_UID" 2>/dev/null
    sleep 0.2
    "${IN[@]}" userdel -r "$USER_NAME" 2>/dev/null
  fi
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[i]}" 2>/dev/null; done
  # The copy is removed only when nothing is mounted below it any more.
  if [[ -n $ROOT && -d $ROOT ]]; then
    if grep -q " $ROOT/" /proc/mounts; then
      echo "package-check: $ROOT still has mounts; left in place" >&2
    else
      rm -rf "$ROOT"
    fi
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

bind() {  # bind <host folder> : the same folder inside the chroot
  mkdir -p "$ROOT$1"
  mount --bind "$1" "$ROOT$1"
  MOUNTS+=("$ROOT$1")
}

if ((FRESH)); then
  TIMER_SETUP_EXTRA="${TIMER_SETUP_EXTRA:-} package-check fresh" scripts/setup.sh
  BASE=$FRESH_DIR/base
  if [[ ! -f $BASE/etc/debian_version ]]; then
    step "making a minimal Debian 12 in $BASE (debootstrap, a few minutes)"
    rm -rf "$BASE"
    mkdir -p "$FRESH_DIR"
    debootstrap --variant=minbase bookworm "$BASE" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
      { tail -20 "$WORK/debootstrap.log" >&2; fail "debootstrap could not make $BASE"; }
  fi
  ROOT=$FRESH_DIR/run$$
  step "copying $BASE to $ROOT"
  cp -a "$BASE" "$ROOT"
  cat >"$ROOT/etc/apt/sources.list" <<SOURCES
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
  cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
  bind /proc
  bind /dev
  bind /dev/pts
  bind /sys
  IN=(chroot "$ROOT")
else
  TIMER_SETUP_EXTRA="${TIMER_SETUP_EXTRA:-} package-check" scripts/setup.sh
  if dpkg-query -W -f='${Status}' timerconfig 2>/dev/null | grep -q 'ok installed'; then
    fail "timerconfig is installed already; purge it first (apt-get purge timerconfig)"
  fi
fi

# ---- the package ------------------------------------------------------------------
if [[ -z $DEB ]]; then
  step "building the package"
  scripts/package.sh >"$WORK/package.log" 2>&1 || { tail -30 "$WORK/package.log" >&2; fail "scripts/package.sh"; }
  DEB=$(tail -n 1 "$WORK/package.log")
fi
[[ -f $DEB ]] || fail "no package at '$DEB'"
# Debian's own package checker, run on this machine (not in a fresh system).
if command -v lintian >/dev/null; then
  step "lintian $(basename "$DEB")"
  if ! lint=$(lintian --fail-on error,warning "$DEB" 2>&1); then
    grep -v 'running with root privileges' <<<"$lint" >&2
    fail "lintian found errors or warnings in the package"
  fi
  grep -v 'running with root privileges' <<<"$lint" || true
fi
# apt reads a local package as its own unprivileged user: a readable copy.
mkdir -p "$ROOT$WORK"
cp "$DEB" "$ROOT$WORK/"
chmod 644 "$ROOT$WORK/$(basename "$DEB")"
DEB_IN="$WORK/$(basename "$DEB")"

export DEBIAN_FRONTEND=noninteractive
step "installing $(basename "$DEB") with apt"
if ((FRESH)); then
  "${IN[@]}" apt-get update -qq || fail "apt-get update in the fresh system"
fi
"${IN[@]}" dpkg-query -W -f='${Package}\n' | sort >"$WORK/before"
INSTALLED=1
"${IN[@]}" apt-get install -y -q "$DEB_IN" >"$WORK/install.log" 2>&1 ||
  { tail -30 "$WORK/install.log" >&2; fail "apt-get install $(basename "$DEB")"; }
"${IN[@]}" dpkg-query -W -f='${Package}\n' | sort >"$WORK/after"
PULLED=$(comm -13 "$WORK/before" "$WORK/after" | grep -vx timerconfig | tr '\n' ' ' || true)
echo "   apt added $(wc -w <<<"$PULLED") packages besides timerconfig${PULLED:+: $PULLED}"

step "checking the installed files"
for f in /usr/bin/timerconfig /usr/bin/timerctl; do
  "${IN[@]}" test -x "$f" || fail "$f is missing or not executable"
done
for f in "$DATA_DIR/qsx.pdf" "$DATA_DIR/jpkgy.htm" "$ENTRY" \
         /usr/share/icons/hicolor/scalable/apps/timerconfig.svg \
         /usr/share/icons/hicolor/48x48/apps/timerconfig.png \
         /usr/share/man/man1/timerconfig.1.gz /usr/share/man/man1/timerctl.1.gz \
         /usr/share/doc/timerconfig/copyright /usr/share/doc/timerconfig/changelog.gz; do
  "${IN[@]}" test -s "$f" || fail "$f is missing or empty"
done
"${IN[@]}" head -c 5 "$DATA_DIR/qsx.pdf" | grep -q '%PDF-' || fail "$DATA_DIR/qsx.pdf is not a PDF"
for f in /usr/bin/timerconfig /usr/bin/timerctl; do
  missing=$("${IN[@]}" ldd "$f" | grep 'not found' || true)
  [[ -z $missing ]] || fail "$f needs libraries that are not installed: $missing"
done
for p in qt6-qpa-plugins qt6-translations-l10n; do
  "${IN[@]}" dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || fail "$p was not installed with the package"
done
"${IN[@]}" dpkg-query -W -f='${Status}\n' fonts-wqy-zenhei fonts-wqy-microhei fonts-noto-cjk 2>/dev/null |
  grep -q 'ok installed' || fail "no Chinese font was installed with the package"
"${IN[@]}" env QT_QPA_PLATFORM=offscreen timerctl --help >"$WORK/timerctl.txt" 2>&1 ||
  { cat "$WORK/timerctl.txt" >&2; fail "timerctl --help"; }
grep -q '用法' "$WORK/timerctl.txt" || fail "timerctl --help does not show its usage"
desktop-file-validate "$ROOT$ENTRY" || fail "desktop-file-validate $ENTRY"
grep -qx "Path=$DATA_DIR" "$ROOT$ENTRY" || fail "$ENTRY does not start the program in $DATA_DIR"
"${IN[@]}" dpkg-query -L timerconfig | sort >"$WORK/files"

# ---- a new user starts the program from the desktop entry ------------------------
step "starting the program as a new user under Xvfb $DISPLAY_NUM"
n=${DISPLAY_NUM#:}
if [[ -e /tmp/.X11-unix/X$n ]]; then
  fail "display $DISPLAY_NUM is in use; choose another with --display"
fi
Xvfb "$DISPLAY_NUM" -screen 0 1400x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
[[ -e /tmp/.X11-unix/X$n ]] || fail "Xvfb did not start on $DISPLAY_NUM: $(cat "$WORK/xvfb.log")"
((FRESH)) && bind /tmp/.X11-unix

"${IN[@]}" useradd --create-home --shell /bin/bash "$USER_NAME" || fail "useradd $USER_NAME"
USER_UID=$("${IN[@]}" id -u "$USER_NAME")
USER_HOME=$("${IN[@]}" getent passwd "$USER_NAME" | cut -d: -f6)
USER_ENV=(env -i "HOME=$USER_HOME" "USER=$USER_NAME" "LOGNAME=$USER_NAME" SHELL=/bin/bash
          PATH=/usr/local/bin:/usr/bin:/bin "DISPLAY=$DISPLAY_NUM" LANG=C.UTF-8)
# gio launches the entry as a desktop does (Exec in the folder Path); where gio
# is not installed (the fresh system), Exec and Path are read from the entry.
if "${IN[@]}" sh -c 'command -v gio' >/dev/null; then
  "${IN[@]}" runuser -u "$USER_NAME" -- "${USER_ENV[@]}" gio launch "$ENTRY" >"$WORK/launch.log" 2>&1 ||
    { cat "$WORK/launch.log" >&2; fail "gio launch $ENTRY"; }
  how="gio launch"
else
  exec_line=$(sed -n 's/^Exec=//p' "$ROOT$ENTRY" | head -n 1)
  path_line=$(sed -n 's/^Path=//p' "$ROOT$ENTRY" | head -n 1)
  "${IN[@]}" runuser -u "$USER_NAME" -- "${USER_ENV[@]}" sh -c "cd '$path_line' && exec $exec_line" \
    >"$WORK/launch.log" 2>&1 &
  how="Exec=$exec_line in Path=$path_line"
fi
for _ in $(seq 100); do
  APP_PID=$(pgrep -U "$USER_UID" -x timerconfig | head -n 1 || true)
  [[ -n $APP_PID ]] && break
  sleep 0.1
done
[[ -n $APP_PID ]] || { cat "$WORK/launch.log" >&2; fail "the program did not start ($how)"; }
echo "   started by $how as $USER_NAME, pid $APP_PID"

WINDOW=$(DISPLAY=$DISPLAY_NUM timeout 30 xdotool search --sync --onlyvisible --name "$CAPTION" 2>/dev/null | head -n 1 || true)
[[ -n $WINDOW ]] || { cat "$WORK/launch.log" >&2; fail "no window \"$CAPTION\" appeared within 30 s"; }
echo "   window $WINDOW: \"$(DISPLAY=$DISPLAY_NUM xdotool getwindowname "$WINDOW")\""
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on its own"
owner=$(ps -o uid= -p "$APP_PID" | tr -d ' ')
[[ $owner == "$USER_UID" ]] || fail "the program runs as user $owner, not as $USER_NAME ($USER_UID)"
cwd=$("${IN[@]}" readlink "/proc/$APP_PID/cwd")
[[ $cwd == "$DATA_DIR" ]] || fail "the program's working directory is $cwd, not $DATA_DIR"
echo "   working directory $cwd"

if [[ -n $SHOT ]]; then
  sleep 2  # let the window paint
  import -display "$DISPLAY_NUM" -window root "$SHOT" || fail "screenshot $SHOT"
  echo "   screenshot $SHOT"
fi

step "ending the program"
kill "$APP_PID"
for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && { kill -KILL "$APP_PID"; fail "the program did not end on SIGTERM"; }
APP_PID=""

# ---- uninstall ------------------------------------------------------------------
step "purging the package"
"${IN[@]}" apt-get purge -y -q timerconfig >"$WORK/purge.log" 2>&1 ||
  { tail -20 "$WORK/purge.log" >&2; fail "apt-get purge timerconfig"; }
INSTALLED=0
if "${IN[@]}" dpkg-query -W -f='${Status}' timerconfig 2>/dev/null | grep -q 'installed'; then
  fail "dpkg still lists timerconfig after the purge"
fi
left=()
while read -r f; do
  [[ -z $f || -d $ROOT$f ]] && continue
  [[ -e $ROOT$f || -L $ROOT$f ]] && left+=("$f")
done <"$WORK/files"
for d in "$DATA_DIR" /usr/share/doc/timerconfig; do [[ -e $ROOT$d ]] && left+=("$d"); done
((${#left[@]} == 0)) || fail "files left after the purge: ${left[*]}"

# On this machine, the packages apt added for timerconfig go again (only those
# that nothing else needs now), so that the machine is left as it was found.
if ((!FRESH)) && [[ -n $PULLED ]]; then
  orphans=$(apt-get -s autoremove 2>/dev/null | awk '/^Remv/ {print $2}' | sort)
  extra=$(comm -12 <(tr ' ' '\n' <<<"$PULLED" | grep . | sort) <(echo "$orphans") | tr '\n' ' ')
  if [[ -n ${extra// /} ]]; then
    step "removing what apt added for the package: $extra"
    # shellcheck disable=SC2086
    apt-get purge -y -q $extra >"$WORK/autoremove.log" 2>&1 ||
      { tail -20 "$WORK/autoremove.log" >&2; fail "apt-get purge of the added packages"; }
  fi
fi

echo "package-check: OK ($(basename "$DEB")$( ((FRESH)) && echo ', fresh Debian 12'))"
