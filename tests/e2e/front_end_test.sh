#!/bin/bash
# The front end from outside under X, driven by keys and clicks (xdotool) and
# checked by the log and screenshots (ImageMagick). One part per run:
#   cockpit  - started without a start mode the game enters the front end:
#              the cockpit is lit; Right held turns the view and Left turns
#              it back; Shift+Tab and Enter choose the deathmatch page, Tab
#              and Enter turn Launch on: the deathmatch starts with the page's
#              values (from the settings file); Escape, Up and Enter on "End
#              Game" end it: the exit picture, then the cockpit again (a
#              match left alone offline adds no results and no "host ended"
#              line);
#   results  - a deathmatch played to its time limit: the cockpit again with
#              the results lines and "Game Over";
#   arcade   - Enter on Launch with the arcade page and "EnableLaunch": the
#              launch cinematic, then the arcade game;
#   exit     - a click on Credits: the credits, Escape back to the front end;
#              a click on Exit: the exit picture, then the program ends with
#              status 0 and a full "Tetherix.cfg" (read back by
#              settings_file.py) naming the last player;
#   idle     - a minute without input on a fixed step: the exit picture, the
#              demonstration with its fixed values, the exit picture, and the
#              front end again.
#   front_end_test.sh TETHERIX PART
game=$1
part=$2
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs import convert compare python3
work_folder
# An X server of its own: the test runs beside the others on the shared display.
own_x_server "$work"
root=$work
export TETHERIX_TEST=1 SDL_AUDIODRIVER=none
unset TETHERIX_START TETHERIX_FIXED_DT TETHERIX_QUIT_AFTER
source "$(dirname "${BASH_SOURCE[0]}")/front_end_lib.sh"

case $part in
cockpit)
    # No idle demonstration: on a loaded machine the steps here may take
    # longer than the minute without a key that starts it.
    install_run cockpit Deathmatch/Lives:short=3 Deathmatch/Opponents:short=1 \
        Deathmatch/TimeLimit:short=5 Deathmatch/Level:short=2 EnableAttract:bool=0
    start_run cockpit
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    grep -q "names no mode" TetherixLog.txt && { echo "FAIL: no start mode was refused"; fail=1; }
    cockpit_seen cockpit
    # The view turns while Right is held and keeps its turn; Left held as
    # long turns it back. Half a second turns it well short of its stop, so
    # that both turns are alike.
    held=$(date +%s.%N)
    xdotool keydown --window "$wid" Right
    sleep 0.5
    xdotool keyup --window "$wid" Right
    held=$(awk -v a="$held" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    seen differs turned cockpit 0.03
    echo "Right turned the view: difference $d"
    gt "${d:-0}" 0.03 || { echo "FAIL: Right did not turn the view"; fail=1; }
    new_frames
    xdotool keydown --window "$wid" Left
    sleep $held
    xdotool keyup --window "$wid" Left
    new_frames
    shot back
    # The deathmatch radio is left of Launch, where the focus starts; its
    # page takes the place of the high scores.
    key shift+Tab
    key Return
    seen differs deathmatch_page back 0.005
    echo "the deathmatch radio changed the picture by $d"
    gt "${d:-0}" 0.005 || { echo "FAIL: Enter on the deathmatch radio changed nothing"; fail=1; }
    grep -q "^DEATH, Lives" TetherixLog.txt && { echo "FAIL: a match started before Launch"; fail=1; }
    key Tab
    key Return
    # The page's values from the settings file: 3 lives, 1 opponent, 5
    # minutes, arena 2.
    expect_lines "Launch did not start the deathmatch" \
        "^DEATH, Lives: 3, Opponents: 1, Timelimit: 5, Level: 2$" 1 30
    seen differs match deathmatch_page 0.05
    gt "${d:-0}" 0.05 || { echo "FAIL: the match does not show"; fail=1; }
    # The pause menu's focus starts on Continue; End Game is above it. The
    # menu takes the keyboard in the frame that opens it: the keys after
    # Escape wait for the frames after that one.
    key Escape
    key Up
    key Return
    expect_lines "End Game did not lead back to the front end" "^$entered" 2 60
    cockpit_seen results
    # A match left by the pause menu offline has no results to show, and it
    # was not a host that ended it.
    after=$(sed -n '/^DEATH, Lives/,$p' TetherixLog.txt | grep '^Lobby:')
    echo "after the match: $after"
    echo "$after" | grep -q 'Lobby: The host has ended the game' && { echo "FAIL: a match left alone says the host ended it"; fail=1; }
    [ -n "$TETHERIX_E2E_KEEP" ] && cp TetherixLog.txt "$TETHERIX_E2E_KEEP/front_end_cockpit.txt"
    close_game
    ;;
arcade)
    install_run arcade EnableLaunch:bool=1
    start_run arcade
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    new_frames 5
    grep -q "^ARCADE" TetherixLog.txt && { echo "FAIL: the arcade game started by itself"; fail=1; }
    key Return
    # The cinematic lasts about 40 s before the game: a lit picture of it
    # while the log has no arcade game yet.
    cinematic() {
        shot cinematic
        mean=$(convert "$root/cinematic.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)
        log_has "^ARCADE" && return 0
        gt "${mean:-0}" 0.01
    }
    seen cinematic
    grep -q "^ARCADE" TetherixLog.txt && { echo "FAIL: the arcade game started without the cinematic"; fail=1; }
    echo "the cinematic: mean $mean"
    gt "${mean:-0}" 0.01 || { echo "FAIL: the cinematic is black"; fail=1; }
    expect_lines "the cinematic did not lead to the arcade game" "^ARCADE, Lives: " 1 120
    close_game
    ;;
exit)
    # A fixed step, with frames a refresh period apart: the exit picture's
    # 60 frames are caught while the game is let on a few at a time. No
    # idle demonstration on the way.
    export TETHERIX_FIXED_DT=0.05
    unset TETHERIX_VSYNC
    install_run exit EnableAttract:bool=0
    start_run exit
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    cockpit_seen before
    before=$(stat -c %Y.%s Tetherix.cfg)
    # Credits, Exit and Launch from left to right under the menus.
    click_at 187 385
    seen differs credits before 0.03
    echo "the credits differ from the cockpit by $d"
    gt "${d:-0}" 0.03 || { echo "FAIL: Credits did not show the credits"; fail=1; }
    key Escape
    expect_lines "the credits did not lead back to the front end" "^$entered" 2 30
    cockpit_seen again
    click_at 293 385
    expect_lines "Exit did not lead to the exit picture" "^Exit picture entered" 1 30
    caught differs exitpicture again 0.03
    echo "the exit picture differs from the cockpit by $d"
    gt "${d:-0}" 0.03 || { echo "FAIL: Exit did not show the exit picture"; fail=1; }
    ended "the program after Exit"
    [ "$(stat -c %Y.%s Tetherix.cfg)" != "$before" ] || { echo "FAIL: Tetherix.cfg was not written"; fail=1; }
    python3 "$settings" read Tetherix.cfg >"$root/cfg.txt" || { echo "FAIL: Tetherix.cfg does not read back"; fail=1; }
    echo "Tetherix.cfg: $(wc -l <"$root/cfg.txt") entries, $(grep '^LastPlayer=' "$root/cfg.txt")"
    grep -qE '^LastPlayer=.+' "$root/cfg.txt" || { echo "FAIL: Tetherix.cfg names no last player"; fail=1; }
    grep -q '^Deathmatch/Level=' "$root/cfg.txt" || { echo "FAIL: Tetherix.cfg holds no page values"; fail=1; }
    grep -q '^Resolution=0$' "$root/cfg.txt" || { echo "FAIL: Tetherix.cfg lost the display mode"; cat "$root/cfg.txt"; fail=1; }
    ;;
results)
    # The deathmatch page shown from the start, at most three minutes on a
    # fixed step of 0.05 s (3,600 frames): the time limit (or the opponent's
    # end) ends the match, and the front end shows its table. No idle
    # demonstration afterwards.
    export TETHERIX_FIXED_DT=0.05
    install_run results GameMode:short=3 Deathmatch/Lives:short=3 Deathmatch/Opponents:short=1 \
        Deathmatch/TimeLimit:short=3 Deathmatch/Level:short=1 EnableAttract:bool=0
    start_run results
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    key Return
    expect_lines "Launch did not start the deathmatch" \
        "^DEATH, Lives: 3, Opponents: 1, Timelimit: 3, Level: 1$" 1 30
    busy_until lines_or_end "^$entered" 2
    expect_lines "the match did not end and lead back to the front end" "^$entered" 2 0
    cockpit_seen results
    # The table's lines, which the front end adds as it enters after the
    # match (its entry line follows them): an empty line, "name: score" from
    # the last row to the first, then "Game Over".
    after=$(awk '/^DEATH, Lives/ { on = 1 } on && /^Front end entered/ { exit } on' TetherixLog.txt | grep '^Lobby:')
    echo "after the match:"
    echo "$after" | sed 's/^/    /'
    echo "$after" | grep -qE '^Lobby: .+: ' || { echo "FAIL: no results lines after the match"; fail=1; }
    echo "$after" | grep -qx 'Lobby: Game Over' || { echo "FAIL: no \"Game Over\" after the results"; fail=1; }
    [ -n "$TETHERIX_E2E_KEEP" ] && cp TetherixLog.txt "$TETHERIX_E2E_KEEP/front_end_results.txt"
    close_game
    ;;
idle)
    # 60 s at 0.05 s a frame are 1,200 frames; the demonstration's three
    # minutes 3,600 more.
    export TETHERIX_FIXED_DT=0.05
    install_run idle
    start_run idle
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    busy_until lines_or_end "^DEATH, Lives: 5, Opponents: 4, Timelimit: 3, Level: 4$" 1
    expect_lines "idling did not start the demonstration" \
        "^DEATH, Lives: 5, Opponents: 4, Timelimit: 3, Level: 4$" 1 0
    demo() {
        shot demo
        colours=$(convert "$root/demo.png" -format '%k' info: 2>/dev/null)
        gt "${colours:-0}" 200
    }
    seen demo
    echo "the demonstration: $colours colours"
    gt "${colours:-0}" 200 || { echo "FAIL: the demonstration shows no match"; fail=1; }
    busy_until lines_or_end "^$entered" 2
    expect_lines "the demonstration did not lead back to the front end" "^$entered" 2 0
    # In that order, and nothing else entered on the way.
    order=$(grep -E "^($entered|DEATH, Lives|ARCADE)" TetherixLog.txt | cut -c1-12 | tr '\n' '|')
    echo "the road: $order"
    [ "$order" = "Front end en|DEATH, Lives|Front end en|" ] || { echo "FAIL: the road was '$order'"; fail=1; }
    cockpit_seen back
    close_game
    ;;
*)
    echo "FAIL: no part '$part'"
    exit 1
    ;;
esac

[ $fail -eq 0 ] && echo "front end test ($part) passed"
exit $fail
