#!/usr/bin/env bash
# Builds the request-reader fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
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
sources=("$ici/fuzz_requete.cpp" "$ici/../http.cpp")
a_construire=0
[ -x "$binaire" ] || a_construire=1
for f in "${sources[@]}" "$ici/../http.h"; do
  [ "$f" -nt "$binaire" ] && a_construire=1
done
if [ "$a_construire" = 1 ]; then
  "$compilateur" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ici/../.." "${sources[@]}" -o "$binaire"
fi
cd "$sortie"
exec "$binaire" -max_total_time="$secondes" -max_len=80000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$sortie/corpus" "$ici/corpus"
