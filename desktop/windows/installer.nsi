; The Windows installer: one file a student downloads and double-clicks.
;
; It installs for the current user only, so it never asks for administrator
; rights: the program goes into %LOCALAPPDATA%\Programs\<product>, with a
; Start-menu shortcut, an optional desktop shortcut and an entry in the user's
; installed programs. The user's data folder (%LOCALAPPDATA%\<identifier>,
; the web engine's cookies and storage) is never touched by an install, and
; only removed by the uninstaller when the user ticks the box for it.
;
; cmake/windows/installer.cmake passes the identity and the file locations:
;   PRODUCT VERSION VERSION4 COMPANY COPYRIGHT IDENTIFIER HOMEPAGE
;   ICON      the program's .ico
;   STAGE     folder holding the files to install
;   PROGRAM   the program's file name in STAGE
;   LOADER    defined when the WebView2 loader and its licence are in STAGE
;   OUTFILE   the installer to write

Unicode true
; The program is 64-bit only; a 64-bit installer runs without WoW64 and sees
; the registry as the program does.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the WebView2 Runtime's updater registers it: the "pv" value holds the
; installed version, per machine (64-bit Windows keeps it in the 32-bit view)
; or per user.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
!define SHORTCUT "${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${COMPANY}"

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.ConfirmPage un.ConfirmPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for a Windows in a language without texts here.
!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_LANGUAGE "English"
!include /CHARSET=UTF8 "${__FILEDIR__}/installer_texts.nsh"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

Var RuntimeMissing

; Sets $0 to 1 when a WebView2 Runtime is registered for the machine or for
; this user, else to 0. A missing, empty or "0.0.0.0" version means none.
!macro RUNTIME_VERSION_USABLE root key
  ${If} $0 == 0
    ReadRegStr $1 ${root} "${key}" "pv"
    ${If} $1 != ""
    ${AndIf} $1 != "0.0.0.0"
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  StrCpy $0 0
  !insertmacro RUNTIME_VERSION_USABLE HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}"
  !insertmacro RUNTIME_VERSION_USABLE HKCU "Software\${RUNTIME_CLIENT}"
  ${If} $0 == 0
    StrCpy $RuntimeMissing 1
    ; Setup goes on either way; the program itself says the same when it
    ; starts without the runtime. A silent install answers No and never waits.
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RuntimeMissing)" /SD IDNO IDNO runtime_done
    ExecShell "open" "${RUNTIME_PAGE}"
    runtime_done:
  ${EndIf}
FunctionEnd

Section "$(ProgramSection)" SectionProgram
  SectionIn RO
  ${If} $RuntimeMissing == 1
    DetailPrint "$(RuntimeMissingDetail)"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; An upgrade overwrites these files; nothing else in the folder changes.
  File "${STAGE}/${PROGRAM}"
  !ifdef LOADER
    File "${STAGE}/WebView2Loader.dll"
    File "${STAGE}/WebView2Loader.LICENSE.txt"
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(DesktopSection)" SectionDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
SectionEnd

Var RemoveDataBox
Var RemoveData

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The uninstaller's one page: where the program is, and the choice to remove
; the user's data too, off unless the user ticks it.
Function un.ConfirmPage
  !insertmacro MUI_HEADER_TEXT "$(UninstallHeader)" "$(UninstallSubheader)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 12u "$(UninstallFolder)"
  Pop $0
  ${NSD_CreateText} 0 14u 100% 13u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${NSD_CreateCheckbox} 0 42u 100% 12u "$(RemoveData)"
  Pop $RemoveDataBox
  ${NSD_CreateLabel} 0 58u 100% 24u "$(KeepDataNote)"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.ConfirmPageLeave
  ${NSD_GetState} $RemoveDataBox $RemoveData
FunctionEnd

Section "Uninstall"
  ; Only the files an install puts there; the folder goes only if it is
  ; then empty, since the user may have chosen one that holds more.
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader.LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $RemoveData == ${BST_CHECKED}
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
SectionEnd
