#!/bin/bash
# Lays out an installed game in folder $1 for a whole-program test: the game
# installed by the installer from the build's medium (beside the data file
# TETHERIX_E2E_DATA names) with its registry values in TETHERIX_REGISTRY and
# its menu entries in a home of its own inside $1, and a settings file that
# asks for the windowed display (full screen would move the window to the
# screen's corner).
set -e
build=$(dirname "$(dirname "$TETHERIX_E2E_DATA")")
XDG_DATA_HOME="$1/.home/data" XDG_CONFIG_HOME="$1/.home/config" \
    bash "$(dirname "$0")/../../scripts/make-play-folder.sh" "$build" "$1" >/dev/null
# One short setting, "Resolution" = 0, then the end of the root group.
python3 -c 'import struct, sys; open(sys.argv[1], "wb").write(struct.pack("<HH", 3, 10) + b"Resolution" + struct.pack("<hH", 0, 0))' "$1/Tetherix.cfg"
