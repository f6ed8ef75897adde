#!/bin/bash
# Setup ends at once, without its dialog, while the game's window is open:
# the game runs from a play folder the installer laid out, and Setup is
# given ten seconds (its dialog would wait for ever).
#   game_running_test.sh BUILD_DIR
build=$1
if [ -z "$DISPLAY" ]; then echo "FAIL: no X display (run under xvfb-run)"; exit 1; fi
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" TETHERIX_TEST=1 TETHERIX_REGISTRY="$work/registry.reg"
mkdir -p "$HOME"
bash "$(dirname "$0")/../../scripts/make-play-folder.sh" "$build" "$work/play" >/dev/null || exit 1
cd "$work/play" || exit 1
./TetherixDemo >stdout.txt 2>&1 &
pid=$!
for _ in $(seq 1 100); do
    xdotool search --pid $pid --classname '^GantsWindow$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 0.5
timeout 10 "$build/medium/Setup" >setup.txt 2>&1
status=$?
[ $status = 0 ] || { echo "FAIL: Setup ended with $status while the game ran"; cat setup.txt; exit 1; }
echo ok
