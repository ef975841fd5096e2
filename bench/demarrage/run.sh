#!/usr/bin/env bash
# Start-up benchmark: builds the host and the bare reference window, then prints the start-up
# times, memory and executable size. Asserts nothing.
#   bash bench/demarrage/run.sh [executions=10]
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f dist/index.html ] || npx vite build --logLevel warn
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
echo "Configuration de build/ : $(grep -E '^CMAKE_BUILD_TYPE' build/CMakeCache.txt | cut -d= -f2)"
cmake --build build -j2 --target talmek-flotix banc_fenetre_nue >/dev/null
lancer=(node bench/demarrage/mesurer.mjs build/host/talmek-flotix build/bench/demarrage/banc_fenetre_nue "${1:-10}")
if [ -n "${DISPLAY:-}" ]; then
  "${lancer[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1200x24" "${lancer[@]}"
fi
