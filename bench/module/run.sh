#!/usr/bin/env bash
# Module screen benchmark in headless Chromium: builds the page, runs it, prints the figures.
# Asserts nothing.   bash bench/module/run.sh [fiches=10000] [ouvertures=20] [frappes=100]
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
TALMEK_BANC=module node_modules/.bin/vite build --config bench/vite.config.ts --logLevel warn
node bench/module/executer.mjs build/bench-module "${1:-10000}" "${2:-20}" "${3:-100}"
