#!/usr/bin/env bash
# Debian package of TALMEK Flotix for the people who run Linux.
#
#   bash scripts/package.sh               build artefacts/paquet/talmek-flotix_<version>_<arch>.deb,
#                                         check it with lintian, then install it in a fresh Debian 12
#                                         (debootstrap, in a chroot) and start it there under Xvfb
#   bash scripts/package.sh --sans-essai  build and check only
#
# The package holds the executable (web content and icons are inside it), a desktop entry, the
# icons at the usual sizes, a manual page, the copyright and change log; its dependencies are the
# shared libraries the executable links (dpkg-shlibdeps), Mesa's drivers (WebKitGTK aborts without
# them) and xdg-utils (documents and links are opened with xdg-open).
set -euo pipefail
cd "$(dirname "$0")/.."
racine_depot=$PWD
essai=1
[ "${1:-}" = "--sans-essai" ] && essai=0

bash scripts/setup.sh
outils=(lintian dpkg-dev imagemagick)
[ $essai = 1 ] && outils+=(debootstrap)
manquants=()
for p in "${outils[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p"); done
if [ ${#manquants[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi

nom=talmek-flotix
version=$(sed -n 's/^project(talmek_flotix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
travail=$racine_depot/build-paquet
mkdir -p artefacts/paquet
deb=$racine_depot/artefacts/paquet/${nom}_${version}_${arch}.deb

# ---- Executable, built with Debian's hardening flags ---------------------------------------------
echo "== Construction (Release, options de durcissement de Debian)"
npx vite build --logLevel warn
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$travail/construction" -DCMAKE_BUILD_TYPE=Release -DTALMEK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$travail/construction" --target talmek-flotix -j"$(nproc)"

# ---- Package tree --------------------------------------------------------------------------------
echo "== Arborescence du paquet"
arbre=$travail/arbre
rm -rf "$arbre"
install -d -m755 "$arbre/DEBIAN" "$arbre/usr/bin" "$arbre/usr/share/applications" \
  "$arbre/usr/share/doc/$nom" "$arbre/usr/share/man/man1"
install -m755 "$travail/construction/host/$nom" "$arbre/usr/bin/$nom"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$arbre/usr/bin/$nom"
install -m644 scripts/paquet/com.talmek.flotix.desktop "$arbre/usr/share/applications/"
gzip -9n < scripts/paquet/$nom.1 > "$arbre/usr/share/man/man1/$nom.1.gz"
chmod 644 "$arbre/usr/share/man/man1/$nom.1.gz"

# Icons: the committed images at their own sizes; 64 px drawn from the 512 px one.
icone() {  # size source
  install -d -m755 "$arbre/usr/share/icons/hicolor/$1x$1/apps"
  install -m644 "$2" "$arbre/usr/share/icons/hicolor/$1x$1/apps/$nom.png"
}
icone 16 assets/public/favicon-16x16.png
icone 32 assets/public/favicon-32x32.png
icone 48 assets/public/favicon-48x48.png
icone 128 assets/icons/128x128.png
icone 256 assets/public/icon-256.png
icone 512 assets/public/icon-512.png
install -d -m755 "$arbre/usr/share/icons/hicolor/64x64/apps"
/usr/bin/convert assets/public/icon-512.png -resize 64x64 -strip "$arbre/usr/share/icons/hicolor/64x64/apps/$nom.png"
chmod 644 "$arbre/usr/share/icons/hicolor/64x64/apps/$nom.png"
install -d -m755 "$arbre/usr/share/icons/hicolor/scalable/apps"
install -m644 assets/public/favicon.svg "$arbre/usr/share/icons/hicolor/scalable/apps/$nom.svg"

# Copyright: the application, then what its executable embeds (web libraries, fonts, icons).
node scripts/paquet/copyright.mjs > "$arbre/usr/share/doc/$nom/copyright"
chmod 644 "$arbre/usr/share/doc/$nom/copyright"
{
  printf '%s (%s) bookworm; urgency=medium\n\n' "$nom" "$version"
  printf '  * Version %s de TALMEK Flotix.\n\n' "$version"
  printf ' -- TALMEK <contact@talmek.com>  %s\n' "$(date -R -u -d "@$(git log -1 --format=%ct 2>/dev/null || date +%s)")"
} | gzip -9n > "$arbre/usr/share/doc/$nom/changelog.gz"
chmod 644 "$arbre/usr/share/doc/$nom/changelog.gz"

# Dependencies of the executable's shared libraries.
mkdir -p "$travail/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$nom" "$nom" > "$travail/shlibs/debian/control"
depends=$(cd "$travail/shlibs" && dpkg-shlibdeps -O --warnings=0 "$arbre/usr/bin/$nom" | sed -n 's/^shlibs:Depends=//p')
taille=$(du -sk --exclude=DEBIAN "$arbre" | cut -f1)
cat > "$arbre/DEBIAN/control" <<CONTROLE
Package: $nom
Version: $version
Architecture: $arch
Maintainer: TALMEK <contact@talmek.com>
Installed-Size: $taille
Depends: $depends, libgl1-mesa-dri, xdg-utils
Recommends: fonts-dejavu-core
Section: misc
Priority: optional
Homepage: https://www.talmek.com/
Description: offline fleet management for small urban transport operators
 TALMEK Flotix is an offline desktop application (French interface) with which
 small urban transport operators (motorcycle taxis, taxis, buses) in the CFA
 franc zone and DR Congo run their fleet, drivers, contracts, driver payments
 and arrears, maintenance and accidents.
 .
 It produces A4 documents as PDF files, keeps a tamper-evident audit journal,
 writes encrypted backups, and lets collaborators work from their phones over
 the local Wi-Fi. All data stays on the computer.
CONTROLE
chmod 644 "$arbre/DEBIAN/control"
find "$arbre" -type d -exec chmod 755 {} +

dpkg-deb --root-owner-group -Zxz --build "$arbre" "$deb" >/dev/null
echo "Paquet : $deb"

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"
echo "lintian : aucune erreur ni aucun avertissement"

[ $essai = 1 ] || exit 0
bash scripts/paquet/essai-debian12.sh "$deb"
