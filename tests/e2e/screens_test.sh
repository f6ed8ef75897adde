#!/bin/bash
# The keys every screen has, from outside under X: Print Screen saves
# "Zeph0000.bmp" (then "Zeph0001.bmp") in the working directory, a picture
# that ImageMagick reads at the window's size and that shows the frame; F5
# shows the frame rate in red at the bottom right, and F5 again hides it.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import convert identify xwininfo
work_folder
export TETHERIX_TEST=1
install_here

start_game "$game"
focus_game

# A key, and the frames that take it and draw what it does.
key() { xdotool key --window "$wid" --delay 60 "$1"; new_frames; }
# The red in the bottom-right corner where the frame-rate figure goes.
red() {
    import -window "$wid" "$work/$1.png" 2>/dev/null
    convert "$work/$1.png" -crop 80x30+560+450 -fx 'r > 0.5 && g < 0.3 && b < 0.3' \
        -format '%[fx:mean*w*h]' info: 2>/dev/null
}
above() { awk -v v="${1:-0}" -v t="$2" 'BEGIN { exit !(v > t) }'; }
# The figure drawn: new pictures until one holds it.
figure() { with=$(red with); above "$with" 20; }

# Before F5: frames drawn, none with the figure.
new_frames
without=$(red without)
key F5
seen figure
key F5
again=$(red again)
echo "red pixels at the bottom right: without $without, with F5 $with, after F5 again $again"
above "$with" 20 || { echo "FAIL: F5 shows no frame rate"; fail=1; }
above "$without" 0 && { echo "FAIL: red before F5"; fail=1; }
above "$again" 0 && { echo "FAIL: a second F5 leaves the frame rate shown"; fail=1; }

key Print
key Print
info=$(xwininfo -id "$wid")
window="$(sed -n 's/^ *Width: *//p' <<<"$info") $(sed -n 's/^ *Height: *//p' <<<"$info")"
for n in 0000 0001; do
    picture_whole "Zeph$n.bmp"
    [ "$size" = "$window" ] || { echo "FAIL: Zeph$n.bmp is '$size', the window '$window'"; fail=1; }
done
grep -q "Saving screenshot: \"$work/Zeph0000.bmp\"" TetherixLog.txt \
    || { echo "FAIL: no log line for the screenshot"; fail=1; }
# The file shows the frame: the caption along the bottom is bright.
bright=$(convert Zeph0000.bmp -crop 640x24+0+456 -colorspace Gray -format '%[fx:maxima]' info: 2>/dev/null)
above "$bright" 0.3 || { echo "FAIL: the screenshot lacks the caption (brightest $bright)"; fail=1; }

close_game
[ $fail -eq 0 ] && echo "screens test passed"
exit $fail
