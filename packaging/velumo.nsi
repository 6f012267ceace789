; The Velumo installer (NSIS 3, Unicode). Made by the velumo_installer target, which passes
; VERSION, VERSION4, PUBLISHER, COPYRIGHT, DIST, STAGE (files.nsh and unfiles.nsh),
; ICON and OUTFILE.
;
; Per user by default, without administrator rights, into %LOCALAPPDATA%\Programs\Velumo;
; for all users into Program Files when run elevated. /CURRENTUSER and /ALLUSERS choose
; explicitly, /D=FOLDER the folder, /S runs silently. The registration as an image viewer is
; velumo.exe's own (/register, /unregister), so the installer and a portable copy write the
; same entries. Settings (HKCU\Software\Velumo) are never touched by installing, so an
; upgrade keeps them; the uninstaller asks whether to remove them (silently it keeps them
; unless given /REMOVESETTINGS).
; 64-bit, as velumo.exe is (and as Wine without 32-bit support runs it).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velumo"

Name "Velumo"
OutFile "${OUTFILE}"
BrandingText "Velumo ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\Velumo"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "Velumo"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "FileDescription" "Velumo ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

Var AllUsers

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "&Start Velumo"
!define MUI_FINISHPAGE_RUN_FUNCTION StartVelumo
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open &Default apps to choose Velumo for your pictures"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenDefaultApps
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The scope: all users when elevated, else the current user; the command line decides first.
!macro CHOOSE_SCOPE un
Function ${un}ChooseScope
    ${GetParameters} $R0
    StrCpy $AllUsers 0
    UserInfo::GetAccountType
    Pop $R1
    ${If} $R1 == "Admin"
        StrCpy $AllUsers 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CURRENTUSER" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
    ${EndIf}
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CHOOSE_SCOPE ""
!insertmacro CHOOSE_SCOPE "un."

Function .onInit
    SetRegView 64
    ; The per-user default, read before the scope may switch the shell folders to all users.
    StrCpy $R9 "$LOCALAPPDATA\Programs\Velumo"
    Call ChooseScope
    ; /D= on the command line has set INSTDIR already; else an earlier install's folder,
    ; else the default of the scope.
    ${If} $INSTDIR == $R9
        ReadRegStr $R2 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $R2 != ""
            StrCpy $INSTDIR $R2
        ${ElseIf} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\Velumo"
        ${EndIf}
    ${EndIf}
FunctionEnd

Function StartVelumo
    Exec '"$INSTDIR\velumo.exe"'
FunctionEnd

Function OpenDefaultApps
    ExecShell "open" "ms-settings:defaultapps"
FunctionEnd

Section "Velumo"
    SetRegView 64
    !include "${STAGE}/files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Velumo.lnk" "$INSTDIR\velumo.exe" "" "$INSTDIR\velumo.exe" 0

    ${If} $AllUsers == 1
        StrCpy $R3 " /ALLUSERS"
        ExecWait '"$INSTDIR\velumo.exe" /register /allusers /S' $R4
    ${Else}
        StrCpy $R3 " /CURRENTUSER"
        ExecWait '"$INSTDIR\velumo.exe" /register /S' $R4
    ${EndIf}
    ${If} $R4 != 0
        DetailPrint "Velumo could not register itself for its file types ($R4)."
    ${EndIf}

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Velumo"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\velumo.exe",0'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$R3'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe"$R3 /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $R5 $R6 $R7
    IntFmt $R5 "0x%08X" $R5
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R5
SectionEnd

Function un.onInit
    SetRegView 64
    Call un.ChooseScope
FunctionEnd

Section "Uninstall"
    SetRegView 64
    ${If} $AllUsers == 1
        ExecWait '"$INSTDIR\velumo.exe" /unregister /allusers /S'
    ${Else}
        ExecWait '"$INSTDIR\velumo.exe" /unregister /S'
    ${EndIf}
    !include "${STAGE}/unfiles.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Velumo.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"

    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVESETTINGS" $R1
    ${IfNot} ${Errors}
        DeleteRegKey HKCU "Software\Velumo"
    ${Else}
        MessageBox MB_YESNO|MB_ICONQUESTION "Remove your Velumo settings too?" /SD IDNO IDNO keep
        DeleteRegKey HKCU "Software\Velumo"
        keep:
    ${EndIf}
SectionEnd
