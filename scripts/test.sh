#!/usr/bin/env bash
# Command two: set up with the test tools, build, run every suite (the Windows build's under
# Wine included) and print one closing line "N passed, N failed" that sums them.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test || exit 1
TALMEK_BUILD_TYPE=RelWithDebInfo bash scripts/build.sh -DTALMEK_TESTS=ON || { echo "0 passed, 1 failed"; exit 1; }

resultats=build/resultats
rm -rf "$resultats"; mkdir -p "$resultats" artefacts
export XDG_CACHE_HOME="$PWD/build/cache"

echo "== Vérification des types (tsc)"
if npx tsc --noEmit -p tsconfig.json; then echo '{"passed":1,"failed":0}' > "$resultats/tsc.count"
else echo '{"passed":0,"failed":1}' > "$resultats/tsc.count"; fi

echo "== Couches du code web (ARCHITECTURE.md)"
node scripts/verifier-couches.mjs --compte "$resultats/couches.count"

echo "== Images embarquées"
node scripts/generer-images.mjs --verifier --compte "$resultats/images.count"

echo "== Tests C++ (ctest)"
ctest --test-dir build --output-on-failure --output-junit "$PWD/$resultats/ctest.xml" -j"$(nproc)"

echo "== Hôte Windows : construction MinGW-w64 et tests sous Wine"
debut_windows=$(date +%s)
bash scripts/windows.sh --tests "$resultats" || echo "Construction ou tests Windows en échec"
echo "(hôte Windows : $(( $(date +%s) - debut_windows )) s)"

echo "== Installeur Windows (NSIS) : installation, démarrage et désinstallation sous Wine"
debut_installeur=$(date +%s)
bash scripts/installeur.sh --compte "$resultats/installeur.count" || echo "Installeur Windows en échec"
echo "(installeur Windows : $(( $(date +%s) - debut_installeur )) s)"

echo "== Tests unitaires web (vitest)"
npx vitest run --reporter=default --reporter=json --outputFile.json="$resultats/unit.json"

echo "== Tests de bout en bout (Chromium, fenêtre réelle)"
npx vitest run --config vitest.e2e.config.ts --reporter=default --reporter=json --outputFile.json="$resultats/e2e.json"

node scripts/bilan-tests.mjs "$resultats"
