#!/usr/bin/env bash
# Backup and package benchmark in headless Chromium: builds the page, runs it, prints the figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
TALMEK_BANC=sauvegarde node_modules/.bin/vite build --config bench/vite.config.ts --logLevel warn
node bench/sauvegarde/executer.mjs build/bench-sauvegarde
