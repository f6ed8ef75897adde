#!/bin/bash
# The demonstration from outside under X, on a fixed step of 0.02 s: the
# start mode "demo" enters it; it runs its three minutes to the end and
# hands over to the front end, with no fault or error line in its log;
# pictures at 30 s and 150 s show a match (a lit scene with the heads-up
# display's globe map and ship-status panel in their corners); a second run
# gives the same digest lines; a key let go leaves it at once. Every way out
# passes the exit picture on to the front end. At 1024 x 768
# (full screen) the heads-up display's corners sit where its unit puts them.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import convert identify
work_folder
root=$work
export TETHERIX_START=demo
# No sound device: sounds finish in real time, and a run that repeats must
# not depend on the clock. The program then says once that it has no sound.
export TETHERIX_TEST=1 TETHERIX_FIXED_DT=0.02 TETHERIX_DIGEST=500 SDL_AUDIODRIVER=none

# Waits (as long as the game works on) for the log in folder $1 to reach
# digest frame $2; false when the game ends first.
wait_frame() {
    busy_until frame_or_end "$1" "$2"
    log_has "^Digest $2 " "$1/TetherixLog.txt"
}
frame_or_end() { log_has "^Digest $2 " "$1/TetherixLog.txt" || game_ended; }
# The mean colour (0-255 "r g b") of a square of half-size $4 round ($2, $3).
mean() {
    convert "$1" -crop "$((2 * $4))x$((2 * $4))+$(($2 - $4))+$(($3 - $4))" -resize 1x1\! \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null
}
gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Waits (as long as the game works on) for the front end's entry in folder
# $1, then closes the game.
front_end() { # folder
    busy_until entered_or_end "$1"
    grep -q "^Front end entered" "$1/TetherixLog.txt" || { echo "FAIL: $1 did not reach the front end"; fail=1; }
    xdotool windowclose "$wid" 2>/dev/null || kill $pid
}
entered_or_end() { log_has "^Front end entered" "$1/TetherixLog.txt" || game_ended; }
# A picture of a match: lit, many colours, the globe map bottom left and the
# ship-status panel bottom right (centres 94u and 95u in from the sides,
# 95u up, u = height / 600) drawn over the scene.
match_picture() { # file width height
    local u100=$((100 * $3 / 600)) colours gx gy sx
    colours=$(convert "$1" -format '%k' info:)
    gt "$colours" 200 || { echo "FAIL: $1 has $colours colours: no scene"; fail=1; }
    gx=$((94 * u100 / 100)); gy=$(($3 - 95 * u100 / 100)); sx=$(($2 - 95 * u100 / 100))
    read -r r g b <<<"$(mean "$1" $gx $gy $((30 * u100 / 100)))"
    echo "$1: $colours colours; globe map ($r $g $b)"
    gt $((r + g + b)) 60 || { echo "FAIL: $1 no globe map at ($gx, $gy)"; fail=1; }
    # The panel's face lets the scene through (dark over the planet's night
    # side): its light grey frame shows it, the top edge about 76u above.
    local frame
    frame=$(convert "$1" -crop "$((60 * u100 / 100))x$((10 * u100 / 100))+$((sx - 30 * u100 / 100))+$((gy - 82 * u100 / 100))" \
        +repage -fx 'r > 0.6 && r < 0.8 && abs(r - g) < 0.03 && abs(r - b) < 0.03' -format '%[fx:int(mean*w*h)]' info:)
    echo "$1: status panel frame $frame"
    gt "$frame" $((40 * u100 / 100)) || { echo "FAIL: $1 no status panel at ($sx, $gy)"; fail=1; }
    # The scoreboard's names under the life icons, top left (16u, 52u on).
    local ink
    ink=$(convert "$1" -crop "$((100 * u100 / 100))x$((60 * u100 / 100))+$((16 * u100 / 100))+$((44 * u100 / 100))" \
        -fx 'r > 0.5 && b < 0.4' -format '%[fx:int(mean*w*h)]' info:)
    echo "$1: scoreboard ink $ink"
    gt "$ink" 20 || { echo "FAIL: $1 no scoreboard lines"; fail=1; }
    # The planet's disc: its blue rim across the middle band of the view,
    # away from the corners the heads-up display takes.
    local rim
    rim=$(convert "$1" -crop "$(($2 / 2))x$(($3 / 2))+$(($2 / 4))+$(($3 / 5))" \
        -fx 'b > 0.6 && r < 0.4' -format '%[fx:int(mean*w*h)]' info:)
    echo "$1: planet rim $rim"
    gt "$rim" 30 || { echo "FAIL: $1 no planet's rim in the view"; fail=1; }
}

# Two runs one after the other (a window without the focus pauses), the
# first pictured at 30 s and 150 s.
run_demo() { # folder [pictures]
    cd "$1" || exit 1
    TETHERIX_REGISTRY="$1/registry.reg" start_game "$game"
    focus_game
    if [ -n "$2" ]; then
        for shot in 1500:s30 7500:s150; do
            if wait_frame "$1" "${shot%%:*}"; then
                import -window "$wid" "$root/${shot#*:}.png"
                match_picture "$root/${shot#*:}.png" 640 480
            else
                echo "FAIL: no frame ${shot%%:*}"; fail=1
            fi
        done
    fi
    front_end "$1"
    ended "the demonstration in $1"
}
install_in "$root/a" 0
install_in "$root/b" 0
run_demo "$root/a" pictures
run_demo "$root/b"
for d in a b; do
    log="$root/$d/TetherixLog.txt"
    grep -q "^Digest 9000 " "$log" || { echo "FAIL: run $d did not play its three minutes"; fail=1; }
    grep -q "^Front end entered" "$log" \
        || { echo "FAIL: run $d did not end through the exit picture to the front end"; fail=1; }
    if grep -viE '^Error (creating|enumerating) DS |^Unable to initialize Sound' "$log" \
        | grep -iE 'error|fault|\*\*\*|exception'; then echo "FAIL: run $d logged the above"; fail=1; fi
done
diff <(grep '^Digest' "$root/a/TetherixLog.txt") <(grep '^Digest' "$root/b/TetherixLog.txt") \
    || { echo "FAIL: the two runs' digests differ"; fail=1; }
echo "digest lines: $(grep -c '^Digest' "$root/a/TetherixLog.txt")"
# The clock, top right, counts down: its digits differ between the pictures.
crop() { convert "$1" -crop "$2" -threshold 60% -format '%#' info:; }
timer="120x30+504+0"
[ "$(crop "$root/s30.png" $timer)" != "$(crop "$root/s150.png" $timer)" ] \
    || { echo "FAIL: the clock's digits did not change between 30 s and 150 s"; fail=1; }

# A key let go leaves the demonstration; holding it does not.
install_in "$root/c" 0
cd "$root/c" || exit 1
TETHERIX_REGISTRY="$root/c/registry.reg" start_game "$game"
wait_frame "$root/c" 500 || { echo "FAIL: the key run did not start"; fail=1; }
focus_game
xdotool keydown --window "$wid" a
# The digest line after the next: at least 500 frames with the key held down.
held=$(($(grep '^Digest ' TetherixLog.txt | tail -1 | cut -d' ' -f2) + 1000))
wait_frame "$root/c" $held || { echo "FAIL: a key held down left the demonstration"; fail=1; }
xdotool keyup --window "$wid" a
front_end "$root/c"
ended "the demonstration after a key"
grep -q "^Digest 9000 " TetherixLog.txt && { echo "FAIL: the key did not end it early"; fail=1; }

# Full screen at 1024 x 768: the same corners at that height's unit.
install_in "$root/d" 4
cd "$root/d" || exit 1
TETHERIX_REGISTRY="$root/d/registry.reg" start_game "$game"
focus_game
if wait_frame "$root/d" 1500; then
    import -window root "$root/big.png"
    size=$(identify -format '%w %h' "$root/big.png")
    [ "$size" = "1024 768" ] || { echo "FAIL: the full screen is '$size'"; fail=1; }
    match_picture "$root/big.png" 1024 768
else
    echo "FAIL: no frame 1500 at 1024 x 768"; fail=1
fi
xdotool windowclose "$wid" 2>/dev/null || kill $pid
ended "the full-screen demonstration"

[ -n "$TETHERIX_E2E_KEEP" ] && cp "$root"/*.png "$TETHERIX_E2E_KEEP"/ 2>/dev/null
[ $fail -eq 0 ] && echo "demonstration test passed"
exit $fail
