#!/usr/bin/env bash
# Windows cross-build with MinGW-w64 of the host core, the LAN team server, the headless host and
# their GoogleTest suites, and their run under Wine.
#
#   bash scripts/windows.sh                   build into build-windows/
#   bash scripts/windows.sh --tests DOSSIER   build, then run the suites and the LAN checks under
#                                             Wine (ctest); results in DOSSIER: ctest-windows.xml
#                                             (JUnit) and windows-inventaire.count
#
# Needs the packages g++-mingw-w64-x86-64-posix, wine, wine64, googletest, nlohmann-json3-dev and
# dpkg-dev (scripts/setup.sh --test installs them). The Brotli decoder and zlib are compiled from
# Debian's brotli and zlib source packages, fetched once with apt-get source into build-windows/sources/.
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD
sortie=$racine/build-windows
resultats=""
if [ "${1:-}" = "--tests" ]; then resultats=$(realpath "${2:?dossier des résultats attendu}"); fi

for outil in x86_64-w64-mingw32-g++-posix wine; do
  command -v "$outil" >/dev/null || { echo "Outil absent : $outil (bash scripts/setup.sh --test)" >&2; exit 1; }
done

# ---- Brotli and zlib sources (Debian source packages) --------------------------------------------
sources=$sortie/sources
# source_debian PAQUET FICHIER: unpacks Debian's source package PAQUET into sources/PAQUET unless
# FICHIER is already there.
source_debian() {
  local paquet=$1 temoin=$2
  [ -f "$sources/$paquet/$temoin" ] && return 0
  echo "== Sources de $paquet (paquet source Debian)"
  rm -rf "$sources/$paquet" "$sources/apt" "$sources/paquet"
  mkdir -p "$sources/apt/lists/partial" "$sources/apt/cache/archives/partial" "$sources/paquet"
  # A private source list and index: the machine's apt configuration and locks are left alone.
  . /etc/os-release
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian %s main\n' \
    "${VERSION_CODENAME:-bookworm}" > "$sources/apt/sources.list"
  local apt_prive=(-o "Dir::Etc::SourceList=$sources/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$sources/apt/lists" -o "Dir::Cache=$sources/apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root -qq)
  apt-get "${apt_prive[@]}" update >/dev/null
  (cd "$sources/paquet" && apt-get "${apt_prive[@]}" source "$paquet" >/dev/null)
  mv "$sources"/paquet/"$paquet"-*/ "$sources/$paquet"
  rm -rf "$sources/apt" "$sources/paquet"
}
source_debian brotli c/include/brotli/decode.h
source_debian zlib zlib.h

# ---- Build ---------------------------------------------------------------------------------------
[ -f dist/index.html ] || npx vite build --logLevel warn
cmake -S . -B "$sortie" -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTALMEK_TESTS=ON -DTALMEK_BROTLI_SOURCES="$sources/brotli" \
  -DTALMEK_ZLIB_SOURCES="$sources/zlib" >/dev/null
cmake --build "$sortie" -j"$(nproc)"
[ -n "$resultats" ] || exit 0

# ---- Tests under Wine ----------------------------------------------------------------------------
# One Wine prefix for this build, initialised before the tests (a first start inside ctest would
# hang on the pipes it inherits); wineserver kept running for the whole run and stopped at the end.
export WINEPREFIX=$sortie/wine WINEARCH=win64 WINEDEBUG=-all
# No Gecko or Mono installer prompts, no crash dialog.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
arreter_wine() { wineserver -k 2>/dev/null || true; }
trap arreter_wine EXIT
echo "== Préfixe Wine"
mkdir -p "$WINEPREFIX"  # wineserver refuses a prefix folder that does not exist yet
wineserver -k 2>/dev/null || true  # a server left by an interrupted run of this build would refuse -p
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1  # the first console program also starts Wine's console host

# What the suites hold, asked of each one directly: a suite that cannot even list its tests (it
# crashes before its main, say) would otherwise lose its tests from ctest's list instead of
# failing them.
attendus=1  # the black-box LAN checks
inventaire_ko=0
for suite in "$sortie"/host/talmek_noyau_tests.exe "$sortie"/host/talmek_coquille_navigateur_tests.exe \
  "$sortie"/host/talmek_coquille_demarrage_tests.exe "$sortie"/host/lan/talmek_lan_tests.exe; do
  if liste=$("$racine/cmake/wine-executer.sh" "$suite" --gtest_list_tests); then
    attendus=$(( attendus + $(printf '%s\n' "$liste" | grep -c '^  ') ))
  else
    echo "Suite incapable de lister ses tests : $suite"
    inventaire_ko=$(( inventaire_ko + 1 ))
  fi
done

echo "== Tests Windows sous Wine (ctest)"
ctest --test-dir "$sortie" --output-on-failure --output-junit "$resultats/ctest-windows.xml" -j"$(nproc)" || true
executes=$(tr '\n\t' '  ' < "$resultats/ctest-windows.xml" 2>/dev/null | grep -o '<testsuite [^>]*' | grep -o ' tests="[0-9]*"' | head -1 | grep -o '[0-9]*' || echo 0)
if [ "${executes:-0}" -lt "$attendus" ]; then
  echo "Tests Windows manquants : $executes exécutés pour $attendus attendus"
  inventaire_ko=$(( inventaire_ko + attendus - ${executes:-0} ))
fi
printf '{"passed":0,"failed":%d}\n' "$inventaire_ko" > "$resultats/windows-inventaire.count"
