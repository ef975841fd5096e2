#!/usr/bin/env bash
# Builds the LAN server's suites under AddressSanitizer and UndefinedBehaviorSanitizer in
# build/sanitiseurs/ and runs them (one ctest test, lan_sanitiseurs).
#   bash host/lan/tests/sanitiseurs.sh
set -euo pipefail
cd "$(dirname "$0")/../../.."
[ -f dist/index.html ] || npx vite build --logLevel warn
cmake -S . -B build/sanitiseurs -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALMEK_TESTS=ON -DTALMEK_LAN_SANITISEURS=ON >/dev/null
cmake --build build/sanitiseurs -j2 --target talmek_lan_tests_san
ctest --test-dir build/sanitiseurs -R '^lan_sanitiseurs$' --output-on-failure
