#!/bin/bash
# The demonstration's 9,000 fixed frames, twice side by side with SDL's dummy
# audio driver (a mixer thread that plays in real time), while a busy loop
# per core loads the machine: both runs write the same digest lines, since
# nothing the match does may follow the mixer's or the machine's pace.
#   loaded_digest_test.sh TETHERIX
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
work=$(mktemp -d)
load=()
stop_load() { for p in "${load[@]}"; do kill "$p" 2>/dev/null; done; load=(); }
trap 'stop_load; rm -rf "$work"' EXIT
fail=0
# The demonstration's 9,000 frames, its exit picture's 150 and a few of the
# front end's, after which the program quits by itself.
export TETHERIX_START=demo TETHERIX_QUIT_AFTER=9400
export TETHERIX_TEST=1 TETHERIX_FIXED_DT=0.02 TETHERIX_DIGEST=50 SDL_AUDIODRIVER=dummy
install_pair "$work"
for _ in $(seq 1 "$(nproc)"); do
    bash -c 'while :; do :; done' &
    load+=($!)
done
run_pair "$work" "$game"
stop_load
for run in a b; do
    log="$work/$run/TetherixLog.txt"
    grep '^Digest ' "$log" >"$work/$run.txt"
    grep -q '^Digest 9000 ' "$log" || { echo "FAIL: run $run did not play its 9,000 frames"; fail=1; }
    grep -q 'Unable to initialize Sound' "$log" && { echo "FAIL: run $run had no sound device"; fail=1; }
done
if ! diff "$work/a.txt" "$work/b.txt" >/dev/null; then
    echo "FAIL: the runs differ from:"
    diff "$work/a.txt" "$work/b.txt" | head -4
    fail=1
fi
[ $fail -eq 0 ] && echo "loaded digest test passed: $(wc -l <"$work/a.txt") equal lines, the last $(tail -1 "$work/a.txt")"
exit $fail
