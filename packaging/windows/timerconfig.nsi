; The Windows installer of the timer controller configuration program.
; scripts/windows/package.sh stages the files and runs makensis with:
;   VERSION   the program's version
;   ICON      the program's icon (.ico)
;   OUTFILE   the installer to write
;   FILELIST  an .nsh file listing the staged files (File ... / Delete ...)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"

!define APPNAME "鸿远科仪-节拍开关仪"
!define APPDIR "TimerConfig"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TimerConfig"

Name "${APPNAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APPDIR}"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${APPNAME} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${APPNAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "版权所有：鸿远科仪"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run the program now" box: the installer runs elevated, and a program it
; started would run as the account that approved the elevation, with that
; account's settings, lock and recovery copy. The Start-menu entry starts it
; as the user.
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; A running copy of the program (or of timerctl) keeps its .exe open: Windows
; refuses to open a running program's file for writing, whoever runs it. That
; is asked before anything is changed, so a copy that runs never ends up with
; half of its files replaced or removed.
!macro HELD_FILE folder name result
  ${If} ${result} == ""
  ${AndIf} ${FileExists} "${folder}\${name}"
    ClearErrors
    FileOpen $9 "${folder}\${name}" a
    ${If} ${Errors}
      StrCpy ${result} "${folder}\${name}"
    ${Else}
      FileClose $9
    ${EndIf}
  ${EndIf}
!macroend

; WaitUntilClosed FOLDER: returns once no program of FOLDER runs. Until then
; it asks the operator to close it (重试 looks again, 取消 stops with nothing
; changed). A silent run cannot ask: it stops at once with exit code 2.
!macro WAIT_UNTIL_CLOSED un
Function ${un}WaitUntilClosed
  Exch $0
  Push $1
  Push $9
  ${Do}
    StrCpy $1 ""
    !insertmacro HELD_FILE $0 "timerconfig.exe" $1
    !insertmacro HELD_FILE $0 "timerctl.exe" $1
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    DetailPrint "正在运行：$1"
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION `请先关闭节拍开关仪，然后按"重试"` IDRETRY again
    SetErrorLevel 1
    Quit
    again:
  ${Loop}
  Pop $9
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_UNTIL_CLOSED ""
!insertmacro WAIT_UNTIL_CLOSED "un."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "本程序需要 64 位 Windows。"
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
  Push $INSTDIR
  Call un.WaitUntilClosed
FunctionEnd

Section "Install" SecInstall
  SetShellVarContext all
  ; An installed version, wherever it is, and the chosen folder: neither may
  ; run while files are replaced.
  ReadRegStr $R1 HKLM "${UNINSTKEY}" "InstallLocation"
  ${If} $R1 != ""
    Push $R1
    Call WaitUntilClosed
  ${EndIf}
  Push $INSTDIR
  Call WaitUntilClosed
  ; The installed version removes what it installed, by its own list, so that
  ; no file only it shipped outlives the upgrade. It runs in its own folder
  ; (_?=) so that it can be waited for.
  ${If} $R1 != ""
  ${AndIf} ${FileExists} "$R1\uninstall.exe"
    DetailPrint "正在卸载已安装的版本：$R1"
    StrCpy $R2 ""
    ExecWait '"$R1\uninstall.exe" /S _?=$R1' $R2
    ${If} $R2 != 0
      MessageBox MB_ICONSTOP "无法卸载已安装的版本（$R1）。请先在 Windows 的“应用和功能”（或“程序和功能”）中卸载“${APPNAME}”，然后重新运行本安装程序。" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Delete "$R1\uninstall.exe"
    RMDir "$R1"
  ${EndIf}

  SetOutPath "$INSTDIR"
  !define INSTALL_FILES
  !include "${FILELIST}"
  !undef INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start-menu entry starts the program in its own folder, where it finds
  ; the help documents.
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\timerconfig.exe" "" \
    "$INSTDIR\timerconfig.exe" 0

  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "鸿远科仪"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\timerconfig.exe,0"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
  ; The size Windows shows in its list of programs, in KiB.
  SectionGetSize ${SecInstall} $R3
  WriteRegDWORD HKLM "${UNINSTKEY}" "EstimatedSize" $R3
SectionEnd

; Removes exactly what the installer put there: the listed files, then each
; folder only if it is empty (a folder chosen by the user that holds other
; files is never emptied). The operator's settings files are not touched.
Section "Uninstall"
  SetShellVarContext all
  !define UNINSTALL_FILES
  !include "${FILELIST}"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  DeleteRegKey HKLM "${UNINSTKEY}"
SectionEnd
