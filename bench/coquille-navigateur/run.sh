#!/usr/bin/env bash
# Browser-shell benchmark: start to first paint and memory of the browser shell (Debian's
# Chromium in app mode) beside the WebKitGTK shell and a bare Chromium app window, in one run.
# Prints figures; asserts nothing.
#   bash bench/coquille-navigateur/run.sh [executions=5]      (CHROMIUM=/path to choose the browser)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f dist/index.html ] || npx vite build --logLevel warn
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
echo "Configuration de build/ : $(grep -E '^CMAKE_BUILD_TYPE' build/CMakeCache.txt | cut -d= -f2)"
cmake --build build -j2 --target talmek-flotix >/dev/null
chromium=${CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || { echo "Chromium absent (apt-get install chromium)" >&2; exit 1; }
lancer=(node bench/coquille-navigateur/mesurer.mjs build/host/talmek-flotix "$chromium" "${1:-5}")
if [ -n "${DISPLAY:-}" ]; then
  "${lancer[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1200x24" "${lancer[@]}"
fi
