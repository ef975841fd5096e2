#!/usr/bin/env bash
# Record form benchmark in headless Chromium: builds the page, runs it, prints the figures.
# Asserts nothing.   bash bench/formulaire/run.sh [rendus=30] [frappes=200]
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
TALMEK_BANC=formulaire node_modules/.bin/vite build --config bench/vite.config.ts --logLevel warn
node bench/formulaire/executer.mjs build/bench-formulaire "${1:-30}" "${2:-200}"
