#!/usr/bin/env bash
# Builds the web layer (Vite) and then the host (CMake), incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."
type_build="${TALMEK_BUILD_TYPE:-Release}"
npx vite build --logLevel warn
cmake -S . -B build -DCMAKE_BUILD_TYPE="$type_build" "$@" >/dev/null
cmake --build build -j"$(nproc)"
