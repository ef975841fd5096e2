#!/usr/bin/env bash
# LAN team server benchmark: the real server in the headless host, on loopback.
#   1. wrk against GET /api/wifi/info, and against nginx serving a small static file, both
#      without keep-alive, in the same run: requests per second and the ratio;
#   2. 10 collaborators polling a 10,000-record snapshot every 4 s (If-None-Match, gzip) while
#      others post mutations and the main device pulls every 2 s, acknowledges what it took and
#      republishes the tables that changed: rps, p50/p99 of changed (200) and unchanged (304) polls, bytes, RSS; then 20 s
#      without changes (304 only), the bytes of one poll plain and compressed, a republication
#      after a one-record change (partial and whole);
#   3. 150,000 payments: snapshot on the wire, a collaborator's first load, the server's memory.
# Prints figures only. Installs wrk and nginx (Debian packages) when they are missing.
#   bash bench/lan/run.sh [seconds of the polling phase, default 60] [payments of section 3, default 150000]
set -euo pipefail
cd "$(dirname "$0")/../.."

manquants=()
command -v wrk >/dev/null || manquants+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || manquants+=(nginx)
if [ ${#manquants[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

# TALMEK_SANSFENETRE names an already built headless host; otherwise it is built in build/.
sansfenetre="${TALMEK_SANSFENETRE:-}"
if [ -z "$sansfenetre" ]; then
  [ -f dist/index.html ] || npx vite build --logLevel warn
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  echo "Configuration de build/ : $(grep -E '^CMAKE_BUILD_TYPE' build/CMakeCache.txt | cut -d= -f2)"
  cmake --build build -j2 --target talmek-sansfenetre >/dev/null
  sansfenetre=build/host/lan/talmek-sansfenetre
fi

travail="$(mktemp -d)"
pids=()
nettoyer() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$travail/nginx/nginx.pid" ] && kill "$(cat "$travail/nginx/nginx.pid")" 2>/dev/null || true
  rm -rf "$travail"
}
trap nettoyer EXIT

# nginx: one small file, keep-alive off, default workers (one per core).
mkdir -p "$travail/nginx/www" "$travail/nginx/tmp"
printf '{"mode_principal":true,"app_nom":"TALMEK Flotix","app_version":"2.1.0","structure_nom":"Banc","revision":1}' \
  > "$travail/nginx/www/info.json"
port_nginx=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
cat > "$travail/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $travail/nginx/nginx.pid;
error_log $travail/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $travail/nginx/tmp;
  proxy_temp_path $travail/nginx/tmp;
  fastcgi_temp_path $travail/nginx/tmp;
  uwsgi_temp_path $travail/nginx/tmp;
  scgi_temp_path $travail/nginx/tmp;
  server {
    listen 127.0.0.1:$port_nginx;
    root $travail/nginx/www;
  }
}
CONF
"$NGINX" -p "$travail/nginx" -c "$travail/nginx/nginx.conf" -g 'daemon on;' 2>/dev/null

# The headless host, with its own data folder.
"$sansfenetre" --dossier-donnees "$travail/donnees" --fichier-pont "$travail/pont.json" \
  > /dev/null &
hote_pid=$!
pids+=("$hote_pid")
for _ in $(seq 100); do [ -f "$travail/pont.json" ] && break; sleep 0.1; done

node bench/lan/charge.mjs --pont "$travail/pont.json" --pid "$hote_pid" --wrk "$(command -v wrk)" \
  --nginx "http://127.0.0.1:$port_nginx/info.json" --secondes "${1:-60}" --versements "${2:-150000}"
