#!/usr/bin/env bash
# Makes what a Windows user gets, from the Windows build in build-windows/:
#   build-windows/package/timerconfig-VERSION-windows-x64.zip    portable: unzip, run timerconfig.exe
#   build-windows/package/timerconfig-VERSION-windows-x64-setup.exe   the installer (NSIS)
# Both hold the two programs, the DLLs they load (found by walking their
# imports: Qt, the MinGW runtime), the Qt plugins they need, Qt's Chinese
# texts, the help documents and the licence notices. The last two lines
# printed are the paths of the zip and of the installer.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(realpath -m "${BUILD_DIR:-build-windows}")
scripts/windows/setup.sh
QT=$(scripts/windows/qt.sh | tail -1)
[[ -f $BUILD/bin/timerconfig.exe && -f $BUILD/bin/timerctl.exe ]] || BUILD_DIR=$BUILD scripts/windows/build.sh
VERSION=$(sed -nE 's/^project\([A-Za-z]+ VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
NAME=timerconfig-$VERSION-windows-x64
OUT=$BUILD/package
STAGE=$OUT/$NAME
rm -rf "$OUT"
mkdir -p "$STAGE"

OBJDUMP=x86_64-w64-mingw32-objdump
GCCDIR=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
SEARCH=("$BUILD/bin" "$QT/bin" "$GCCDIR" /usr/x86_64-w64-mingw32/lib)

# Copies a DLL the staged programs import, and what it imports in turn.
# System DLLs (kernel32, user32, ...) are found in none of the folders and stay out.
declare -A seen=()
stage_imports() {
  local file=$1 dll found
  while read -r dll; do
    local key=${dll,,}
    [[ -n ${seen[$key]:-} ]] && continue
    seen[$key]=1
    found=""
    for dir in "${SEARCH[@]}"; do
      found=$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)
      [[ -n $found ]] && break
    done
    [[ -n $found ]] || continue
    cp "$found" "$STAGE/"
    stage_imports "$found"
  done < <("$OBJDUMP" -p "$file" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
}

cp "$BUILD/bin/timerconfig.exe" "$BUILD/bin/timerctl.exe" "$BUILD/bin/qsx.pdf" \
   "$BUILD/bin/jpkgy.htm" "$STAGE/"
# Plugins: the window's platform and style; the offscreen platform that
# timerctl prints its PDF on.
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll; do
  [[ -f $QT/plugins/$plugin ]] || { echo "package: $QT/plugins/$plugin is missing" >&2; exit 1; }
  mkdir -p "$STAGE/$(dirname "$plugin")"
  cp "$QT/plugins/$plugin" "$STAGE/$plugin"
done
for f in "$STAGE"/*.exe "$STAGE"/platforms/*.dll "$STAGE"/styles/*.dll; do stage_imports "$f"; done
mkdir -p "$STAGE/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qt_zh_CN.qm \
   "$STAGE/translations/"

# Debug sections and symbols out of every program and library: the MinGW
# runtime's libstdc++ alone is 23 MB with them, 2 MB without. Nothing a
# program loads or a plugin is found by lives in them.
before=$(du -sk --apparent-size "$STAGE" | cut -f1)
find "$STAGE" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 |
  xargs -0 x86_64-w64-mingw32-strip --strip-unneeded
after=$(du -sk --apparent-size "$STAGE" | cut -f1)
echo "package: programs and libraries stripped: $before KiB before, $after KiB after"

# Licence notices: the program's own, Qt's, the MinGW-w64 runtime's and GCC's
# runtime libraries'. Qt for Windows is built from Debian's qt6-base source
# package, so Debian's copyright file of that package (installed with every
# Qt 6 package) lists the copyrights and licences of Qt and of the libraries
# it bundles; the licences it names by reference are Debian's common ones.
LIC=$STAGE/licenses
mkdir -p "$LIC/qt" "$LIC/mingw-w64"
cp packaging/copyright "$LIC/timerconfig.txt"
cp /usr/share/doc/libqt6core6/copyright "$LIC/qt/debian-copyright.txt"
for lic in LGPL-3:LGPL-3.0-only GPL-2:GPL-2.0-only GPL-3:GPL-3.0-only Apache-2.0:Apache-2.0 \
           GFDL-1.3:GFDL-1.3-only; do
  cp "/usr/share/common-licenses/${lic%%:*}" "$LIC/qt/${lic#*:}.txt"
done
cp /usr/share/doc/mingw-w64-common/copyright "$LIC/mingw-w64/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$LIC/mingw-w64/gcc-runtime.txt"
cat > "$STAGE/README.txt" <<TXT
鸿远科仪-节拍开关仪 $VERSION (Windows, 64 位)

启动：双击 timerconfig.exe（可放在任意文件夹，包括 U 盘）。
串口：选择设备管理器“端口 (COM 和 LPT)”中显示的 COM 号。
命令行工具：timerctl.exe --help
帮助文档：qsx.pdf、jpkgy.htm（与程序放在同一文件夹）。
许可：licenses 文件夹。本程序使用 Qt 6（LGPL-3.0），Qt 的库以动态链接库提供，可替换。
TXT
sed -i 's/$/\r/' "$STAGE/README.txt"

(cd "$OUT" && zip -q -r -X "$NAME.zip" "$NAME")

# The installer's file list: install and remove exactly the staged files.
LIST=$OUT/files.nsh
{
  echo '!ifdef INSTALL_FILES'
  (cd "$STAGE" && find . -type d | sort) | while read -r d; do
    rel=${d#./}; [[ $d == . ]] && rel=""
    win=${rel//\//\\}
    echo "SetOutPath \"\$INSTDIR${win:+\\$win}\""
    find "$STAGE/$rel" -maxdepth 1 -type f | sort | while read -r f; do echo "File \"$f\""; done
  done
  echo '!endif'
  echo '!ifdef UNINSTALL_FILES'
  (cd "$STAGE" && find . -type f | sort) | while read -r f; do
    rel=${f#./}; echo "Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$STAGE" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    rel=${d#./}; echo "RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo '!endif'
} >"$LIST"
makensis -V2 -DVERSION="$VERSION" -DICON="$ROOT/packaging/windows/timerconfig.ico" \
  -DOUTFILE="$OUT/$NAME-setup.exe" -DFILELIST="$LIST" packaging/windows/timerconfig.nsi
echo "package: zip $(du -k "$OUT/$NAME.zip" | cut -f1) KiB, installer $(du -k "$OUT/$NAME-setup.exe" | cut -f1) KiB"
echo "$OUT/$NAME.zip"
echo "$OUT/$NAME-setup.exe"
