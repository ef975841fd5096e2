#!/usr/bin/env bash
# Builds the request fuzz target (reader, door, API routes) with clang (libFuzzer, ASan, UBSan)
# and runs it.
#   bash host/lan/fuzz/lancer-fuzz.sh [--secondes 600] [--sortie build/fuzz-lan] [--compilateur clang++]
# New inputs are kept in <sortie>/corpus; a crash leaves its input in <sortie>.
set -euo pipefail
ici="$(cd "$(dirname "$0")" && pwd)"
compilateur=clang++
sortie="$ici/../../../build/fuzz-lan"
secondes=60
while [ $# -gt 0 ]; do
  case "$1" in
    --compilateur) compilateur="$2"; shift 2 ;;
    --sortie) sortie="$2"; shift 2 ;;
    --secondes) secondes="$2"; shift 2 ;;
    *) echo "Option inconnue : $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$sortie/corpus"
binaire="$sortie/fuzz_requete"
sources=("$ici/fuzz_requete.cpp")
for f in http lecture_json etat sessions instantane mutations compression api jeton limiteur; do
  sources+=("$ici/../$f.cpp")
done
sources+=("$ici/../../plateforme/crypto_commun.cpp" "$ici/../../plateforme/crypto_openssl.cpp")
# Each source is compiled again when it, or any header of the server, is newer than its object
# (two at a time); then the link.
drapeaux=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I"$ici/../..")
mkdir -p "$sortie/objets"
objets=()
en_cours=()
for f in "${sources[@]}"; do
  o="$sortie/objets/$(basename "$f" .cpp).o"
  objets+=("$o")
  a_compiler=0
  [ -f "$o" ] || a_compiler=1
  for d in "$f" "$ici"/../*.h "$ici"/../../*.h "$ici"/../../plateforme/*.h; do
    [ "$d" -nt "$o" ] && a_compiler=1
  done
  [ "$a_compiler" = 1 ] || continue
  "$compilateur" "${drapeaux[@]}" -c "$f" -o "$o" &
  en_cours+=($!)
  if [ ${#en_cours[@]} -ge 2 ]; then wait "${en_cours[0]}"; en_cours=("${en_cours[@]:1}"); fi
done
for p in "${en_cours[@]}"; do wait "$p"; done
a_lier=0
[ -x "$binaire" ] || a_lier=1
for o in "${objets[@]}"; do
  [ "$o" -nt "$binaire" ] && a_lier=1
done
if [ "$a_lier" = 1 ]; then
  "$compilateur" -fsanitize=fuzzer,address,undefined "${objets[@]}" -lcrypto -lz -o "$binaire"
fi
cd "$sortie"
exec "$binaire" -max_total_time="$secondes" -max_len=80000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$sortie/corpus" "$ici/corpus"
