#!/bin/bash
# The X server goes away during a match: on an X server of its own, a
# deathmatch on arena 2 runs until its first craft line, then that server is
# killed by its pid.
# The game ends with the log line that says so and exit status 1: no abort
# (134), no sanitizer report, no heap damage from the program's exit.
#   lost_display_test.sh TETHERIX
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
work_folder
own_x_server "$work"
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:2 TETHERIX_DIGEST=5
install_here
"$game" >stdout.txt 2>&1 &
pid=$!
wait_until $patience log_has '^Craft ' || { echo "FAIL: no match within $patience s"; fail=1; }
kill "$xvfb"
wait "$xvfb" 2>/dev/null
wait_until $patience game_ended
if ! game_ended; then echo "FAIL: still running $patience s after the display went"; kill -9 $pid; fail=1; fi
wait $pid
status=$?
echo "exit status $status"
[ $status -eq 1 ] || { echo "FAIL: exit status $status, not 1"; fail=1; }
grep -q 'lost the connection to the X display' TetherixLog.txt \
    || { echo "FAIL: no log line for the lost display"; fail=1; }
if grep -E 'AddressSanitizer|UndefinedBehaviorSanitizer|runtime error|corrupted|double free|free\(\)' stdout.txt; then
    echo "FAIL: the exit reported the above"; fail=1
fi
[ $fail -eq 0 ] && echo "lost-display test passed: $(grep 'lost the connection' TetherixLog.txt)"
exit $fail
