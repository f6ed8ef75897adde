#!/bin/bash
# The screens around the matches from outside under X:
# - TETHERIX_START=exit shows the "Loading" picture and, with ExitNextState 0,
#   ends the program by itself after 3 s with status 0;
# - a deathmatch run to its time limit on a fixed step shows the same picture
#   (the exit picture) and then enters the front end;
# - TETHERIX_START=intro plays the intro movie (two pictures differ) and
#   Escape leaves it for the front end;
# - TETHERIX_START=credits shows the credits rising: the bright rows of text
#   move up between two pictures; Escape leaves them for the front end;
# - TETHERIX_START=gameover with TETHERIX_RESULTS: Ctrl+C puts the results on
#   the clipboard, read back with xclip, CR LF, TAB and UTF-8 checked with
#   od -c.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs import convert compare xclip od
work_folder
# An X server of its own: the test runs beside the others on the shared display.
own_x_server "$work"
root=$work
export TETHERIX_TEST=1 SDL_AUDIODRIVER=none
unset TETHERIX_FIXED_DT TETHERIX_QUIT_AFTER

# A working folder of its own for each run; the game starts in it.
run() { # name start
    install_in "$root/$1"
    cd "$root/$1" || exit 1
    export TETHERIX_REGISTRY="$root/$1/registry.reg"
    TETHERIX_START=$2 start_game "$game"
    focus_game
}
# A picture of the window; a window that has gone gives none rather than a wait.
shot() { timeout 10 import -window "$wid" "$root/$1.png" 2>/dev/null; }
gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# The RMS difference (0..1) of two pictures.
differ() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
# The front end's entry, once a screen has handed over to it.
entered_or_end() { log_has "^Front end entered" || game_ended; }
front_end() { # what
    wait_until $patience entered_or_end
    grep -q "^Front end entered" TetherixLog.txt || { echo "FAIL: $1 did not lead to the front end"; fail=1; }
    close_game
}

# --- the exit picture, by itself ------------------------------------------
start=$(date +%s.%N)
run exit exit
# A picture of it while it shows (the window is black before its first frame).
exit_lit() {
    shot exit
    mean=$(convert "$root/exit.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)
    gt "${mean:-0}" 0.05
}
seen exit_lit
ended "the exit picture"
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
echo "the exit picture ended the program after $took s"
gt "$took" 2.9 || { echo "FAIL: the program ended before the picture's 3 s"; fail=1; }
colours=$(convert "$root/exit.png" -format '%k' info: 2>/dev/null)
mean=$(convert "$root/exit.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)
echo "exit picture: $colours colours, mean $mean"
gt "$mean" 0.05 || { echo "FAIL: the exit picture is black"; fail=1; }
grep -q "^Front end entered" TetherixLog.txt && { echo "FAIL: ExitNextState 0 asked for a screen"; fail=1; }

# --- a deathmatch to its time limit, then the exit picture ---------------
# Ten minutes at 0.1 s a frame (6,000 frames, a while on a loaded machine);
# the exit picture then lasts 30 frames. The program is stopped as soon as
# the match's end is logged and let on a few frames at a time until the
# window shows the exit picture (caught).
export TETHERIX_FIXED_DT=0.1
run deathmatch deathmatch:1
expired_or_end() { log_has "^Time expired" || game_ended; }
busy_until expired_or_end
kill -STOP $pid 2>/dev/null
grep -q "^Time expired" TetherixLog.txt || { echo "FAIL: the deathmatch did not end by its time limit"; tail -5 TetherixLog.txt; fail=1; }
best=1
# Pictures only once the exit picture has begun: a look takes seconds on a
# busy machine, and the screens before it would use up the patience.
exit_shown() {
    log_has "^Exit picture entered" || return 1
    shot dmend
    d=$(differ "$root/dmend.png" "$root/exit.png")
    gt "$best" "${d:-1}" && best=$d
    gt 0.05 "${d:-1}"
}
caught exit_shown
echo "after the deathmatch: difference from the exit picture $best"
gt 0.05 "$best" || { echo "FAIL: the deathmatch's end did not show the exit picture"; fail=1; }
front_end "the exit picture after the deathmatch"
unset TETHERIX_FIXED_DT

# --- the intro movie --------------------------------------------------------
mkdir -p "$root/intro"
cp "$(dirname "$game")/TetherixIntro.avi" "$root/intro/" || { echo "FAIL: no intro movie beside the game"; fail=1; }
run intro intro
# A lit picture of the movie, then new pictures until one differs from it.
intro_lit() {
    shot intro1
    gt "$(convert "$root/intro1.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)" 0.01
}
intro_moved() {
    shot intro2
    d=$(differ "$root/intro1.png" "$root/intro2.png")
    gt "${d:-0}" 0.01
}
seen intro_lit
seen intro_moved
echo "two intro pictures differ by $d"
gt "${d:-0}" 0.01 || { echo "FAIL: the intro's pictures do not change"; fail=1; }
xdotool key --window "$wid" Escape
front_end "Escape in the intro"
grep -q "not found" TetherixLog.txt && { echo "FAIL: the intro movie was not found"; fail=1; }

# --- the credits ----------------------------------------------------------
# The top of the bright text (white and the overlay colour above a veiled
# background), in rows from the top: left of the pointer (the middle of the
# window) and above the caption (the bottom rows).
textTop() { convert "$1" -crop 280x450+0+0 -colorspace Gray -threshold 70% -format '%@' info: 2>/dev/null | sed -n 's/.*+\([0-9]*\)$/\1/p'; }
run credits credits
# A picture with text, then new pictures until the text has risen.
credits_text() {
    shot credits1
    top1=$(textTop "$root/credits1.png")
    [ -n "$top1" ]
}
credits_rose() {
    shot credits2
    top2=$(textTop "$root/credits2.png")
    [ -n "$top2" ] && gt "$top1" "$((top2 + 20))"
}
seen credits_text
seen credits_rose
echo "credits: the bright text's top at row $top1, then $top2"
[ -n "$top1" ] && [ -n "$top2" ] && gt "$top1" "$((top2 + 20))" \
    || { echo "FAIL: the credits do not rise"; fail=1; }
xdotool key --window "$wid" Escape
front_end "Escape in the credits"

# --- the game over and the clipboard --------------------------------------
# A Latin-1 byte in a name (0xEB) reaches the clipboard as UTF-8.
export TETHERIX_RESULTS=$'Time is up|Zo\xeb|120|Bob|80'
run gameover gameover
# A busy machine may take a while to put up the window and take keys: the
# copy is asked for again until the clipboard holds something.
copied() {
    xdotool key --window "$wid" ctrl+c
    sleep 0.5
    timeout 5 xclip -o -selection clipboard >"$root/clip.txt" 2>/dev/null
    [ -s "$root/clip.txt" ]
}
: >"$root/clip.txt"
wait_until $patience copied
got=$(od -An -c "$root/clip.txt" | tr -s ' \n' ' ')
want=$(printf 'Time is up\r\nZo\303\253\t120\r\nBob\t80\r\n' | od -An -c | tr -s ' \n' ' ')
echo "clipboard:$got"
[ "$got" = "$want" ] || { echo "FAIL: the clipboard holds '$got', not '$want'"; fail=1; }
shot gameover
mean=$(convert "$root/gameover.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)
gt "$mean" 0.01 || { echo "FAIL: the game over is black"; fail=1; }
close_game
unset TETHERIX_RESULTS

[ -n "$TETHERIX_E2E_KEEP" ] && cp "$root"/*.png "$TETHERIX_E2E_KEEP"/ 2>/dev/null
[ $fail -eq 0 ] && echo "screens around the matches test passed"
exit $fail
