#!/usr/bin/env bash
# Windows installer of TALMEK Flotix, made on Linux with NSIS from Debian.
#
#   bash scripts/installeur.sh               cross-build (scripts/windows.sh), then
#                                            artefacts/installeur/TALMEK-Flotix-<version>-installation.exe,
#                                            then try it under Wine in a fresh prefix: silent install,
#                                            files, shortcuts and the entry in the installed programs,
#                                            the installed program started (with a stand-in browser:
#                                            Edge does not run under Wine), silent uninstallation that
#                                            keeps the user's data
#   bash scripts/installeur.sh --sans-essai  build only
#   bash scripts/installeur.sh --compte FICHIER
#                                            build and trial, the trial's checks counted into
#                                            FICHIER as {"passed":N,"failed":N} (scripts/test.sh);
#                                            a run that stops before its checks counts as a failure
#
# What it installs, per user and without administrator rights: see installeur/talmek-flotix.nsi.
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD
essai=1
compte=""
[ "${1:-}" = "--sans-essai" ] && essai=0
if [ "${1:-}" = "--compte" ]; then
  compte=$(realpath "${2:?fichier du compte attendu}")
  echo '{"passed":0,"failed":1}' > "$compte"
fi

if ! command -v makensis >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nsis >/dev/null
fi

bash scripts/windows.sh
version=$(sed -n 's/^project(talmek_flotix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
travail=$racine/build-installeur
mkdir -p "$travail" artefacts/installeur
installeur=$racine/artefacts/installeur/TALMEK-Flotix-$version-installation.exe

echo "== Installeur NSIS"
x86_64-w64-mingw32-strip -o "$travail/talmek-flotix.exe" build-windows/host/talmek-flotix.exe
taille=$(( ($(stat -c %s "$travail/talmek-flotix.exe") + 1023) / 1024 ))
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DEXECUTABLE="$travail/talmek-flotix.exe" \
  -DICONE="$racine/host/windows/talmek-flotix.ico" -DSORTIE="$installeur" -DTAILLE_KIO="$taille" \
  installeur/talmek-flotix.nsi
echo "Installeur : $installeur ($(( $(stat -c %s "$installeur") / 1024 )) Kio)"
[ $essai = 1 ] || exit 0

# ---- Trial under Wine, in a fresh prefix and a home of its own --------------------------------
echo "== Essai sous Wine"
export HOME=$travail/maison WINEPREFIX=$travail/wine WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
rm -rf "$HOME" "$WINEPREFIX"
mkdir -p "$HOME" "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1

echecs=0
reussites=0
verifier() {
  local libelle=$1
  shift
  if "$@"; then echo "ok     $libelle"; reussites=$((reussites + 1)); else echo "ÉCHEC  $libelle"; echecs=$((echecs + 1)); fi
}
dossier_windows() { winepath -u "$(wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r\n')" 2>/dev/null; }
cle='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.talmek.flotix'

statut=0
wine "$installeur" /S </dev/null >/dev/null 2>&1 || statut=$?
verifier "installation silencieuse : statut 0" test "$statut" -eq 0
local_app=$(dossier_windows LOCALAPPDATA)
programmes="$local_app/Programs/TALMEK Flotix"
menu="$(dossier_windows APPDATA)/Microsoft/Windows/Start Menu/Programs"
bureau="$(dossier_windows USERPROFILE)/Desktop"
verifier "programme installé dans %LOCALAPPDATA%\\Programs\\TALMEK Flotix" test -f "$programmes/talmek-flotix.exe"
verifier "désinstalleur installé" test -f "$programmes/desinstaller.exe"
verifier "raccourci du menu Démarrer" test -f "$menu/TALMEK Flotix.lnk"
verifier "raccourci du bureau" test -f "$bureau/TALMEK Flotix.lnk"
entree=$(wine reg query "$cle" </dev/null 2>/dev/null | tr -d '\r' || true)
verifier "programmes installés : version $version" grep -q "DisplayVersion.*REG_SZ.*$version" <<<"$entree"
verifier "programmes installés : désinstallation silencieuse" grep -q 'QuietUninstallString.*desinstaller.exe" /S' <<<"$entree"

# The installed program starts, serves its page and commands, and ends with its window.
rapport=$travail/rapport-navigateur.json
rm -f "$rapport" "$rapport.second"
touch "$rapport.fin"  # the stand-in closes its window as soon as it has reported
TALMEK_FAUX_NAVIGATEUR_RAPPORT=$(winepath -w "$rapport") TALMEK_ESSAI_RAPPORT=$(winepath -w "$travail/rapport-page.txt") \
  wine "$programmes/talmek-flotix.exe" --navigateur "$(winepath -w build-windows/host/talmek_faux_navigateur.exe)" </dev/null >/dev/null 2>&1 \
  && statut=0 || statut=$?
verifier "programme installé : statut 0 à la fermeture de la fenêtre" test "$statut" -eq 0
verifier "programme installé : page servie et commande de l'hôte" node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  process.exit(r.page.code === 200 && r.page.titre === "TALMEK Flotix" && r.echo.reponse.ok === true ? 0 : 1);' "$rapport"
verifier "profil du navigateur dans %LOCALAPPDATA%\\TALMEK" test -d "$local_app/TALMEK/navigateur"

wine "$programmes/desinstaller.exe" /S </dev/null >/dev/null 2>&1 || true
# The uninstaller runs from a copy of itself in the temporary folder: wait (bounded) for it to
# remove the folder (the Wine server stays up, being persistent: waiting for it would never end).
for _ in $(seq 1 120); do [ -e "$programmes" ] || break; sleep 0.5; done
verifier "désinstallation : programme retiré" test ! -e "$programmes/talmek-flotix.exe"
verifier "désinstallation : dossier retiré" test ! -e "$programmes"
verifier "désinstallation : raccourcis retirés" test ! -e "$menu/TALMEK Flotix.lnk" -a ! -e "$bureau/TALMEK Flotix.lnk"
verifier "désinstallation : entrée des programmes installés retirée" bash -c "! wine reg query '$cle' </dev/null >/dev/null 2>&1"
verifier "désinstallation : données de l'utilisateur conservées" test -d "$local_app/TALMEK/navigateur"

echo "$echecs échec(s)"
[ -z "$compte" ] || printf '{"passed":%d,"failed":%d}\n' "$reussites" "$echecs" > "$compte"
[ "$echecs" -eq 0 ]
