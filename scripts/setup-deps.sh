#!/usr/bin/env bash
# Installs the Debian packages the build and the test oracles need.
# Idempotent: quiet and quick when everything is there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  zlib1g-dev libjpeg62-turbo-dev liblua5.4-dev libx11-dev
  libogg-dev libvorbis-dev libmp3lame-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  # benchmark anchors only (never linked into the Xtras)
  libtiff-dev
  # test oracles
  imagemagick netpbm python3-pil python3-numpy pngcheck libtiff-tools
  sox vorbis-tools lame mpg123 ffmpeg xvfb x11-apps libjpeg-turbo-progs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
