#!/bin/bash
# The match's pause and settings dialogs from outside under X, in a deathmatch
# on arena 1: Escape opens the pause menu, which comes down from above into
# its place (two screenshots 0.2 s apart differ, and the dialog at rest
# matches a golden image); Up twice and Enter on "Settings" open the settings
# dialog, Up three times reach the music slider, Right raises its label from
# "70" (the default "MusicVolume" of 0.7) to "75" (golden crops of the label);
# Escape closes the dialog and the match plays on. TETHERIX_UPDATE_GOLDEN=1
# writes the golden images instead of comparing; TETHERIX_E2E_KEEP=DIR keeps
# the screenshots there.
game=$1
golden=$(dirname "${BASH_SOURCE[0]}")/golden
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import convert compare identify
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1
# The slide runs 200 units a second of the match's clock; a small fixed step
# spreads it over enough frames to be caught in the middle.
export TETHERIX_FIXED_DT=0.005 TETHERIX_DIGEST=10
install_here

start_game "$game"
focus_game
# The pointer out of the dialogs' way: hovering would take the focus.
xdotool mousemove --window "$wid" 1 1
digest() { grep '^Digest ' TetherixLog.txt | tail -1 | cut -d' ' -f2; }
reached() { [ "$(digest)" -ge "$1" ] 2>/dev/null; }
wait_until $patience reached 100
[ "$(digest)" -ge 100 ] 2>/dev/null || { echo "FAIL: the match never reached frame 100"; kill $pid; exit 1; }

shot() {
    import -window "$wid" "$work/$1.png" 2>/dev/null
    [ -n "$TETHERIX_E2E_KEEP" ] && cp "$work/$1.png" "$TETHERIX_E2E_KEEP/"
}
# A key, and the frames that take it.
key() { xdotool key --window "$wid" "$1"; new_frames; }
# Differing pixels of two images beyond a colour tolerance (ImageMagick).
differ() { compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }'; }
below() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v + 0 <= t) }'; }
# The rectangle of a dialog template's part in the window's pixels, as the
# match lays a sliding dialog out at rest: the 600-unit screen, the panel 2.3
# times its template size, centred across and raised by its own height from
# the screen's middle. Arguments: panel width and height, then the part's
# x, y (down from the top), width and height in template units.
crop_of() {
    awk -v W="$w" -v H="$h" -v pw="$1" -v ph="$2" -v x="$3" -v y="$4" -v cw="$5" -v ch="$6" 'BEGIN {
        u = H / 600; s = 2.3 * u
        left = W / 2 - pw * s / 2 + x * s
        top = H / 2 - (2.3 * (2 * ph - y) - 300) * u
        printf "%dx%d+%d+%d", cw * s, ch * s, left, top
    }'
}
# A crop of a screenshot against its golden image; TETHERIX_UPDATE_GOLDEN=1
# writes the golden image instead. The scene shows through the dialogs, a
# little, and the focus outline pulses: a colour tolerance and a few hundred
# pixels allow for both, far fewer than a dialog one pixel out of place.
golden_match() {
    local name=$1 image=$2 geometry=$3 allowed=$4
    convert "$image" -crop "$geometry" +repage "$work/$name.png"
    [ -n "$TETHERIX_E2E_KEEP" ] && cp "$work/$name.png" "$TETHERIX_E2E_KEEP/"
    if [ -n "$TETHERIX_UPDATE_GOLDEN" ]; then
        mkdir -p "$golden" && cp "$work/$name.png" "$golden/$name.png"
        return
    fi
    [ -f "$golden/$name.png" ] || { echo "FAIL: no golden image $golden/$name.png"; fail=1; return; }
    local d
    d=$(differ "$work/$name.png" "$golden/$name.png" 12%)
    echo "$name: $d pixels differ from the golden image"
    below "$d" "$allowed" || { echo "FAIL: $name differs from its golden image ($d pixels)"; fail=1; }
}
# The same for new screenshots $2 until one matches (a dialog that is still
# opening or drawing its new value does not yet): the verdict is on the last.
golden_seen() { # name screenshot geometry allowed
    seen golden_holds "$@"
    golden_match "$1" "$work/$2.png" "$3" "$4"
}
golden_holds() {
    local fail=0
    shot "$2"
    golden_match "$1" "$work/$2.png" "$3" "$4" >/dev/null
    [ $fail -eq 0 ]
}

xdotool key --window "$wid" Escape
shot moving1
# The next picture that differs: a loaded machine may draw no frame for a
# while, and the slide follows the fixed step, not the clock.
slid() { sleep 0.2; shot moving2; ! below "$(differ "$work/moving1.png" "$work/moving2.png" 3%)" 200; }
wait_until $patience slid
w=$(identify -format '%w' "$work/moving1.png"); h=$(identify -format '%h' "$work/moving1.png")
moved=$(differ "$work/moving1.png" "$work/moving2.png" 3%)
echo "slide: $moved pixels changed between two pictures"
below "$moved" 200 && { echo "FAIL: the pause menu did not move"; fail=1; }
# It came from above: the lowest row of the buttons' bright orange, down a
# column through their left parts, moves down from one picture to the next
# and ends at its place.
lowest_orange() {
    local x
    x=$(awk -v W="$w" -v H="$h" 'BEGIN { s = 2.3 * H / 600; printf "%d", W / 2 - 38 * s + 20 * s }')
    convert "$1" -crop "1x${h}+${x}+0" +repage -depth 8 txt:- \
        | sed -nE 's/^0,([0-9]+): \(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3 \4/p' \
        | awk '$2 > 180 && $3 > 50 && $3 < 140 && $4 < 90 { last = $1 } END { print last + 0 }'
}
# At rest: the buttons' row the same in two pictures with new frames
# between them.
rest=
at_rest() {
    new_frames
    shot paused
    local now
    now=$(lowest_orange "$work/paused.png")
    [ "$now" = "$rest" ] && [ "$now" -gt 0 ]
    local same=$?
    rest=$now
    return $same
}
wait_until $patience at_rest
before=$(digest)
# The pause menu (76 x 90) at rest.
golden_match pause_menu "$work/paused.png" "$(crop_of 76 90 0 0 76 90)" 400
first=$(lowest_orange "$work/moving1.png"); second=$(lowest_orange "$work/moving2.png")
echo "lowest button row: $first, then $second, at rest $rest"
awk -v a="$first" -v b="$second" -v r="$rest" 'BEGIN { exit !(a < b && b <= r && a < r - 10) }' \
    || { echo "FAIL: the pause menu did not come down from above into its place"; fail=1; }
# Up twice from Continue to Settings, and Enter.
key Up
key Up
key Return
# Up three times from Continue to the music slider, then Right. The music
# value label of the settings dialog (168 x 74).
key Up
key Up
key Up
label=$(crop_of 168 74 140 4 24 14)
golden_seen music_70 music70 "$label" 60
key Right
golden_seen music_75 music75 "$label" 60
raised=$(differ "$work/music_70.png" "$work/music_75.png" 12%)
below "$raised" 20 && { echo "FAIL: Right left the music label as it was"; fail=1; }
[ "$(digest)" = "$before" ] || { echo "FAIL: the match ran on behind the dialogs"; fail=1; }
# Escape closes the settings, and the match goes on.
key Escape
wait_until $patience reached $((before + 1))
[ "$(digest)" -gt "$before" ] 2>/dev/null || { echo "FAIL: the match did not go on after the dialogs"; fail=1; }
shot closed
close_game
[ $fail -eq 0 ] && echo "dialogs test passed"
exit $fail
