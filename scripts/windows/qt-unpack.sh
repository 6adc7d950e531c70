#!/usr/bin/env bash
# Puts a ready-made Qt for Windows into the cache that scripts/windows/qt.sh
# uses, so that qt.sh finds it complete and builds nothing. The archive is
# looked for next to the clone:
#
#   ../shared/qt-windows/qt-VERSION-mingw64.tar.zst          one folder, qt-VERSION-mingw64/
#   ../shared/qt-windows/qt-VERSION-mingw64.tar.zst.sha256   the archive's own sha256
#   ../shared/qt-windows/qt-VERSION-mingw64.qt.sh.sha256     the sha256 of the qt.sh that made it
#
# It is used only when the last file names the sha256 of this clone's
# scripts/windows/qt.sh (another qt.sh may configure Qt differently) and the
# archive matches its own sha256. Otherwise it says why and leaves the cache
# alone: qt.sh then builds Qt as before. Never fails the caller for a missing
# or unusable archive; fails only when the archive is right but cannot be
# unpacked.
#
#   TIMER_WIN_CACHE    the cache folder (default /var/cache/timerconfig-windows)
#   TIMER_QT_ARCHIVES  where the archives are (default ../shared/qt-windows)
#
# qt.sh's own sha256 decides, so this lives apart from qt.sh: a change to
# qt.sh makes every archive it did not make unusable, as it should.
set -euo pipefail
cd "$(dirname "$0")/../.."
CACHE=${TIMER_WIN_CACHE:-/var/cache/timerconfig-windows}
ARCHIVES=${TIMER_QT_ARCHIVES:-../shared/qt-windows}
say() { echo "qt-unpack: $*"; }

QTVER=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/[-+].*//') || true
[[ -n $QTVER ]] || { say "qt6-base-dev is not installed, so the Qt version is unknown; qt.sh builds Qt"; exit 0; }
NAME=qt-$QTVER-mingw64
PREFIX=$CACHE/$NAME
if [[ -f $PREFIX/.complete ]]; then
  say "Qt $QTVER for Windows is already in $CACHE"
  exit 0
fi
ARCHIVE=$ARCHIVES/$NAME.tar.zst
if [[ ! -d $ARCHIVES ]]; then
  say "no folder $ARCHIVES; qt.sh builds Qt $QTVER"
  exit 0
fi
if [[ ! -f $ARCHIVE ]]; then
  say "no $ARCHIVE; qt.sh builds Qt $QTVER"
  exit 0
fi
want=$(cut -d' ' -f1 "$ARCHIVES/$NAME.qt.sh.sha256" 2>/dev/null || true)
have=$(sha256sum scripts/windows/qt.sh | cut -d' ' -f1)
if [[ -z $want ]]; then
  say "no $NAME.qt.sh.sha256 beside the archive, so which qt.sh made it is unknown; qt.sh builds Qt $QTVER"
  exit 0
fi
if [[ $want != "$have" ]]; then
  say "the archive was made by another scripts/windows/qt.sh (sha256 $want, this one is $have);" \
      "qt.sh builds Qt $QTVER"
  exit 0
fi
sum=$(cut -d' ' -f1 "$ARCHIVE.sha256" 2>/dev/null || true)
if [[ -z $sum ]]; then
  say "no $NAME.tar.zst.sha256 to check the archive against; qt.sh builds Qt $QTVER"
  exit 0
fi
if [[ $(sha256sum "$ARCHIVE" | cut -d' ' -f1) != "$sum" ]]; then
  say "$ARCHIVE does not match its sha256 (damaged or replaced); qt.sh builds Qt $QTVER"
  exit 0
fi

mkdir -p "$CACHE"
# The same lock as qt.sh: never unpack beside a build of the same Qt.
exec 9>"$CACHE/qt.lock"
if ! flock -n 9; then
  say "a build of Qt for Windows is running; waiting for it"
  flock 9
fi
if [[ -f $PREFIX/.complete ]]; then
  say "Qt $QTVER for Windows is already in $CACHE"
  exit 0
fi
start=$(date +%s)
# Unpacked beside the cache's folder and moved into place only once whole,
# so an interrupted unpack never looks complete. A build that qt.sh left
# half done is of no more use.
TMP=$(mktemp -d "$CACHE/.unpack.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
tar --zstd -xf "$ARCHIVE" -C "$TMP"
[[ -f $TMP/$NAME/.complete ]] || { echo "qt-unpack: $ARCHIVE holds no complete $NAME/" >&2; exit 1; }
rm -rf "$PREFIX" "$CACHE/qt-build"
mv "$TMP/$NAME" "$PREFIX"
say "unpacked Qt $QTVER for Windows from $ARCHIVE into $CACHE in $(($(date +%s) - start)) s"
