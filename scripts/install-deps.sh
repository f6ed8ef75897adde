#!/bin/bash
# Installs the Debian 12 packages that building, running and testing need.
# Runs apt-get as root, or through sudo; does nothing when all are present.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
    libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
    libgtest-dev libgmock-dev libbenchmark-dev
    binutils-mingw-w64-x86-64 libfreetype-dev libpng-dev fonts-dejavu-core
    xvfb xauth x11-utils x11-xkb-utils xdotool xclip imagemagick tesseract-ocr tesseract-ocr-eng
    python3 python3-numpy sox alsa-utils gdb
    qt6-base-dev desktop-file-utils xdg-utils libglib2.0-bin
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
