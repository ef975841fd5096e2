; Windows installer of TALMEK Flotix (NSIS 3, Unicode), built by scripts/installeur.sh with
;   makensis -DVERSION=x.y.z -DEXECUTABLE=... -DICONE=... -DSORTIE=... talmek-flotix.nsi
; Per-user installation without administrator rights: the executable into
; %LOCALAPPDATA%\Programs\TALMEK Flotix, a Start menu shortcut, an optional desktop shortcut, the
; uninstaller and its entry in the list of installed programs (HKCU). The user's data
; (%LOCALAPPDATA%\TALMEK and Documents\TALMEK Flotix) are never touched, by an update nor by an
; uninstallation.
; A 64-bit installer for a 64-bit program: on a 32-bit Windows the system itself says it cannot run.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

!define NOM "TALMEK Flotix"
!define CLE_DESINSTALLATION "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.talmek.flotix"

Name "${NOM}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\${NOM}"
InstallDirRegKey HKCU "${CLE_DESINSTALLATION}" "InstallLocation"
BrandingText "TALMEK"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${NOM}"
VIAddVersionKey /LANG=1036 "CompanyName" "TALMEK"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${NOM}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "TALMEK"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\talmek-flotix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Démarrer ${NOM}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Section "${NOM}" SecApplication
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; An update replaces the executable of the version in place (the application must be closed).
  File "/oname=talmek-flotix.exe" "${EXECUTABLE}"
  WriteUninstaller "$INSTDIR\desinstaller.exe"
  CreateShortcut "$SMPROGRAMS\${NOM}.lnk" "$INSTDIR\talmek-flotix.exe" "" "$INSTDIR\talmek-flotix.exe" 0

  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${NOM}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "TALMEK"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "URLInfoAbout" "https://www.talmek.com/"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" "$INSTDIR\talmek-flotix.exe,0"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "EstimatedSize" ${TAILLE_KIO}
SectionEnd

Section "Raccourci sur le bureau" SecBureau
  SetShellVarContext current
  CreateShortcut "$DESKTOP\${NOM}.lnk" "$INSTDIR\talmek-flotix.exe" "" "$INSTDIR\talmek-flotix.exe" 0
SectionEnd

LangString DESC_Application ${LANG_FRENCH} "L'application TALMEK Flotix et son raccourci dans le menu Démarrer."
LangString DESC_Bureau ${LANG_FRENCH} "Un raccourci vers TALMEK Flotix sur le bureau."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecApplication} $(DESC_Application)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecBureau} $(DESC_Bureau)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext current
  ; Only what the installer put there: the user's data stay.
  Delete "$INSTDIR\talmek-flotix.exe"
  Delete "$INSTDIR\desinstaller.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NOM}.lnk"
  Delete "$DESKTOP\${NOM}.lnk"
  DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
SectionEnd
