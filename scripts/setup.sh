#!/usr/bin/env bash
# Installs what the build (and, with --test, the test suites) needs on Debian 12.
# Re-runnable: installs only missing packages and reruns npm ci only when the lockfile changed.
set -euo pipefail
cd "$(dirname "$0")/.."

paquets=(build-essential cmake pkg-config libwebkit2gtk-4.1-dev libgl1-mesa-dri
  libbrotli-dev nlohmann-json3-dev libssl-dev fonts-dejavu-core nodejs npm)
if [ "${1:-}" = "--test" ]; then
  paquets+=(libgtest-dev googletest xvfb xauth x11-utils imagemagick chromium fonts-liberation poppler-utils qpdf zbar-tools clang libclang-rt-14-dev python3-cryptography)
  # The Windows cross-build and its tests under Wine (scripts/windows.sh), its installer (scripts/installeur.sh).
  paquets+=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev nsis)
fi

manquants=()
for p in "${paquets[@]}"; do
  # node/npm may come from outside Debian on some machines: accept them when on PATH.
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  echo "Installation des paquets : ${manquants[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi

marque=node_modules/.talmek-lock
if [ ! -f "$marque" ] || ! cmp -s package-lock.json "$marque"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$marque"
fi
