#!/usr/bin/env bash
# Command one: set up, build and open the application window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Aucun écran graphique n'est disponible (DISPLAY et WAYLAND_DISPLAY sont vides) : impossible d'ouvrir la fenêtre de TALMEK Flotix." >&2
  echo "Lancez cette commande depuis une session graphique, ou sous xvfb-run pour un essai sans écran." >&2
  exit 1
fi
exec build/host/talmek-flotix
