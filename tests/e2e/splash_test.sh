#!/bin/bash
# The "Loading" picture (the stand-in's checker of 0x101830 and 0x182448 in
# 32-pixel squares) is the first thing the window shows, at once: screenshots
# from the moment the window appears until one is not black; that one shows
# the checker, and at most the first screenshot (taken while start-up opens
# the game data) is still black. A splash that waits for the display leaves
# the window black for several screenshots.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import convert
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1
install_here

start_game "$game"
# Two pixels of the first picture that is not all black: one of each square.
first=
blacks=0
for n in $(seq 1 50); do
    import -window "$wid" "$work/shot.png" 2>/dev/null || continue
    bright=$(convert "$work/shot.png" -format '%[fx:maxima]' info: 2>/dev/null)
    awk -v b="${bright:-0}" 'BEGIN { exit !(b > 0) }' || { echo "picture $n: black"; blacks=$((blacks + 1)); continue; }
    first=$(convert "$work/shot.png" \( +clone -crop 1x1+16+16 \) \( -clone 0 -crop 1x1+48+16 \) \
        -delete 0 -depth 8 -format '%[hex:p{0,0}] ' info: 2>/dev/null)
    echo "picture $n: $first"
    break
done
[ $blacks -le 1 ] || { echo "FAIL: the window stayed black for $blacks screenshots"; fail=1; }
case "$first" in
    "101830 182448 "*) echo "the first picture is the Loading picture" ;;
    *) echo "FAIL: the first picture the window showed is not the Loading picture: '$first'"; fail=1 ;;
esac
wait_until $patience log_has 'DEATH, Lives'
close_game
[ $fail -eq 0 ] && echo "splash test passed"
exit $fail
