#!/usr/bin/env bash
# Cold start to interactive dashboard with 5 × 2,000 records, in headless Chromium: builds the
# application, seeds a profile, starts the browser afresh for each run and prints the median.
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
sortie=build/bench-demarrage
node_modules/.bin/vite build --outDir "../$sortie" --emptyOutDir --logLevel warn
node bench/demarrage-web/executer.mjs "$sortie" "${RUNS:-7}"
