#!/bin/bash
# Full screen on a display that keeps its mode: on an X server of its own at
# 1024 x 768 (Xvfb switches no modes), the game's 640 x 480 covers the whole
# screen scaled (same aspect), and 1280 x 720 fills its width between black
# bars above and below; Print Screen still writes the game's own size.
#   fullscreen_test.sh TETHERIX [FOLDER FOR THE SCREENSHOTS]
game=$1
keep=$2
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs import convert identify xwininfo python3
work_folder
own_x_server "$work"
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1 TETHERIX_FIXED_DT=0.02 TETHERIX_DIGEST=50

gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Mean and largest grey value of a region of the screenshot.
region() { convert "$shot" -crop "$1" +repage -colorspace Gray -format '%[fx:mean] %[fx:maxima]' info:; }

# One run at resolution setting $1 ($2: its name); the screenshot in $shot.
run() {
    local folder="$work/$2"
    install_in "$folder" "$1"
    cd "$folder" || exit 1
    TETHERIX_REGISTRY="$folder/registry.reg" start_game "$game"
    wait_until $patience log_has '^Digest 400 '
    grep -q '^Digest 400 ' TetherixLog.txt || { echo "FAIL: $2 never reached frame 400"; fail=1; }
    shot="$work/$2.png"
    import -window root "$shot"
    [ -n "$keep" ] && cp "$shot" "$keep/fullscreen-$2.png"
    local geometry
    geometry=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = "1024x768" ] || { echo "FAIL: $2: the window is $geometry, not the screen"; fail=1; }
    grep -q "full screen .* on the desktop's 1024x768, scaled" TetherixLog.txt \
        || { echo "FAIL: $2: no scaled full screen in the log"; fail=1; }
    xdotool key --window "$wid" Print
    picture_whole Zeph0000.bmp
    bmp=$size
    close_game
}

# 640 x 480 -> 1024 x 768: the planet reaches both sides of the screen and
# the bottom rows; the top rows hold the sky's stars.
run 2 640x480
[ "$bmp" = "640 480" ] || { echo "FAIL: 640x480: Zeph0000.bmp is '$bmp'"; fail=1; }
for strip in 12x200+0+560 12x200+1012+560 600x12+212+756; do
    read -r mean max <<<"$(region $strip)"
    echo "640x480: strip $strip mean $mean"
    gt "$mean" 0.03 || { echo "FAIL: 640x480: the picture does not reach $strip"; fail=1; }
done
read -r mean max <<<"$(region 1024x16+0+0)"
gt "$max" 0.3 || { echo "FAIL: 640x480: no stars in the top rows"; fail=1; }

# 1280 x 720 -> 1024 x 576 from row 96: black bars, the picture between.
run 8 1280x720
[ "$bmp" = "1280 720" ] || { echo "FAIL: 1280x720: Zeph0000.bmp is '$bmp'"; fail=1; }
for bar in 1024x94+0+0 1024x94+0+674; do
    read -r mean max <<<"$(region $bar)"
    echo "1280x720: bar $bar largest $max"
    [ "$max" = 0 ] || { echo "FAIL: 1280x720: the bar $bar is not black"; fail=1; }
done
for strip in 12x100+0+560 12x100+1012+560; do
    read -r mean max <<<"$(region $strip)"
    echo "1280x720: strip $strip mean $mean"
    gt "$mean" 0.03 || { echo "FAIL: 1280x720: the picture does not reach $strip"; fail=1; }
done
[ $fail -eq 0 ] && echo "full-screen test passed"
exit $fail
