#!/bin/bash
# Lays out a folder to play from, the way the installer leaves one: the game
# program, its data file and the registry values it reads.
#   make-play-folder.sh BUILD_DIR PLAY_DIR
set -euo pipefail
build=$1
play=$2
mkdir -p "$play"
cp "$build/game/Tetherix" "$play/"
for data in "$build"/data/*; do
    [ -e "$data" ] && cp "$data" "$play/"
done

# The registry store: the file named by TETHERIX_REGISTRY, else the default
# under the user's configuration folder.
registry=${TETHERIX_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/tetherix/registry.reg}
mkdir -p "$(dirname "$registry")"
python3 - "$registry" "$play" <<'PY'
import os, sys
path, folder = sys.argv[1], sys.argv[2]
def esc(s):
    return s.replace("\\", "\\\\").replace('"', '\\"')
key = "[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]"
values = {"InstallPath": folder, "CDPath": ".", "Version": "1.0"}
lines = open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []
if not lines or lines[0] != "REGEDIT4":
    lines = ["REGEDIT4", ""]
# Drop the old section of the product key, keep everything else.
out, skip = [], False
for line in lines:
    if line.startswith("["):
        skip = line == key
    if not skip:
        out.append(line)
while out and out[-1] == "":
    out.pop()
out += ["", key] + ['"%s"="%s"' % (k, esc(v)) for k, v in values.items()] + [""]
tmp = path + ".tmp"
open(tmp, "w", encoding="utf-8").write("\n".join(out) + "\n")
os.replace(tmp, path)
PY
echo "Play folder: $play (registry values in $registry)"
