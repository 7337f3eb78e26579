#!/usr/bin/env bash
# Installs what the suite needs to build, run and test, from Debian 12 packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libxcb1-dev libxcb-xtest0-dev libatspi2.0-dev
  libsqlcipher-dev libzip-dev libcurl4-openssl-dev libssl-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei xvfb xauth
  imagemagick
  qt6-webengine-dev
  libp11-kit-dev p11-kit-modules softhsm2 opensc
  zip unzip
  zlib1g-dev libdeflate-dev
  mdbtools-dev
  python3 python3-pyatspi python3-clang at-spi2-core dbus-daemon dbus-bin xdotool xclip x11-utils openbox
  pcmanfm libatk-adaptor libgail-common
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
