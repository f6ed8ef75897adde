#!/bin/bash
# Lays out an installed game in folder $1 for a whole-program test: the data
# file named by TETHERIX_E2E_DATA, a registry file (TETHERIX_REGISTRY) with
# the values the installer writes, and a settings file that asks for the
# windowed display (full screen would move the window to the screen's corner).
set -e
cp "$TETHERIX_E2E_DATA" "$1/Tetherix.gdt"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"InstallPath"="%s"\n"CDPath"="."\n"Version"="1.0"\n' "$1" >"$TETHERIX_REGISTRY"
# One short setting, "Resolution" = 0, then the end of the root group.
python3 -c 'import struct, sys; open(sys.argv[1], "wb").write(struct.pack("<HH", 3, 10) + b"Resolution" + struct.pack("<hH", 0, 0))' "$1/Tetherix.cfg"
