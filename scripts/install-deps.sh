#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick no-op when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev
  libxml2-dev libgsl-dev libsqlite3-dev sqlite3 libpq-dev postgresql
  libgsf-1-dev libusb-1.0-0-dev libicu-dev
  libchm-dev
  libsodium-dev python3-olefile
  binutils-mingw-w64-x86-64
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-liberation2 fonts-dejavu fonts-dejavu-extra
  locales
  emf2svg libwmf-bin gsfonts poppler-utils   # libwmf draws text with the URW fonts
  xvfb imagemagick xdotool openbox x11-utils   # checking windows on a real X server, managed
)

missing=()
for p in "${packages[@]}"; do
  # a package name may be virtual or absent; dpkg-query tells what is really installed
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests of localised number formats need a German and an English UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/; s/^# *(en_US\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
