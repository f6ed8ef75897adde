#!/bin/bash
# A deathmatch on arena 1 from outside under X: the window shows the planet's
# disc below the horizon, the local craft near the centre and a sky that is
# not black everywhere; Print Screen writes "Zeph0000.bmp", which ImageMagick
# reads at the window's size.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import convert identify
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1
# The fixed step and the digest lines give the match's own clock, whatever the
# machine's load: the picture is taken 8 s into the match.
export TETHERIX_FIXED_DT=0.02 TETHERIX_DIGEST=50
install_here

start_game "$game"
focus_game
# The craft rises out of the planet and the camera settles behind it.
wait_until $patience log_has '^Digest 400 '
grep -q "^Digest 400 " TetherixLog.txt || { echo "FAIL: the match never reached frame 400"; fail=1; }
import -window "$wid" "$work/shot.png" 2>/dev/null
[ -n "$TETHERIX_E2E_SCREENSHOT" ] && cp "$work/shot.png" "$TETHERIX_E2E_SCREENSHOT"
w=$(identify -format '%w' shot.png); h=$(identify -format '%h' shot.png)
stat() { convert shot.png -crop "$1" +repage -colorspace Gray -format "$2" info: 2>/dev/null; }
above() { awk -v v="${1:-0}" -v t="$2" 'BEGIN { exit !(v > t) }'; }

mean=$(stat "${w}x${h}+0+0" '%[fx:mean]')
above "$mean" 0.05 || { echo "FAIL: the frame is black (mean $mean)"; fail=1; }
# The planet fills the bottom rows; the top shows the dark sky (between the
# heads-up display's life icons and its timer).
bottom=$(stat "$((w / 2))x$((h / 8))+$((w / 4))+$((h * 7 / 8))" '%[fx:mean]')
sky=$(stat "$((w / 8))x$((h / 8))+$((w * 5 / 16))+0" '%[fx:mean]')
above "$bottom" 0.15 || { echo "FAIL: no planet at the bottom (mean $bottom)"; fail=1; }
above "$bottom" "$(awk -v s="$sky" 'BEGIN { print s + 0.1 }')" \
    || { echo "FAIL: the bottom ($bottom) is no brighter than the sky ($sky)"; fail=1; }
# The disc: its rim runs across the picture, so the middle column turns from
# dark sky to lit planet from top to bottom.
rim=$(convert shot.png -crop "1x${h}+$((w / 2))+0" +repage -colorspace Gray -scale "1x8!" \
    -format '%[fx:p{0,1}] %[fx:p{0,7}]' info: 2>/dev/null)
read -r top low <<<"$rim"
above "$low" "$top" || { echo "FAIL: no disc: the middle column runs $top to $low"; fail=1; }
# The craft: a small bright, busy patch near the centre, where the plain
# planet to its right (clear of the display's globe and panels) is smooth.
centre=$(stat "$((w / 6))x$((h / 6))+$((w * 5 / 12))+$((h * 5 / 12))" '%[fx:standard_deviation]')
side=$(stat "$((w / 6))x$((h / 8))+$((w * 2 / 3))+$((h * 9 / 16))" '%[fx:standard_deviation]')
echo "mean $mean, bottom $bottom, sky $sky, column $top -> $low, centre spread $centre, planet spread $side"
above "$centre" "$(awk -v s="$side" 'BEGIN { print s * 1.5 + 0.02 }')" \
    || { echo "FAIL: no craft near the centre (spread $centre against $side)"; fail=1; }

xdotool key --window "$wid" Print
picture_whole Zeph0000.bmp
[ "$size" = "$w $h" ] || { echo "FAIL: Zeph0000.bmp is '$size', the window '$w $h'"; fail=1; }

close_game
[ $fail -eq 0 ] && echo "match test passed"
exit $fail
