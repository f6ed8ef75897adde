#!/bin/bash
# Installs the game from the build's installation medium into a folder to
# play from, through the installer itself (TETHERIX_SETUP_INSTALL): the
# installed files, the registry values and the menu entries, as an install
# from the installer's dialog writes them. The only writer of install values.
#   make-play-folder.sh BUILD_DIR PLAY_DIR
# The registry values go to the file TETHERIX_REGISTRY names, else to the
# default under $XDG_CONFIG_HOME; the menu entries under $XDG_DATA_HOME.
set -euo pipefail
build=$1
play=$2
mkdir -p "$play"
play=$(cd "$play" && pwd)
TETHERIX_SETUP_INSTALL="$play" "$build/medium/Setup" >/dev/null
registry=${TETHERIX_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/tetherix/registry.reg}
echo "Play folder: $play (registry values in $registry)"
