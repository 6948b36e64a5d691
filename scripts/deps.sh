#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Plakora needs.
# Idempotent: only packages that dpkg reports missing are installed, and the package lists
# are refreshed once, only when something must be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6sql6-sqlite libsqlite3-dev libgl-dev
  # the desktop portal's colour pick under Wayland (Qt D-Bus); its tests run a bus of their own
  libqt6dbus6 dbus-daemon
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libpugixml-dev
  # contact files: XLSX written by libxlsxwriter, XLSX and ODS read from their zip
  libxlsxwriter-dev libzip-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core
  fonts-liberation fonts-wine
  liblcms2-dev libgs-common colord-data icc-profiles-free
  poppler-utils
  # Qt's own texts (file dialogs, standard buttons) in the shipped languages
  qt6-translations-l10n
  # tificc: the CMYK export's pixels are checked against Little CMS's own converter.
  liblcms2-utils
)
if [ "${PLAKORA_WITH_FUZZ:-0}" = "1" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
if [ "${PLAKORA_WITH_BENCH:-0}" = "1" ]; then
  # Peers of the benchmarks: ImageMagick (effects), libvips (blurs; its vips program the
  # resize), libjpeg-turbo's own API, glabels (printing a card sheet), the sqlite3 shell
  # (importing contacts); tificc (proofing, the CMYK export) is installed above.
  PACKAGES+=(imagemagick libvips-dev libvips-tools libturbojpeg0-dev glabels sqlite3)
fi
if [ "${PLAKORA_WITH_X:-0}" = "1" ]; then
  PACKAGES+=(xvfb xauth)
fi
if [ "${PLAKORA_WITH_CUPS:-0}" = "1" ]; then
  # A CUPS server and a queue that prints to PDF files, for the test through a real queue
  # (scripts/cups-server.sh runs a server of the test run's own).
  PACKAGES+=(cups printer-driver-cups-pdf)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
