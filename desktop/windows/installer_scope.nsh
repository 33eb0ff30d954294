; Who an install is for: only the user who runs it (the default, which never
; asks for administrator rights), or everyone on this computer (Program Files,
; the all-users Start menu, the entry under HKLM), which needs them.
;
; The installer is built to start with the user's own rights, since an NSIS
; installer's requested level is fixed when it is built. When everyone's
; install is chosen without administrator rights, it starts itself again
; with Windows' "runas" verb, which asks for them, passing /ALLUSERS and
; /ELEVATED, waits for that copy and ends with its status. A copy started so
; that still has no administrator rights (runas gives none to a standard
; user where Windows asks nothing) ends with STATUS_NOT_ADMINISTRATOR rather
; than starting yet another. A deployment tool runs it as the system account
; or another administrator: an install for everyone writes nothing in the
; profile of the account it runs as, and needs nothing from it.
;
; Command line (switches in any case; /D= last, as NSIS wants it):
;   /S             silent
;   /CURRENTUSER   only for the user who runs it (the default)
;   /ALLUSERS      for everyone on this computer
;   /D=<folder>    the folder to install into
;   /ELEVATED      (its own) this run was started to have administrator rights
;
; Exit statuses of the installer and the uninstaller:
!define STATUS_CANCELLED 1        ; the user cancelled (NSIS's own)
!define STATUS_PROGRAM_RUNNING 2  ; the program runs; nothing was changed
!define STATUS_FILES_IN_USE 3     ; files could not be put in place or removed
                                  ; the earlier install is as it was
!define STATUS_NOT_ADMINISTRATOR 4 ; everyone's install without administrator
                                   ; rights (silent, or refused); nothing done
!define STATUS_BAD_SWITCHES 5     ; /ALLUSERS and /CURRENTUSER together
!define STATUS_OTHER_INSTALL 6    ; the folder holds the other install

Var AllUsers               ; 1: for everyone on this computer
Var ScopeFromCommandLine   ; 1: /ALLUSERS or /CURRENTUSER was given
Var FolderFromCommandLine  ; 1: /D= was given: that folder, in either scope
Var StartedElevated        ; 1: /ELEVATED was given
Var ScopeCurrentUserButton
Var ScopeAllUsersButton

; Reads /ALLUSERS, /CURRENTUSER, /ELEVATED and /D= from the command line
; (before anything sets $INSTDIR); both scopes at once end the run with
; STATUS_BAD_SWITCHES.
Function ReadScopeSwitches
  StrCpy $AllUsers 0
  StrCpy $ScopeFromCommandLine 0
  StrCpy $FolderFromCommandLine 0
  StrCpy $StartedElevated 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${IfNot} ${Errors}
    StrCpy $StartedElevated 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ScopeFromCommandLine 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${IfNot} ${Errors}
    ${If} $AllUsers == 1
      MessageBox MB_OK|MB_ICONSTOP "$(BadScopeSwitches)" /SD IDOK
      SetErrorLevel ${STATUS_BAD_SWITCHES}
      Quit
    ${EndIf}
    StrCpy $ScopeFromCommandLine 1
  ${EndIf}
  ; NSIS takes /D= off the command line it hands on, and puts it in $INSTDIR,
  ; which is empty otherwise.
  ${If} $INSTDIR != ""
    StrCpy $FolderFromCommandLine 1
  ${EndIf}
FunctionEnd

; The user's own install: their Start menu and entry, and the folder of an
; earlier install of theirs or the default one.
Function UseUserScope
  StrCpy $AllUsers 0
  SetShellVarContext current
  ${If} $FolderFromCommandLine != 1
    ReadRegStr $INSTDIR HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Everyone's install: the all-users Start menu and desktop, the entry under
; HKLM (SHCTX), and the folder of an earlier install for everyone or the
; default one in the 64-bit Program Files.
Function UseMachineScope
  StrCpy $AllUsers 1
  SetShellVarContext all
  ${If} $FolderFromCommandLine != 1
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

!macro SCOPE_ELEVATION_FUNCTIONS prefix
  ; Sets $0 to 1 when this process has administrator rights: its token is
  ; elevated (TokenElevation), as an elevated administrator's and the system
  ; account's are, and a standard user's or a filtered administrator's not.
  Function ${prefix}IsAdministrator
    Push $1
    Push $2
    StrCpy $0 0
    ; GetCurrentProcess() is -1; TOKEN_QUERY is 8; TokenElevation is 20.
    System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r1) i .r2'
    ${If} $2 != 0
      System::Call 'advapi32::GetTokenInformation(p r1, i 20, *i .r0, i 4, *i .r2) i .r2'
      ${If} $2 == 0
        StrCpy $0 0
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r1) i'
    ${EndIf}
    ${If} $0 != 0
      StrCpy $0 1
    ${EndIf}
    Pop $2
    Pop $1
  FunctionEnd

  ; Starts this same program again with administrator rights and the
  ; parameters on the stack, waits for it, and sets $0 to its exit status,
  ; or to "" when it did not start (the user refused, or Windows could not).
  Function ${prefix}RunElevated
    Exch $R0
    Push $R1
    Push $R2
    Push $R3
    ; SHELLEXECUTEINFOW of a 64-bit process, with its padding.
    ; SEE_MASK_NOCLOSEPROCESS (0x40), so that its process can be waited
    ; for; SW_SHOWNORMAL (1).
    System::Call '*(i 112, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w R0, p 0, i 1, i 0, \
                   p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .R1'
    System::Call 'shell32::ShellExecuteExW(p R1) i .R2'
    StrCpy $0 ""
    ${If} $R2 != 0
      System::Call '*$R1(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .R2)'
      ${If} $R2 != 0
        System::Call 'kernel32::WaitForSingleObject(p R2, i -1) i'
        System::Call 'kernel32::GetExitCodeProcess(p R2, *i .R3) i'
        System::Call 'kernel32::CloseHandle(p R2) i'
        StrCpy $0 $R3
      ${EndIf}
    ${EndIf}
    System::Free $R1
    Pop $R3
    Pop $R2
    Pop $R1
    Pop $R0
  FunctionEnd

  ; For everyone's install or uninstall from the start (its switch, or the
  ; entry under HKLM): without administrator rights, a silent run ends with
  ; STATUS_NOT_ADMINISTRATOR; otherwise the run goes on in a copy that has
  ; them, started with the parameters on the stack, and this one ends with
  ; that copy's status.
  Function ${prefix}RequireAdministrator
    Call ${prefix}IsAdministrator
    ${If} $0 == 1
      Pop $0
      Return
    ${EndIf}
    ${If} ${Silent}
    ${OrIf} $StartedElevated == 1
      SetErrorLevel ${STATUS_NOT_ADMINISTRATOR}
      Quit
    ${EndIf}
    Call ${prefix}RunElevated
    ${If} $0 == ""
    ${OrIf} $0 == ${STATUS_NOT_ADMINISTRATOR}
      MessageBox MB_OK|MB_ICONSTOP "$(AdministratorNeeded)"
      StrCpy $0 ${STATUS_NOT_ADMINISTRATOR}
    ${EndIf}
    SetErrorLevel $0
    Quit
  FunctionEnd
!macroend
!insertmacro SCOPE_ELEVATION_FUNCTIONS ""
!insertmacro SCOPE_ELEVATION_FUNCTIONS "un."

; A run told its scope on the command line (the copy that asked for
; administrator rights among them) starts past the pages that come before
; the choice.
Function SkipWhenScopeGiven
  ${If} $ScopeFromCommandLine == 1
    Abort
  ${EndIf}
FunctionEnd

; The shield on Next while everyone's install is chosen and the rights it
; needs are not yet there.
Function ShowScopeShield
  ${NSD_GetState} $ScopeAllUsersButton $1
  Call IsAdministrator
  GetDlgItem $2 $HWNDPARENT 1
  ${If} $1 == ${BST_CHECKED}
  ${AndIf} $0 != 1
    SendMessage $2 ${BCM_SETSHIELD} 0 1
  ${Else}
    SendMessage $2 ${BCM_SETSHIELD} 0 0
  ${EndIf}
FunctionEnd

Function ScopeClicked
  Pop $0   ; the button
  Call ShowScopeShield
FunctionEnd

Function ScopePage
  Call SkipWhenScopeGiven
  !insertmacro MUI_HEADER_TEXT "$(ScopeHeader)" "$(ScopeSubheader)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  nsDialogs::SetRTL $(^RTL)
  ${NSD_CreateRadioButton} 0 0 100% 12u "$(ScopeCurrentUser)"
  Pop $ScopeCurrentUserButton
  ${NSD_AddStyle} $ScopeCurrentUserButton ${WS_GROUP}
  ${NSD_OnClick} $ScopeCurrentUserButton ScopeClicked
  ${NSD_CreateLabel} 12u 14u -12u 20u "$(ScopeCurrentUserNote)"
  Pop $0
  ${NSD_CreateRadioButton} 0 42u 100% 12u "$(ScopeAllUsers)"
  Pop $ScopeAllUsersButton
  ${NSD_OnClick} $ScopeAllUsersButton ScopeClicked
  ${NSD_CreateLabel} 12u 56u -12u 30u "$(ScopeAllUsersNote)"
  Pop $0
  ${If} $AllUsers == 1
    ${NSD_Check} $ScopeAllUsersButton
  ${Else}
    ${NSD_Check} $ScopeCurrentUserButton
  ${EndIf}
  Call ShowScopeShield
  nsDialogs::Show
FunctionEnd

Function ScopePageLeave
  ${NSD_GetState} $ScopeAllUsersButton $0
  ${If} $0 != ${BST_CHECKED}
    Call UseUserScope
    Call CheckRuntime
    Return
  ${EndIf}
  Call IsAdministrator
  ${If} $0 == 1
    Call UseMachineScope
    Call CheckRuntime
    Return
  ${EndIf}
  ; The copy with administrator rights goes on from here; this one waits
  ; out of sight and ends as it does.
  ${If} $FolderFromCommandLine == 1
    Push "/ALLUSERS /ELEVATED /D=$INSTDIR"
  ${Else}
    Push "/ALLUSERS /ELEVATED"
  ${EndIf}
  HideWindow
  Call RunElevated
  ${If} $0 == ""
  ${OrIf} $0 == ${STATUS_NOT_ADMINISTRATOR}
    ShowWindow $HWNDPARENT ${SW_SHOW}
    BringToFront
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(AdministratorRefused)"
    Abort
  ${EndIf}
  SetErrorLevel $0
  Quit
FunctionEnd

; Sets $0 to 1 when the folder is where the other install is (everyone's
; for the user's own, the user's own for everyone's): each keeps to its own,
; since one into the other's would leave two entries sharing files that
; either uninstall removes.
Function InTheOtherInstallsFolder
  ${If} $AllUsers == 1
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
FunctionEnd

; The uninstaller is everyone's when its folder is the one the entry under
; HKLM names; otherwise it is the user's own.
Function un.UseInstalledScope
  StrCpy $AllUsers 0
  StrCpy $StartedElevated 0
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${IfNot} ${Errors}
    StrCpy $StartedElevated 1
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $AllUsers 1
    SetShellVarContext all
    Push "/ELEVATED _?=$INSTDIR"
    Call un.RequireAdministrator
  ${EndIf}
FunctionEnd
