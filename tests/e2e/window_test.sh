#!/bin/bash
# The game under X (Xvfb in CI), started in an empty working directory: a
# borderless 640 x 480 window centred on the screen with the class
# "GantsWindow", the caption drawn, the SYSTEM block in its log, and a clean exit when the
# window is closed from outside; TETHERIX_QUIT_AFTER ends it by itself.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs xwininfo xprop import convert python3
work_folder
export TETHERIX_TEST=1 TETHERIX_REGISTRY="$work/registry.reg"
[ -n "$TETHERIX_E2E_SEED" ] && install_here

start_game "$game"
# The caption, in the registry's HUD font along the bottom of each frame:
# new pictures until one holds it (the window is black before its first frame).
caption() {
    import -window "$wid" "$work/shot.png" 2>/dev/null
    bright=$(convert "$work/shot.png" -crop 640x24+0+456 -colorspace Gray -format '%[fx:maxima]' info: 2>/dev/null)
    awk -v b="${bright:-0}" 'BEGIN { exit !(b > 0.3) }'
}
seen caption || { echo "FAIL: no caption (brightest $bright)"; fail=1; }

info=$(xwininfo -id "$wid")
root=$(xwininfo -root)
get() { sed -n "s/^ *$1: *//p" <<<"$2"; }
w=$(get Width "$info"); h=$(get Height "$info")
x=$(get 'Absolute upper-left X' "$info"); y=$(get 'Absolute upper-left Y' "$info")
sw=$(get Width "$root"); sh=$(get Height "$root")
border=$(get 'Border width' "$info")
[ "$w" = 640 ] && [ "$h" = 480 ] || { echo "FAIL: size ${w}x$h"; fail=1; }
[ "$x" = $(((sw - 640) / 2)) ] && [ "$y" = $(((sh - 480) / 2)) ] || { echo "FAIL: at $x,$y on ${sw}x$sh"; fail=1; }
[ "$border" = 0 ] || { echo "FAIL: border $border"; fail=1; }
class=$(xprop -id "$wid" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "GantsWindow", "GantsWindow"' ] || { echo "FAIL: $class"; fail=1; }
title=$(xprop -id "$wid" WM_NAME)
grep -q '"Tetherix Demo"' <<<"$title" || { echo "FAIL: title $title"; fail=1; }
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || { echo "FAIL: no 32 x 32 icon"; fail=1; }
[ -n "$TETHERIX_E2E_SCREENSHOT" ] && import -window root "$TETHERIX_E2E_SCREENSHOT" 2>/dev/null

close_game

# The SYSTEM block, every line in order, in the log file.
python3 - TetherixLog.txt <<'PY' || fail=1
import re, sys
log = open(sys.argv[1]).read()
block = (r"\n==================== SYSTEM\n"
         r"Time/Date:  \t\d+:\d\d on \d+/\d+/\d{4}\n"
         r"Platform/OS:\tPC/[^\n]+\n"
         r"System Name:\t[^\n]*\n"
         r"User Name:  \t[^\n]*\n"
         r"Program:    \tTetherix Demo 1\.0 build [^\n]+\n"
         r"CPU speed:  \t~\d+MHz\n"
         r"RAM size:   \t\d+Mb, free: \d+Mb\n"
         r"Mem size:   \t\d+Mb, free: \d+Mb\n"
         r"Disk size:  \t\d+Mb, free: \d+Mb\n"
         r"DirectX:    \t7\n")
if not re.search(block, log):
    print("FAIL: SYSTEM block not in the log:\n" + log)
    sys.exit(1)
# The display's report follows, with its capability lines.
display = log.find("\n==================== DISPLAY\n")
if display < 0 or "DDrawCaps\n" not in log[display:] or "\t3D h/w: \t" not in log[display:]:
    print("FAIL: no DISPLAY report with capabilities:\n" + log)
    sys.exit(1)
PY

# The quit-after switch ends the program by itself with code 0.
TETHERIX_QUIT_AFTER=5 timeout $patience "$game" >quit.txt 2>&1
status=$?
[ $status -eq 0 ] || { echo "FAIL: quit-after exit status $status"; cat quit.txt; fail=1; }

[ $fail -eq 0 ] && echo "window test passed"
exit $fail
