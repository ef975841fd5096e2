#!/usr/bin/env bash
# Installs a built .deb in a fresh Debian 12 (a minimal debootstrap, in a chroot) with apt, which
# brings exactly the package's dependencies, then starts the application there under Xvfb and
# waits for the page's own report (the TALMEK_ESSAI_RAPPORT hook): the window opened, the
# embedded content ran, the host bridge answered and a file was saved.
#
#   bash scripts/paquet/essai-debian12.sh artefacts/paquet/talmek-flotix_<version>_<arch>.deb
#
# The minimal system is made once and kept as a tarball (build-paquet/debian12-minbase.tar); each
# trial unpacks a fresh copy of it.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(realpath "${1:?paquet .deb attendu}")
travail=$PWD/build-paquet
base=$travail/debian12-minbase.tar
systeme=$travail/debian12

if [ ! -f "$base" ]; then
  echo "== Système Debian 12 minimal (debootstrap, une fois)"
  rm -rf "$travail/debootstrap"
  debootstrap --variant=minbase bookworm "$travail/debootstrap" http://deb.debian.org/debian >/dev/null
  tar -C "$travail/debootstrap" -cf "$base.tmp" .
  mv "$base.tmp" "$base"
  rm -rf "$travail/debootstrap"
fi

montages=()
# The processes this trial started inside the fresh system (their root is its folder).
processus_du_systeme() {
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$systeme" ] && echo "${p#/proc/}"
  done
  return 0  # (the clean-up runs under set -e: a last non-matching process must not end it early)
}
arreter_systeme() {
  local restants
  restants=$(processus_du_systeme)
  [ -n "$restants" ] && kill -TERM $restants 2>/dev/null
  sleep 1
  restants=$(processus_du_systeme)
  [ -n "$restants" ] && kill -KILL $restants 2>/dev/null
  return 0
}
demonter() {
  arreter_systeme
  for ((i = ${#montages[@]} - 1; i >= 0; i--)); do umount -l "${montages[$i]}" 2>/dev/null || true; done
}
trap demonter EXIT
monter() {  # type-or-bind source target (a folder, or an existing file for a bound file)
  [ -e "$3" ] || mkdir -p "$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$3"; else mount -t "$1" "$2" "$3"; fi
  montages+=("$3")
}

echo "== Installation dans un Debian 12 neuf"
rm -rf "$systeme"; mkdir -p "$systeme"
tar -C "$systeme" -xf "$base"
monter proc proc "$systeme/proc"
monter sysfs sys "$systeme/sys"
# A /dev of its own (never the host's, whose pts and shm must not be touched): the usual device
# files bound one by one, its own pseudo-terminals and shared memory.
monter tmpfs dev "$systeme/dev"
for f in null zero full random urandom tty; do
  touch "$systeme/dev/$f"
  monter bind "/dev/$f" "$systeme/dev/$f"
done
mkdir -p "$systeme/dev/pts" "$systeme/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$systeme/dev/pts" && montages+=("$systeme/dev/pts")
ln -sf pts/ptmx "$systeme/dev/ptmx"
monter tmpfs shm "$systeme/dev/shm"
cp /etc/resolv.conf "$systeme/etc/resolv.conf"
cp "$deb" "$systeme/tmp/"
paquet=/tmp/$(basename "$deb")
chroot "$systeme" apt-get update -qq
# The package with its dependencies only; Xvfb to show its window without a screen.
DEBIAN_FRONTEND=noninteractive chroot "$systeme" apt-get install -y -qq --no-install-recommends "$paquet" >/dev/null
DEBIAN_FRONTEND=noninteractive chroot "$systeme" apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
chroot "$systeme" dpkg -s talmek-flotix | sed -n 's/^\(Version\|Depends\): /  \1 : /p'
test -f "$systeme/usr/share/applications/com.talmek.flotix.desktop"

echo "== Démarrage sous Xvfb"
rapport=/root/rapport.json
chroot "$systeme" env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin TALMEK_ESSAI_RAPPORT=$rapport \
  sh -c "timeout 180 xvfb-run -a talmek-flotix >/tmp/sortie.txt 2>&1" &
lanceur=$!
for _ in $(seq 180); do
  if [ -s "$systeme$rapport" ] && grep -q '"texteRacine"' "$systeme$rapport"; then break; fi
  kill -0 "$lanceur" 2>/dev/null || break
  sleep 1
done
arreter_systeme
wait "$lanceur" 2>/dev/null || true
if ! grep -q '"texteRacine"' "$systeme$rapport" 2>/dev/null; then
  echo "Échec : aucun rapport de la page (sortie de l'application ci-dessous)"
  cat "$systeme/tmp/sortie.txt" 2>/dev/null || true
  exit 1
fi
node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const ok = r.echo === "aller-retour é ✓" && typeof r.texteRacine === "string" && r.texteRacine.length > 0
    && String(r.fichier).endsWith("/Documents/TALMEK Flotix/essai coquille _.txt");
  console.log(`  page : « ${r.texteRacine.slice(0, 60)} »`);
  console.log(`  pont : ${r.echo} ; fichier : ${r.fichier}`);
  if (!ok) { console.log("Échec : rapport inattendu"); process.exit(1); }
' "$systeme$rapport"
echo "Paquet installé et démarré dans un Debian 12 neuf : correct"
