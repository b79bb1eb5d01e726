; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: per user (no administrator rights), under
; %LOCALAPPDATA%\Programs\Quelvar, with a Start-menu entry and an uninstaller.
; The user's database (%APPDATA%\Quelvar) is never touched by either.
; makensis -INPUTCHARSET UTF8 -DVERSION=1.0 -DSTAGE=folder -DOUTFILE=setup.exe quelvar.nsi
; 64-bit, as the program is (and Wine without its 32-bit half runs it).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelvar"
Name "Quelvar ${VERSION}"
Caption "Instalação do Quelvar ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quelvar"
InstallDirRegKey HKCU "Software\Quelvar" "InstallDir"
Icon "${STAGE}\quelvar.ico"
UninstallIcon "${STAGE}\quelvar.ico"

!include "MUI2.nsh"
!define MUI_ICON "${STAGE}\quelvar.ico"
!define MUI_UNICON "${STAGE}\quelvar.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Section "Quelvar"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\quelvar.exe"
  File "${STAGE}\quelvar-db.exe"
  File "${STAGE}\quelvar.ico"
  !if /FileExists "${STAGE}\guia.pdf"
    File "${STAGE}\guia.pdf"
  !endif
  SetOutPath "$INSTDIR\exemplos"
  File "${STAGE}\exemplos\exemplo.csv"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\desinstalar.exe"
  CreateShortCut "$SMPROGRAMS\Quelvar.lnk" "$INSTDIR\quelvar.exe" "" "$INSTDIR\quelvar.ico"
  WriteRegStr HKCU "Software\Quelvar" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "DisplayName" "Quelvar ${VERSION}"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\quelvar.ico"
  WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
SectionEnd

; Removes only what the installer put there: a database kept beside the program
; (quelvar.mdb) and the one under %APPDATA%\Quelvar stay.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Quelvar.lnk"
  Delete "$INSTDIR\quelvar.exe"
  Delete "$INSTDIR\quelvar-db.exe"
  Delete "$INSTDIR\quelvar.ico"
  Delete "$INSTDIR\guia.pdf"
  Delete "$INSTDIR\exemplos\exemplo.csv"
  RMDir "$INSTDIR\exemplos"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${KEY}"
  DeleteRegKey HKCU "Software\Quelvar"
SectionEnd
