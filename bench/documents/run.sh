#!/usr/bin/env bash
# Documents benchmark in headless Chromium: first PDF (worker, writer and fonts loaded), then
# statements of 100 and 1,000 rows, and the longest main-thread task. Prints figures, asserts nothing.
#   bash bench/documents/run.sh [repetitions=3]
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
node_modules/.bin/vite build --config vite.harnais.config.ts --logLevel warn
node bench/documents/executer.mjs build/harnais "${1:-3}"
