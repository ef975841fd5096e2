#!/usr/bin/env bash
# Store benchmark: builds the page, runs it in headless Chromium, prints the figures.
#   bash bench/store/run.sh [versements lus=10000] [entrées du journal=100000]
#   MOTEUR=webkit bash bench/store/run.sh ...   the same page in WebKitGTK 4.1 (the desktop window's
#                                               engine), under xvfb-run
# The figures of record: run.sh 10000 100000 and run.sh 150000 300000.
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
TALMEK_BANC=store node_modules/.bin/vite build --config bench/vite.config.ts --logLevel warn
if [ "${MOTEUR:-chromium}" = webkit ]; then
  exec xvfb-run -a /usr/bin/python3 bench/store/webkit.py build/bench-store "${1:-10000}" "${2:-100000}"
fi
node bench/store/executer.mjs build/bench-store "${1:-10000}" "${2:-100000}"
