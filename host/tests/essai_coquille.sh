#!/usr/bin/env bash
# The real executable in a window, checked from outside with X11 tools (run under xvfb-run):
# title, size, advertised minimum size, icon, a painted page, the bridge from the page, web
# storage kept across two runs in $XDG_DATA_HOME/TALMEK, a file saved from the page into
# $HOME/Documents/TALMEK Flotix, and a WM_DELETE_WINDOW close ending
# the process with status 0. Also: without a display the start-up fails with its message.
#
#   essai_coquille.sh <talmek-flotix> <fermer_fenetre> <artefacts dir>
set -uo pipefail
exe=$1
fermer=$2
artefacts=$3
convert=/usr/bin/convert
import=/usr/bin/import

tmp=$(mktemp -d)
pid=""
nettoyer() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap nettoyer EXIT
export HOME=$tmp/maison XDG_DATA_HOME=$tmp/donnees XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$artefacts"

echecs=0
verifier() {
  local libelle=$1
  shift
  if "$@"; then echo "ok     $libelle"; else echo "ÉCHEC  $libelle"; echecs=$((echecs + 1)); fi
}
egal() { [ "$1" = "$2" ] || { echo "       attendu « $2 », obtenu « $1 »"; return 1; }; }
contient() { case "$1" in *"$2"*) return 0 ;; *) echo "       « $2 » absent de : $1"; return 1 ;; esac; }

# Field of the JSON report (node is required by the build anyway).
champ() { node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));const v=process.argv[2].split(".").reduce((o,k)=>o==null?undefined:o[k],r);process.stdout.write(v===undefined?"<absent>":typeof v==="string"?v:JSON.stringify(v))' "$1" "$2"; }

lancer() {  # $1: run name
  rapport=$tmp/rapport-$1.json
  journal=$tmp/sortie-$1.log
  TALMEK_ESSAI_RAPPORT=$rapport "$exe" >"$journal" 2>&1 &
  pid=$!
  local i
  for i in $(seq 1 900); do
    if [ -s "$rapport" ] && node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));process.exit(r&&typeof r==="object"?0:1)' "$rapport" 2>/dev/null; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "ÉCHEC  pas de rapport de la page ($1) ; sortie du programme :"
  cat "$journal"
  return 1
}

fermer_et_attendre() {  # $1: window id; prints the exit status
  "$fermer" "$1" || return 1
  local i
  for i in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      statut=$?
      pid=""
      return 0
    fi
    sleep 0.1
  done
  echo "       le processus tourne encore 30 s après la demande de fermeture"
  return 1
}

# ---- Run 1: window, page, bridge --------------------------------------------------------------
if ! lancer premier; then exit 1; fi
if [ "$(champ "$rapport" echec)" != "<absent>" ]; then echo "ÉCHEC  script d'essai : $(champ "$rapport" echec)"; exit 1; fi

fenetre=$(xwininfo -root -tree | awk '/"TALMEK Flotix"/ { print $1; exit }')
verifier "fenêtre « TALMEK Flotix » trouvée" test -n "$fenetre"
[ -n "$fenetre" ] || exit 1
infos=$(xwininfo -id "$fenetre")
verifier "largeur 1200" egal "$(awk '/Width:/ { print $2 }' <<<"$infos")" 1200
verifier "hauteur 800" egal "$(awk '/Height:/ { print $2 }' <<<"$infos")" 800
verifier "titre" egal "$(xprop -id "$fenetre" _NET_WM_NAME)" '_NET_WM_NAME(UTF8_STRING) = "TALMEK Flotix"'
verifier "taille minimale 360 × 560 annoncée" contient "$(xprop -id "$fenetre" WM_NORMAL_HINTS)" "program specified minimum size: 360 by 560"
verifier "icône de fenêtre 128 × 128" contient "$(xprop -id "$fenetre" _NET_WM_ICON | head -1)" "Icon (128 x 128)"

verifier "page servie par talmek://app/" egal "$(champ "$rapport" adresse)" "talmek://app/index.html"
verifier "page en UTF-8" egal "$(champ "$rapport" encodage)" "UTF-8"
verifier "contexte sécurisé" egal "$(champ "$rapport" contexteSecurise)" "true"
verifier "la page affiche du texte" test -n "$(champ "$rapport" texteRacine)"
verifier "politique en en-tête de index.html" contient "$(champ "$rapport" politiqueEntete)" "default-src 'self'; script-src 'self'; "
verifier "aucun refus de la politique au démarrage" egal "$(champ "$rapport" violations)" "[]"
verifier "chemin absent : 404" egal "$(champ "$rapport" statutAbsent)" 404
verifier "invoke résolu avec le texte de la commande" egal "$(champ "$rapport" echo)" "aller-retour é ✓"
verifier "commande inconnue refusée (Error)" egal "$(champ "$rapport" refus.inconnue)" "Error: Commande inconnue : essai_absente"
verifier "argument manquant refusé" egal "$(champ "$rapport" refus.manquant)" "Error: Argument manquant : rapport"
verifier "argument de mauvais type refusé" egal "$(champ "$rapport" refus.type)" "Error: Argument invalide : rapport (texte attendu)"
fichierAttendu="$HOME/Documents/TALMEK Flotix/essai coquille _.txt"
verifier "enregistrer_fichier_local depuis la page : chemin complet" egal "$(champ "$rapport" fichier)" "$fichierAttendu"
verifier "fichier écrit dans Documents/TALMEK Flotix" egal "$(cat "$fichierAttendu" 2>/dev/null)" "contenu de l'essai"
verifier "stockage local vide au premier lancement" egal "$(champ "$rapport" localStoragePrecedent)" "null"
verifier "vérification du journal par les deux travailleurs" egal "$(champ "$rapport" travailleurJournal)" '{"resultat":{"intact":true,"total":2}}'

capture=$artefacts/coquille-fenetre.png
"$import" -window "$fenetre" "$capture" 2>/dev/null
couleurs=$("$convert" "$capture" -format '%k' info: 2>/dev/null || echo 0)
verifier "capture non vide ($capture, $couleurs couleurs)" test "${couleurs:-0}" -gt 4

statut=""
verifier "fermeture (WM_DELETE_WINDOW) acceptée" fermer_et_attendre "$fenetre"
verifier "statut de sortie 0 après fermeture" egal "$statut" 0

# ---- Run 2: storage kept in $XDG_DATA_HOME/TALMEK ----------------------------------------------
verifier "données web dans \$XDG_DATA_HOME/TALMEK" test -n "$(ls -A "$XDG_DATA_HOME/TALMEK" 2>/dev/null)"
if lancer second; then
  verifier "localStorage conservé entre deux lancements" egal "$(champ "$rapport" localStoragePrecedent)" 1
  verifier "IndexedDB conservée entre deux lancements" egal "$(champ "$rapport" indexedDbPrecedent)" 1
  # A crash of the web process reloads the page (the start-up script reports again).
  ancien=$(champ "$rapport" scriptMs)
  processusWeb=$(pgrep -P "$pid" WebKitWebProces | head -1)
  verifier "processus web trouvé" test -n "$processusWeb"
  [ -n "$processusWeb" ] && kill -9 "$processusWeb"
  recharge=non
  for _ in $(seq 1 300); do
    nouveau=$(champ "$rapport" scriptMs 2>/dev/null)
    if [ -n "$nouveau" ] && [ "$nouveau" != "<absent>" ] && [ "$nouveau" != "$ancien" ]; then recharge=oui; break; fi
    sleep 0.1
  done
  verifier "page rechargée après l'arrêt du processus web" egal "$recharge" oui
  fenetre=$(xwininfo -root -tree | awk '/"TALMEK Flotix"/ { print $1; exit }')
  statut=""
  verifier "seconde fermeture" fermer_et_attendre "$fenetre"
  verifier "statut de sortie 0 (second lancement)" egal "$statut" 0
else
  echecs=$((echecs + 1))
fi

# ---- No display -------------------------------------------------------------------------------
sortie=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" 2>&1)
code=$?
verifier "sans affichage : échec signalé (statut $code)" test "$code" -ne 0
verifier "sans affichage : message de démarrage" contient "$sortie" "Erreur au démarrage de l'application TALMEK: "

echo "$echecs échec(s)"
[ "$echecs" -eq 0 ]
