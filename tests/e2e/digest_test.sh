#!/bin/bash
# Two deathmatch runs under the fixed step write the same digest lines: 3000
# frames with a line every 50, side by side on one X display.
game=$1
frames=${2:-3000}
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1 TETHERIX_FIXED_DT=0.02 TETHERIX_DIGEST=50
export TETHERIX_QUIT_AFTER=$frames
install_pair "$work"
run_pair "$work" "$game"
grep '^Digest ' "$work/a/TetherixLog.txt" >"$work/a.txt"
grep '^Digest ' "$work/b/TetherixLog.txt" >"$work/b.txt"
lines=$(wc -l <"$work/a.txt")
want=$((frames / 50))
# The last frame's line may fall after the quit message.
[ "$lines" -ge $((want - 1)) ] || { echo "FAIL: $lines digest lines, not $want"; fail=1; }
diff "$work/a.txt" "$work/b.txt" >/dev/null || {
    echo "FAIL: the runs differ:"
    diff "$work/a.txt" "$work/b.txt" | head -10
    fail=1
}
grep -q 'DEATH, Lives' "$work/a/TetherixLog.txt" || { echo "FAIL: no match"; fail=1; }
[ $fail -eq 0 ] && echo "digest test passed: $lines equal lines, the last $(tail -1 "$work/a.txt")"
exit $fail
