#!/usr/bin/env bash
# Money rules benchmark in headless Chromium: dashboard figures, balances and alerts, and the
# profitability table over 150,000 payments and 5,000 interventions. Prints figures, asserts nothing.
#   bash bench/pilotage/run.sh [versements=150000] [interventions=5000] [mesures=15]
# TALMEK_BANC_LECTURE=1 adds the time to read the five tables back from IndexedDB (slow to prepare).
set -euo pipefail
cd "$(dirname "$0")/../.."
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
TALMEK_BANC=pilotage node_modules/.bin/vite build --config bench/vite.config.ts --logLevel warn
node bench/pilotage/executer.mjs build/bench-pilotage "${1:-150000}" "${2:-5000}" "${3:-15}"
