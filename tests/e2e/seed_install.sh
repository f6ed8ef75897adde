#!/bin/bash
# Lays out an installed game in folder $1 for a whole-program test: the data
# file named by TETHERIX_E2E_DATA and a registry file (TETHERIX_REGISTRY)
# with the values the installer writes.
set -e
cp "$TETHERIX_E2E_DATA" "$1/Tetherix.gdt"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"InstallPath"="%s"\n"CDPath"="."\n"Version"="1.0"\n' "$1" >"$TETHERIX_REGISTRY"
