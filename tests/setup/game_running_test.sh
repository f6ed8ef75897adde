#!/bin/bash
# Setup ends at once, without its dialog, while the game's window is open:
# the game runs from a play folder the installer laid out, and Setup is
# given the tests' patience (its dialog would wait for ever).
#   game_running_test.sh BUILD_DIR
build=$1
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/game_window.sh"
needs_display
work_folder
export HOME="$work/home" TETHERIX_TEST=1 TETHERIX_REGISTRY="$work/registry.reg"
mkdir -p "$HOME"
bash "$(dirname "$0")/../../scripts/make-play-folder.sh" "$build" "$work/play" >/dev/null || exit 1
cd "$work/play" || exit 1
start_game ./TetherixDemo
timeout $patience "$build/medium/Setup" >setup.txt 2>&1
status=$?
[ $status = 0 ] || { echo "FAIL: Setup ended with $status while the game ran"; cat setup.txt; exit 1; }
echo ok
