; The Windows installer: one file a student downloads and double-clicks.
;
; By default it installs for the current user only, so it never asks for
; administrator rights: the program goes into %LOCALAPPDATA%\Programs\<product>,
; with a Start-menu shortcut, an optional desktop shortcut and an entry in the
; user's installed programs. Installed for everyone on the computer instead
; (installer_scope.nsh), the same go into Program Files, the all-users Start
; menu and desktop, and the machine's installed programs. Each user's data
; folder (their own %LOCALAPPDATA%\<identifier>, the web engine's cookies and
; storage) is never touched by an install, and only removed by the
; uninstaller of the user's own install when the user ticks the box for it.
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
; Microsoft's direct link to the Evergreen Bootstrapper, the one small
; download that installs the runtime ("Distribute your app and the WebView2
; Runtime").
!define RUNTIME_PAGE "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
; Where the WebView2 Runtime's updater registers it: the "pv" value holds the
; installed version, per machine (64-bit Windows keeps it in the 32-bit view)
; or per user.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define SHORTCUT "${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; No InstallDir: $INSTDIR is then set at the start only by /D=, and
; installer_scope.nsh chooses the folder for each scope.
BrandingText "${COMPANY}"

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenScopeGiven
!insertmacro MUI_PAGE_WELCOME
Page custom ScopePage ScopePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Room for the notice about a missing runtime.
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.ConfirmPage un.ConfirmPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for a Windows in a language without texts here.
; Our own Arabic for the Modern UI's texts goes first, in place of its stock
; ones, so that every page says تثبيت as our own texts do.
!include /CHARSET=UTF8 "${__FILEDIR__}/installer_texts_arabic.nsh"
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

!include "${__FILEDIR__}/installer_scope.nsh"

Var RuntimeMissing
Var RuntimeNoticeShown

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

; For everyone's install only the machine's runtime counts: the users who
; start the program do not have the installing account's.
Function CheckRuntime
  StrCpy $0 0
  !insertmacro RUNTIME_VERSION_USABLE HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}"
  ${If} $AllUsers != 1
    !insertmacro RUNTIME_VERSION_USABLE HKCU "Software\${RUNTIME_CLIENT}"
  ${EndIf}
  StrCpy $RuntimeMissing 0
  ${If} $0 == 0
    StrCpy $RuntimeMissing 1
  ${EndIf}
  ; Asked once in a run: the choice of scope may look again.
  ${If} $RuntimeMissing == 1
  ${AndIf} $RuntimeNoticeShown != 1
    StrCpy $RuntimeNoticeShown 1
    ; Setup goes on either way; the program itself says the same when it
    ; starts without the runtime. A silent install answers No and never waits.
    ${If} $AllUsers == 1
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RuntimeMissingMachine)" /SD IDNO IDNO runtime_done
    ${Else}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RuntimeMissing)" /SD IDNO IDNO runtime_done
    ${EndIf}
    ExecShell "open" "${RUNTIME_PAGE}"
    runtime_done:
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call ReadScopeSwitches
  ${If} $AllUsers == 1
    Call UseMachineScope
    ; NSIS has taken /D= off the parameters: the copy is told it again, last.
    ${GetParameters} $0
    ${If} $FolderFromCommandLine == 1
      Push "$0 /ELEVATED /D=$INSTDIR"
    ${Else}
      Push "$0 /ELEVATED"
    ${EndIf}
    Call RequireAdministrator
  ${Else}
    Call UseUserScope
  ${EndIf}
  Call CheckRuntime
FunctionEnd

; Without the runtime the program would only show its error: the last page
; says so again, where the student reads it, and does not start it.
; Everyone's install runs with administrator rights, which the program
; started from here would inherit: it is not offered.
Function FinishPageShow
  ${If} $AllUsers == 1
    ${NSD_Uncheck} $mui.FinishPage.Run
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
  ${If} $RuntimeMissing == 1
    ${NSD_Uncheck} $mui.FinishPage.Run
    ${If} $AllUsers == 1
      ${NSD_SetText} $mui.FinishPage.Text "$(RuntimeMissingMachineFinish)"
    ${Else}
      ${NSD_SetText} $mui.FinishPage.Text "$(RuntimeMissingFinish)"
    ${EndIf}
  ${EndIf}
FunctionEnd

; The files an install puts beside the uninstaller: `!insertmacro action NAME`
; for each.
!macro FOR_EACH_PROGRAM_FILE action
  !insertmacro ${action} "${PROGRAM}"
  !ifdef LOADER
    !insertmacro ${action} "WebView2Loader.dll"
    !insertmacro ${action} "WebView2Loader.LICENSE.txt"
  !endif
!macroend

; Sets $0 to 1 while the installed program runs: its window is open, or
; Windows refuses to open its file for writing, as it does while any copy of
; it runs, even one that has no window yet.
!macro PROGRAM_RUNNING_FUNCTION prefix
  Function ${prefix}ProgramRunning
    StrCpy $0 0
    System::Call 'user32::FindWindowW(w "${IDENTIFIER}", p 0) p .r1'
    ${If} $1 != 0
      StrCpy $0 1
    ${ElseIf} ${FileExists} "$INSTDIR\${PROGRAM}"
      ClearErrors
      FileOpen $1 "$INSTDIR\${PROGRAM}" a
      ${If} ${Errors}
        StrCpy $0 1
      ${Else}
        FileClose $1
      ${EndIf}
    ${EndIf}
  FunctionEnd

  ; Asks the student to close the program until it is closed (Retry) or
  ; they give up (Cancel, and always in a silent run): then $0 is 1.
  Function ${prefix}CloseProgramFirst
    check:
      Call ${prefix}ProgramRunning
      StrCmp $0 0 done
      ; Everyone's program may run in another user's session.
      ${If} $AllUsers == 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunningForSomeone)" /SD IDCANCEL IDRETRY check
      ${Else}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY check
      ${EndIf}
      StrCpy $0 1
    done:
  FunctionEnd
!macroend
!insertmacro PROGRAM_RUNNING_FUNCTION ""
!insertmacro PROGRAM_RUNNING_FUNCTION "un."

; Ends the install or uninstall as failed: the log and the page's header say
; why, and the run ends with the status (installer_scope.nsh lists them).
!macro GIVE_UP status text
  DetailPrint "${text}"
  SetErrorLevel ${status}
  Abort "${text}"
!macroend

; An install is made beside the earlier one first: each new file as NAME.new,
; then each put in place with the earlier kept as NAME.old until all are in
; place. Whatever fails on the way, the earlier install is put back whole,
; files, entry and version alike.
!macro CLEAR_SIDE_FILES name
  Delete "$INSTDIR\${name}.new"
  Delete "$INSTDIR\${name}.old"
  ${If} ${FileExists} "$INSTDIR\${name}.new"
  ${OrIf} ${FileExists} "$INSTDIR\${name}.old"
    SetErrors
  ${EndIf}
!macroend

!macro WRITE_BESIDE name
  File "/oname=${name}.new" "${STAGE}/${name}"
  ${IfNot} ${FileExists} "$INSTDIR\${name}.new"
    SetErrors
  ${EndIf}
!macroend

!macro DROP_NEW name
  Delete "$INSTDIR\${name}.new"
!macroend

; Rename does not set the error flag when it fails; whether a file moved is
; read from the names it leaves.
!macro PUT_IN_PLACE name
  ${IfNot} ${Errors}
    ${If} ${FileExists} "$INSTDIR\${name}"
      Rename "$INSTDIR\${name}" "$INSTDIR\${name}.old"
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\${name}"
      SetErrors
    ${Else}
      Rename "$INSTDIR\${name}.new" "$INSTDIR\${name}"
      ${IfNot} ${FileExists} "$INSTDIR\${name}"
        SetErrors
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; After PUT_IN_PLACE failed for some file: a NAME.old is the earlier file,
; so whatever holds its name goes; with neither NAME.old nor NAME.new the file
; was new in this folder and goes too; a NAME.new not yet in place leaves the
; earlier file where it is.
!macro PUT_BACK name
  ${If} ${FileExists} "$INSTDIR\${name}.old"
    Delete "$INSTDIR\${name}"
    Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
  ${ElseIfNot} ${FileExists} "$INSTDIR\${name}.new"
    Delete "$INSTDIR\${name}"
  ${EndIf}
  Delete "$INSTDIR\${name}.new"
!macroend

!macro DROP_OLD name
  Delete "$INSTDIR\${name}.old"
!macroend

Section "$(ProgramSection)" SectionProgram
  SectionIn RO
  ${If} $RuntimeMissing == 1
  ${AndIf} $AllUsers == 1
    DetailPrint "$(RuntimeMissingMachineDetail)"
  ${ElseIf} $RuntimeMissing == 1
    DetailPrint "$(RuntimeMissingDetail)"
  ${EndIf}
  Call InTheOtherInstallsFolder
  ${If} $0 == 1
    !insertmacro GIVE_UP ${STATUS_OTHER_INSTALL} "$(FolderOfTheOtherInstall)"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; Windows refuses to replace a running program's files.
  Call CloseProgramFirst
  ${If} $0 == 1
    !insertmacro GIVE_UP ${STATUS_PROGRAM_RUNNING} "$(ProgramStillRunning)"
  ${EndIf}

  ; An upgrade replaces these files; nothing else in the folder changes.
  ClearErrors
  !insertmacro FOR_EACH_PROGRAM_FILE CLEAR_SIDE_FILES
  ${If} ${Errors}
    !insertmacro GIVE_UP ${STATUS_FILES_IN_USE} "$(FilesNotReplaced)"
  ${EndIf}
  ; "try": a file that cannot be written sets the error flag rather than
  ; offering to skip it.
  SetOverwrite try
  !insertmacro FOR_EACH_PROGRAM_FILE WRITE_BESIDE
  SetOverwrite on
  ${If} ${Errors}
    !insertmacro FOR_EACH_PROGRAM_FILE DROP_NEW
    !insertmacro GIVE_UP ${STATUS_FILES_IN_USE} "$(FilesNotReplaced)"
  ${EndIf}
  !insertmacro FOR_EACH_PROGRAM_FILE PUT_IN_PLACE
  ${If} ${Errors}
    !insertmacro FOR_EACH_PROGRAM_FILE PUT_BACK
    !insertmacro GIVE_UP ${STATUS_FILES_IN_USE} "$(FilesNotReplaced)"
  ${EndIf}
  !insertmacro FOR_EACH_PROGRAM_FILE DROP_OLD

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(DesktopSection)" SectionDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
SectionEnd

Var RemoveDataBox
Var RemoveData

Function un.onInit
  Call un.UseInstalledScope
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
  ; Right to left in Arabic, as the Modern UI's own pages are: the controls
  ; made from here on take it.
  nsDialogs::SetRTL $(^RTL)
  ${NSD_CreateLabel} 0 0 100% 12u "$(UninstallFolder)"
  Pop $0
  ${NSD_CreateText} 0 14u 100% 13u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${If} $AllUsers == 1
    ${NSD_CreateLabel} 0 42u 100% 24u "$(KeepEveryonesDataNote)"
    Pop $0
  ${Else}
    ${NSD_CreateCheckbox} 0 42u 100% 12u "$(RemoveData)"
    Pop $RemoveDataBox
    ${NSD_CreateLabel} 0 58u 100% 24u "$(KeepDataNote)"
    Pop $0
  ${EndIf}
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.ConfirmPageLeave
  ${If} $AllUsers != 1
    ${NSD_GetState} $RemoveDataBox $RemoveData
  ${EndIf}
FunctionEnd

; The uninstall moves each file aside first, and puts them all back when one
; cannot move, so that it removes all of the program or none of it.
!macro MOVE_ASIDE name
  ${IfNot} ${Errors}
  ${AndIf} ${FileExists} "$INSTDIR\${name}"
    Rename "$INSTDIR\${name}" "$INSTDIR\${name}.old"
    ${If} ${FileExists} "$INSTDIR\${name}"
      SetErrors
    ${EndIf}
  ${EndIf}
!macroend

!macro MOVE_BACK name
  ${If} ${FileExists} "$INSTDIR\${name}.old"
  ${AndIfNot} ${FileExists} "$INSTDIR\${name}"
    Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
  ${EndIf}
!macroend

!macro REMOVE_SIDE_FILES name
  Delete "$INSTDIR\${name}.old"
  Delete "$INSTDIR\${name}.new"
!macroend

Section "Uninstall"
  Call un.CloseProgramFirst
  ${If} $0 == 1
    !insertmacro GIVE_UP ${STATUS_PROGRAM_RUNNING} "$(ProgramStillRunning)"
  ${EndIf}
  ClearErrors
  !insertmacro FOR_EACH_PROGRAM_FILE MOVE_ASIDE
  ${If} ${Errors}
    !insertmacro FOR_EACH_PROGRAM_FILE MOVE_BACK
    !insertmacro GIVE_UP ${STATUS_FILES_IN_USE} "$(FilesNotRemoved)"
  ${EndIf}
  ; Only the files an install puts there; the folder goes only if it is
  ; then empty, since the user may have chosen one that holds more.
  !insertmacro FOR_EACH_PROGRAM_FILE REMOVE_SIDE_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; Everyone's uninstall leaves every user's data: it has no box for it.
  ${If} $AllUsers != 1
  ${AndIf} $RemoveData == ${BST_CHECKED}
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
SectionEnd
