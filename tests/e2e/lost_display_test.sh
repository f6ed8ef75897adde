#!/bin/bash
# The X server goes away during a match: on an X server of its own, a
# deathmatch on arena 2 runs for 8 s, then that server is killed by its pid.
# The game ends with the log line that says so and exit status 1: no abort
# (134), no sanitizer report, no heap damage from the program's exit.
#   lost_display_test.sh TETHERIX
game=$1
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
own_x_server "$work"
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:2 TETHERIX_REGISTRY="$work/registry.reg"
bash "$TETHERIX_E2E_SEED" "$work" || { echo "FAIL: no installed folder"; exit 1; }
cd "$work" || exit 1
"$game" >stdout.txt 2>&1 &
pid=$!
sleep 8
grep -q 'DEATH, Lives' TetherixLog.txt || { echo "FAIL: no match within 8 s"; fail=1; }
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
for _ in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "FAIL: still running 20 s after the display went"; kill -9 $pid; fail=1; fi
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
