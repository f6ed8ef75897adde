#!/bin/bash
# A player's window, not a test's: without TETHERIX_TEST the window counts as
# active only once it has the focus. Start-up must not report the keyboard or
# the mouse as failed because the window had no focus yet, and once the window
# is focused the keys fly the craft (thrust moves it, read from the digest's
# craft lines).
game=$1
if [ -z "$DISPLAY" ]; then echo "FAIL: no X display (run under xvfb-run)"; exit 1; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
unset TETHERIX_TEST
export TETHERIX_REGISTRY="$work/registry.reg" TETHERIX_START=deathmatch:1 TETHERIX_DIGEST=5
bash "$TETHERIX_E2E_SEED" "$work" || { echo "FAIL: no installed folder"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
start_game "$game"
timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"

last() { grep '^Craft ' TetherixLog.txt | tail -1; }
for _ in $(seq 1 200); do [ "$(last | cut -d' ' -f3)" = 1 ] && break; sleep 0.1; done
a=($(last))
[ "${a[2]}" = 1 ] || { echo "FAIL: the craft never flies: ${a[*]}"; cat TetherixLog.txt; kill $pid; exit 1; }
moved=0
xdotool keydown --window "$wid" Up
for _ in $(seq 1 80); do
    sleep 0.1
    b=($(last))
    moved=$(awk -v ax="${a[3]}" -v ay="${a[4]}" -v az="${a[5]}" -v bx="${b[3]}" -v by="${b[4]}" -v bz="${b[5]}" \
        -v nx="${a[6]}" -v ny="${a[7]}" -v nz="${a[8]}" 'BEGIN { print (bx - ax) * nx + (by - ay) * ny + (bz - az) * nz }')
    awk "BEGIN { exit !($moved > 10) }" && break
done
xdotool keyup --window "$wid" Up
echo "thrust: $moved units along the nose"
awk "BEGIN { exit !($moved > 10) }" || { echo "FAIL: the focused window's keys do not reach the craft"; fail=1; }
if grep -E 'Acquir(e|ing) failed' TetherixLog.txt; then
    echo "FAIL: start-up reported the keyboard or mouse as failed"
    fail=1
fi
close_game
[ $fail -eq 0 ] && echo "focus test passed"
exit $fail
