#!/usr/bin/env bash
# The browser shell with Debian's Chromium, checked from outside (run under xvfb-run): the window
# (title, size), the set-up screen reached, the bridge from the page (a round trip, refusals, a file
# saved into $HOME/Documents/TALMEK Flotix), web storage kept across two runs in the profile under
# $XDG_DATA_HOME/TALMEK, a second start that hands over to the running one, requests from another
# local process refused (no cookie, the one-time address again, a foreign Host), and the close
# of the window ending the host with status 0.
#
#   essai_navigateur.sh <talmek-flotix> <fermer_fenetre> <artefacts dir> [chromium]
set -uo pipefail
exe=$1
fermer=$2
artefacts=$3
chromium=${4:-/usr/bin/chromium}

tmp=$(mktemp -d)
pid=""
nettoyer() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  pkill -KILL -f -- "--user-data-dir=$tmp/" 2>/dev/null
  rm -rf "$tmp"
}
trap nettoyer EXIT
export HOME=$tmp/maison XDG_DATA_HOME=$tmp/donnees XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$artefacts"

# The browser as this test runs it: as root in a container Chromium needs --no-sandbox, and
# Xvfb has no GPU. The application's own arguments follow unchanged.
navigateur=$tmp/chromium-essai
printf '#!/bin/sh\nexec "%s" --no-sandbox --disable-gpu "$@"\n' "$chromium" > "$navigateur"
chmod +x "$navigateur"

echecs=0
verifier() {
  local libelle=$1
  shift
  if "$@"; then echo "ok     $libelle"; else echo "ÉCHEC  $libelle"; echecs=$((echecs + 1)); fi
}
egal() { [ "$1" = "$2" ] || { echo "       attendu « $2 », obtenu « $1 »"; return 1; }; }
contient() { case "$1" in *"$2"*) return 0 ;; *) echo "       « $2 » absent de : $1"; return 1 ;; esac; }
champ() { node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));const v=process.argv[2].split(".").reduce((o,k)=>o==null?undefined:o[k],r);process.stdout.write(v===undefined?"<absent>":typeof v==="string"?v:JSON.stringify(v))' "$1" "$2"; }

lancer() {  # $1: run name
  rapport=$tmp/rapport-$1.json
  journal=$tmp/sortie-$1.log
  TALMEK_ESSAI_RAPPORT=$rapport "$exe" --navigateur "$navigateur" >"$journal" 2>&1 &
  pid=$!
  local i
  for i in $(seq 1 1200); do
    if [ -s "$rapport" ] && node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));process.exit(r&&typeof r==="object"&&"scriptMs" in r?0:1)' "$rapport" 2>/dev/null; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "ÉCHEC  pas de rapport de la page ($1) ; sortie du programme :"
  cat "$journal"
  return 1
}

# Top-level windows titled "TALMEK Flotix" (direct children of the root: no window manager here).
fenetres() { xwininfo -root -children | awk '/"TALMEK Flotix"/ { print $1 }'; }

fermer_et_attendre() {  # $1: window id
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
  echo "       l'hôte tourne encore 30 s après la fermeture de la fenêtre"
  return 1
}

code_http() { curl -s -o /dev/null -w '%{http_code}' --max-time 10 "$@"; }

# ---- Run 1 --------------------------------------------------------------------------------------
if ! lancer premier; then exit 1; fi
if [ "$(champ "$rapport" echec)" != "<absent>" ]; then echo "ÉCHEC  script d'essai : $(champ "$rapport" echec)"; exit 1; fi

fenetre=""
for _ in $(seq 1 100); do fenetre=$(fenetres | head -1); [ -n "$fenetre" ] && break; sleep 0.1; done
verifier "fenêtre « TALMEK Flotix » trouvée" test -n "$fenetre"
[ -n "$fenetre" ] || exit 1
verifier "une seule fenêtre" egal "$(fenetres | wc -l)" 1
infos=$(xwininfo -id "$fenetre")
verifier "largeur 1200" egal "$(awk '/Width:/ { print $2 }' <<<"$infos")" 1200
verifier "hauteur 800" egal "$(awk '/Height:/ { print $2 }' <<<"$infos")" 800
verifier "titre" egal "$(xprop -id "$fenetre" _NET_WM_NAME)" '_NET_WM_NAME(UTF8_STRING) = "TALMEK Flotix"'
verifier "classe de fenêtre talmek-flotix" contient "$(xprop -id "$fenetre" WM_CLASS)" '"talmek-flotix"'

verifier "page servie sous http://talmek.localhost/" egal "$(champ "$rapport" adresse)" "http://talmek.localhost/"
verifier "contexte sécurisé" egal "$(champ "$rapport" contexteSecurise)" "true"
verifier "écran d'installation atteint" contient "$(champ "$rapport" texteRacine)" "Initialisation de l'appareil maître"
verifier "politique en en-tête de index.html" contient "$(champ "$rapport" politiqueEntete)" "script-src 'self'; "
verifier "politique : requêtes vers l'origine seule" contient "$(champ "$rapport" politiqueEntete)" "connect-src 'self'"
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

# From outside: the port and the one-time address are in the browser's command line.
ligne=$(pgrep -af -- "--user-data-dir=$XDG_DATA_HOME/TALMEK/navigateur" | grep -- '--app=' | head -1)
port=$(grep -o 'MAP talmek.localhost 127.0.0.1:[0-9]*' <<<"$ligne" | grep -o '[0-9]*$')
entree=$(grep -o -- '--app=[^ ]*' <<<"$ligne" | sed 's/^--app=http:\/\/talmek.localhost//')
verifier "port et adresse unique lus dans la ligne de commande du navigateur" test -n "$port" -a -n "$entree"
verifier "sans cookie : 403" egal "$(code_http -H 'Host: talmek.localhost' "http://127.0.0.1:$port/")" 403
verifier "commande sans cookie : 403" egal "$(code_http -X POST -H 'Host: talmek.localhost' -d '{"rapport":"x"}' "http://127.0.0.1:$port/__hote/invoquer/essai_rapport")" 403
verifier "adresse unique réutilisée : 403" egal "$(code_http -H 'Host: talmek.localhost' "http://127.0.0.1:$port$entree")" 403
verifier "en-tête Host étranger : 403" egal "$(code_http "http://127.0.0.1:$port$entree")" 403
verifier "réponse de refus nue" egal "$(curl -s --max-time 10 -H 'Host: talmek.localhost' "http://127.0.0.1:$port/index.html")" "Forbidden"

# A second start hands over to the running one and ends; no second window.
debut=$(date +%s)
TALMEK_ESSAI_RAPPORT=$tmp/rapport-second.json timeout 60 "$exe" --navigateur "$navigateur" >"$tmp/sortie-second.log" 2>&1
code=$?
verifier "second démarrage : statut 0" egal "$code" 0
verifier "second démarrage : aucune nouvelle page" test ! -e "$tmp/rapport-second.json"
sleep 1
verifier "toujours une seule fenêtre" egal "$(fenetres | wc -l)" 1
verifier "le premier tourne encore" kill -0 "$pid"

capture=$artefacts/coquille-navigateur.png
/usr/bin/import -window "$fenetre" "$capture" 2>/dev/null
couleurs=$(/usr/bin/convert "$capture" -format '%k' info: 2>/dev/null || echo 0)
verifier "capture non vide ($capture, $couleurs couleurs)" test "${couleurs:-0}" -gt 4

statut=""
verifier "fermeture de la fenêtre (WM_DELETE_WINDOW)" fermer_et_attendre "$fenetre"
verifier "statut de sortie 0 à la fermeture du navigateur" egal "$statut" 0
verifier "profil du navigateur dans \$XDG_DATA_HOME/TALMEK/navigateur" test -d "$XDG_DATA_HOME/TALMEK/navigateur/Default"

# ---- Run 2: storage kept in the profile ----------------------------------------------------------
if lancer second; then
  verifier "localStorage conservé entre deux lancements" egal "$(champ "$rapport" localStoragePrecedent)" 1
  verifier "IndexedDB conservée entre deux lancements" egal "$(champ "$rapport" indexedDbPrecedent)" 1
  fenetre=""
  for _ in $(seq 1 100); do fenetre=$(fenetres | head -1); [ -n "$fenetre" ] && break; sleep 0.1; done
  statut=""
  verifier "seconde fermeture" fermer_et_attendre "$fenetre"
  verifier "statut de sortie 0 (second lancement)" egal "$statut" 0
else
  echecs=$((echecs + 1))
fi

echo "$echecs échec(s)"
[ "$echecs" -eq 0 ]
