#!/usr/bin/env bash
# Store benchmark in headless Chromium: builds the page, runs it, prints the figures.
#   bash bench/store/run.sh [versements lus=10000] [entrées du journal=100000]
# The figures of record: run.sh 10000 100000 and run.sh 150000 300000.
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
TALMEK_BANC=store node_modules/.bin/vite build --config bench/vite.config.ts --logLevel warn
node bench/store/executer.mjs build/bench-store "${1:-10000}" "${2:-100000}"
