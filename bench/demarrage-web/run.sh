#!/usr/bin/env bash
# Cold start to interactive dashboard in headless Chromium: builds the application, seeds a
# profile, starts the browser afresh for each run and prints the medians.
#   bash bench/demarrage-web/run.sh [payments=2000] [records of each other module=2000]   (RUNS=7)
# The figures of record: run.sh 10000 5000 and run.sh 150000 5000.
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
sortie=build/bench-demarrage
node_modules/.bin/vite build --outDir "../$sortie" --emptyOutDir --logLevel warn
node bench/demarrage-web/executer.mjs "$sortie" "${RUNS:-7}" "${1:-2000}" "${2:-2000}"
