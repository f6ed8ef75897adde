#!/bin/bash
# A player's window, not a test's: without TETHERIX_TEST the window counts as
# active only once it has the focus. Start-up must not report the keyboard or
# the mouse as failed because the window had no focus yet, and once the window
# is focused the keys fly the craft (thrust moves it, read from the digest's
# craft lines).
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
work_folder
unset TETHERIX_TEST
export TETHERIX_START=deathmatch:1 TETHERIX_DIGEST=5
install_here

start_game "$game"
focus_game

wait_until $patience craft_flies
a=($(last))
[ "${a[2]}" = 1 ] || { echo "FAIL: the craft never flies: ${a[*]}"; cat TetherixLog.txt; kill $pid; exit 1; }
xdotool keydown --window "$wid" Up
wait_until $patience along_nose
xdotool keyup --window "$wid" Up
along_nose
moved=$?
echo "thrust: $along units along the nose"
[ $moved -eq 0 ] || { echo "FAIL: the focused window's keys do not reach the craft"; fail=1; }
if grep -E 'Acquir(e|ing) failed' TetherixLog.txt; then
    echo "FAIL: start-up reported the keyboard or mouse as failed"
    fail=1
fi
close_game
[ $fail -eq 0 ] && echo "focus test passed"
exit $fail
