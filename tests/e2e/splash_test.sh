#!/bin/bash
# The "Loading" picture (the stand-in's checker of 0x101830 and 0x182448 in
# 32-pixel squares) is the first thing the window shows, at once: the game
# runs under the debugger (gdb) up to where its display starts, and there,
# with the game held, the window already shows the checker. A splash that
# waits for the display leaves the window black at that point, however fast
# or slow the machine.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
if [ "$2" = look ]; then
    # Run by the debugger while it holds the game: two pixels of the window,
    # one of each square, into $work/first.txt.
    work=$3 pid=$SPLASH_PID
    game_window
    [ -n "$wid" ] || { echo "no window" >"$work/first.txt"; exit 0; }
    import -window "$wid" "$work/shot.png" 2>/dev/null
    convert "$work/shot.png" \( +clone -crop 1x1+16+16 \) \( -clone 0 -crop 1x1+48+16 \) \
        -delete 0 -depth 8 -format '%[hex:p{0,0}] ' info: >"$work/first.txt" 2>/dev/null
    exit 0
fi
needs_display
needs gdb import convert xdotool
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1
install_here

# stdout.txt is where game_window looks for a headless start.
timeout $patience gdb -q -batch -nx -ex 'set breakpoint pending on' \
    -ex 'break Display::Init(platform::window::Window*, int)' -ex run \
    -ex 'python import os; os.environ["SPLASH_PID"] = str(gdb.selected_inferior().pid)' \
    -ex "shell bash '${BASH_SOURCE[0]}' '$game' look '$work'" -ex kill \
    --args "$game" >stdout.txt 2>&1
first=$(cat first.txt 2>/dev/null)
echo "the window as the display starts: $first"
case "$first" in
    "101830 182448 "*) echo "the window shows the Loading picture before the display starts" ;;
    *) echo "FAIL: the window does not show the Loading picture before the display starts: '$first'"; tail -20 stdout.txt; fail=1 ;;
esac
[ $fail -eq 0 ] && echo "splash test passed"
exit $fail
