#!/bin/bash
# Sets up and runs the game: installs the Debian packages it needs, builds it
# with its stand-in game data and its installer, installs the game through
# the installer into a play folder (files, registry values in the registry
# file, which lives in the play folder unless TETHERIX_REGISTRY names another,
# menu entries), and starts the game. Without a display it runs the game under
# Xvfb for a short while and says where its log and a screenshot are.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

bash "$root/scripts/install-deps.sh"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

play=$(realpath -m "${TETHERIX_PLAY_DIR:-$root/build/play}")
# The registry file lives in the play folder unless TETHERIX_REGISTRY names another;
# the installer writes the install values there and the game reads them.
TETHERIX_REGISTRY=$(realpath -m "${TETHERIX_REGISTRY:-$play/registry.reg}")
export TETHERIX_REGISTRY
echo "Registry file: $TETHERIX_REGISTRY"
bash "$root/scripts/make-play-folder.sh" "$root/build" "$play"
cd "$play"

if [ -n "${DISPLAY:-}" ]; then
    exec ./TetherixDemo
fi

seconds=${TETHERIX_RUN_SECONDS:-10}
shot="$play/screenshot.png"
echo "No display: running the game under Xvfb for $seconds seconds."
xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" bash -c '
    ./TetherixDemo > /dev/null 2>&1 & pid=$!
    sleep "$1"
    import -window root "$2" 2>/dev/null || true
    kill -0 $pid 2>/dev/null && kill $pid
    wait $pid 2>/dev/null || true
' _ "$seconds" "$shot"
echo "Log:           $play/TetherixLog.txt"
echo "Screenshot:    $shot"
echo "Registry file: $TETHERIX_REGISTRY"
