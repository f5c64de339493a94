#!/usr/bin/env bash
# Installs the Debian packages that building and testing libKorvane needs
# (libassimp-dev for korvane-figure's mesh files, xvfb for drawing without a
# display, librsvg2-bin for the tests that rasterise SVG figures).
# As root it runs apt-get; otherwise it lists what is missing and fails.
set -euo pipefail

KORVANE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qtbase5-dev libqt5opengl5-dev
  qt6-base-dev libqt6opengl6-dev qt6-qpa-plugins  # the last: Qt 6's xcb platform
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libpolyclipping-dev
  libassimp-dev
  xvfb xauth
  ghostscript fig2dev
  zlib1g-dev qpdf poppler-utils libxml2-utils librsvg2-bin chromium
)

missing=()
for p in "${KORVANE_PACKAGES[@]}" "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
