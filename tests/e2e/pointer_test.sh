#!/bin/bash
# The front end's drawn pointer follows absolute pointer motion (XTest moves
# to a place, as a tablet, a remote desktop or a touch screen sends them),
# on an X server of its own without a window manager. One part per run:
#   fullscreen - the default full screen, 640 x 480 scaled onto the 1024 x 768
#                desktop: the pointer starts at the centre, and moves of the
#                desktop's cursor (no window given) carry it to each place;
#   still      - the default full screen in real time (no fixed step), the
#                pointer resting at the centre: over 8 s the view keeps still
#                but for the head's slight sway (a few pixels either way);
#                the Solo key is found where it was, within 10 pixels;
#   windowed   - the windowed 640 x 480 game: moves given in the window's own
#                pixels (--window) carry it there.
#   covered    - the windowed game with another window (xmessage's) over a
#                part of it: the cursor over that window leaves the
#                pointer where it was, over the frames that follow; once the
#                other window has gone, the pointer comes to the cursor.
#   caption    - the other thing the display draws over every screen, its
#                caption, lies on the bottom row between the places of the
#                heads-up display's globe (bottom left, x up to 140) and ship
#                status (bottom right, from x 500), over which it used to
#                run: in the windowed game's front end (where it is over
#                black) tesseract reads it whole between them, and the
#                globe's corner holds no lit pixel.
# The pointer is a white arrow whose tip is at its place; each place lies
# over the black sky above the cockpit and away from the screen's edges
# (which would turn the view), so a few white pixels just below the tip
# show the pointer there, and their absence shows it gone.
#   pointer_test.sh TETHERIX PART
game=$1
part=$2
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
source "$here/game_window.sh"
needs import convert xdotool python3 tesseract xmessage
work_folder
own_x_server "$work"
root=$work
export TETHERIX_TEST=1 SDL_AUDIODRIVER=none
unset TETHERIX_START TETHERIX_FIXED_DT TETHERIX_QUIT_AFTER
source "$here/front_end_lib.sh"

# The share of white pixels in the arrow's body just below (x, y),
# in the picture of $shown (the screen, or the window), where the arrow is
# drawn $scale times its size in the game's picture, rounded up.
white_at() { # x y
    convert "$shot" -crop "$((3 * scale))x$((8 * scale))+$1+$(($2 + 12 * scale))" \
        +repage -colorspace Gray -threshold 85% -format '%[fx:mean]' info: 2>/dev/null
}
# Takes pictures until the pointer is seen at (x, y) and at none of the other
# places given after it.
seen_only_at() { # x y [x y ...]
    local x=$1 y=$2 w
    shift 2
    import -window "$shown" "$shot" 2>/dev/null || return 1
    w=$(white_at "$x" "$y")
    gt "${w:-0}" 0.5 || return 1
    while [ $# -ge 2 ]; do
        w=$(white_at "$1" "$2")
        gt "${w:-1}" 0.1 && return 1
        shift 2
    done
    return 0
}
expect_pointer() { # what x y [x y ...]
    local what=$1
    shift
    if wait_until $patience seen_only_at "$@"; then
        echo "$what: the pointer is at ($1, $2)"
    else
        echo "FAIL: $what: the pointer is not drawn at ($1, $2) alone"
        [ -n "$TETHERIX_E2E_KEEP" ] && cp "$shot" "$TETHERIX_E2E_KEEP/pointer-$part.png"
        fail=1
    fi
}
shot=$work/screen.png

# The text tesseract reads in a region of a picture: grey, enlarged, cut at
# that level, light on dark turned over.
read_text() { # picture geometry level
    convert "$1" -crop "$2" +repage -colorspace Gray -filter Catrom -resize 300% \
        -threshold "$3%" -negate "$1.ocr.png"
    tesseract "$1.ocr.png" - --psm 7 2>/dev/null
}
lit_share() { # picture geometry
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 25% -format '%[fx:mean]' info: 2>/dev/null
}
# The caption read whole at one of a few levels, and the globe's corner dark.
caption_clear() {
    local t
    shot caption
    [ "$(lit_share "$root/caption.png" 140x30+0+450)" = 0 ] || return 1
    for t in 30 20 40; do
        read_text "$root/caption.png" 355x30+140+450 $t \
            | grep -Eqi "tetherix ?demo ?tetherix\.?example" && return 0
    done
    return 1
}

# The game in the default full screen (no resolution setting), the pointer
# seen at the centre.
start_fullscreen() {
    install_in "$root/run"
    python3 "$settings" write "$root/run/Tetherix.cfg" EnableAttract:bool=0
    cd "$root/run" || exit 1
    export TETHERIX_REGISTRY="$root/run/registry.reg"
    start_game "$game"
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    grep -q "full screen 640x480 on the desktop's 1024x768, scaled" TetherixLog.txt \
        || { echo "FAIL: no scaled full screen in the log"; exit 1; }
    shown=root scale=2
    expect_pointer "at the start" 512 384 300 90 700 110
}
# The windowed game, the pointer moved to (200, 50) of the window.
start_windowed() {
    install_run run EnableAttract:bool=0
    start_run run
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    shown=$wid scale=1
    xdotool mousemove --window "$wid" 200 50
    expect_pointer "moved to (200, 50) of the window" 200 50 450 60
}

case $part in
fullscreen)
    start_fullscreen
    xdotool mousemove 300 90
    expect_pointer "moved to (300, 90)" 300 90 512 384 700 110
    xdotool mousemove 700 110
    expect_pointer "moved to (700, 110)" 700 110 300 90 512 384
    ;;
still)
    start_fullscreen
    # The Solo key and the room around it, then where that patch is 8 s on
    # (the search box reaches 20 pixels beyond it on every side).
    convert "$shot" -crop 140x40+140+225 +repage "$work/solo.png"
    sleep 8
    import -window root "$work/later.png"
    convert "$work/later.png" -crop 180x80+120+205 +repage "$work/around.png"
    at=$(compare -metric RMSE -subimage-search "$work/around.png" "$work/solo.png" null: 2>&1 \
        | sed -n 's/.*@ \([0-9]*\),\([0-9]*\).*/\1 \2/p')
    read -r ax ay <<<"$at"
    echo "the Solo key moved by ($((${ax:-99} - 20)), $((${ay:-99} - 20))) pixels in 8 s"
    check "${ax:-99} >= 10 && ${ax:-99} <= 30 && ${ay:-99} >= 10 && ${ay:-99} <= 30" \
        || { echo "FAIL: the view drifted with the pointer at rest"; fail=1; }
    ;;
windowed)
    start_windowed
    xdotool mousemove --window "$wid" 450 60
    expect_pointer "moved to (450, 60) of the window" 450 60 200 50
    ;;
covered)
    start_windowed
    # The other window spans (430, 40) to (470, 66) of the game's: (450, 60)
    # lies under it, the arrow's body there below it, in sight.
    read -r gx gy < <(xdotool getwindowgeometry "$wid" \
        | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
    xmessage -name cover -geometry 40x26+$((gx + 430))+$((gy + 40)) -buttons "" "" &
    cover=$!
    cover_shown() { [ -n "$(xdotool search --onlyvisible --classname "^cover$" 2>/dev/null)" ]; }
    wait_until $patience cover_shown || { echo "FAIL: no covering window"; exit 1; }
    xdotool mousemove --window "$wid" 450 60
    new_frames 3 || { echo "FAIL: no new frames with the cursor over the other window"; fail=1; }
    expect_pointer "the cursor over the other window at (450, 60)" 200 50 450 60
    kill $cover
    wait $cover 2>/dev/null
    expect_pointer "the other window gone" 450 60 200 50
    ;;
caption)
    install_run run EnableAttract:bool=0
    start_run run
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    if wait_until $patience caption_clear; then
        echo "the caption reads whole between the globe's and the ship status's places"
    else
        echo "FAIL: the caption is not read whole between x 140 and 495, or runs into x 0..140:"
        for t in 30 20 40; do read_text "$root/caption.png" 355x30+140+450 $t; done
        echo "lit share of the globe's corner: $(lit_share "$root/caption.png" 140x30+0+450)"
        fail=1
    fi
    ;;
*)
    echo "FAIL: no part '$part'"
    exit 1
    ;;
esac
close_game
[ $fail -eq 0 ] && echo "pointer test ($part) passed"
exit $fail
