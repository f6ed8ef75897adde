#!/bin/bash
# The vertical-blank wait and its switch: a deathmatch paused (Escape) for
# 10 s with the wait asked for, against one played for 10 s with
# TETHERIX_VSYNC=0; the log says which way each presents, and where the X
# server offers the wait the paused game uses less processor time. Xvfb
# offers none: the test then says so and checks the switch's log lines and
# that the presents are spaced a refresh period apart instead, without the
# 10 s.
#   vblank_test.sh TETHERIX
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import compare
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1 TETHERIX_DIGEST=5

# Processor time (user and system, in clock ticks) the process has used.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Whether the paused run's server offers the wait (the log says so as the
# display starts): only then are the runs' processor times compared.
offered() { log_has 'Graphics: presents wait for the vertical blank' "$work/paused/TetherixLog.txt"; }
# One run in folder $1 with TETHERIX_VSYNC=$2 ("" = unset); $3 "pause" presses
# Escape once the craft flies. Sets used to the ticks of the 10 s after that
# (the frames that take the key first), where the wait is offered.
run() {
    install_in "$work/$1"
    cd "$work/$1" || exit 1
    if [ -n "$2" ]; then export TETHERIX_VSYNC=$2; else unset TETHERIX_VSYNC; fi
    TETHERIX_REGISTRY="$work/$1/registry.reg" start_game "$game"
    focus_game
    wait_until $patience craft_flies
    [ "$3" = pause ] && xdotool key --window "$wid" Escape
    used=0
    if offered; then
        new_frames
        local t0
        t0=$(ticks $pid)
        sleep 10
        used=$(($(ticks $pid) - t0))
    fi
    close_game
}

run paused "" pause
paused=$used
run played 0
played=$used
hz=$(getconf CLK_TCK)
offered && echo "processor time: paused with the wait $((paused * 1000 / hz)) ms, played without $((played * 1000 / hz)) ms (10 s each)"
grep -q 'presents do not wait for the vertical blank (TETHERIX_VSYNC=0)' "$work/played/TetherixLog.txt" \
    || { echo "FAIL: TETHERIX_VSYNC=0 was not logged"; fail=1; }
if grep -q 'Graphics: presents wait for the vertical blank' "$work/paused/TetherixLog.txt"; then
    [ "$paused" -lt "$played" ] || { echo "FAIL: paused with the wait used no less time"; fail=1; }
elif grep -q 'the driver offers no wait for the vertical blank' "$work/paused/TetherixLog.txt"; then
    echo "note: this X server offers no vertical blank; the switch asked for it and logged so"
    grep -q 'Graphics: presents are spaced a refresh period apart' "$work/paused/TetherixLog.txt" \
        || { echo "FAIL: without the wait the presents were not spaced"; fail=1; }
    grep -q 'presents are spaced' "$work/played/TetherixLog.txt" \
        && { echo "FAIL: TETHERIX_VSYNC=0 spaced the presents"; fail=1; }
else
    echo "FAIL: the run with the wait asked for logged neither way"; fail=1
fi
[ $fail -eq 0 ] && echo "vertical-blank test passed"
exit $fail
