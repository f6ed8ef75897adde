#!/bin/bash
# The cockpit as a player sees it, from outside under X: screenshots read by
# tesseract and compared with golden images (ImageMagick). One part per run:
#   menus    - the windowed 640 x 480 game at start: at least four of the
#              eight menu words are read from the screenshot;
#   dialogs  - the view drawn back (the settings' "CockpitZoom" at -0.6,
#              no auto-zoom) shows the high-score page's Reset button at the
#              right edge; a press held 400 ms there opens the confirm
#              dialog, whose question and buttons tesseract reads and whose
#              picture matches its golden image; Escape closes it.
#   controls - the controls page chosen by keys (Tab to its radio, Enter),
#              the view turned to it by the arrow keys and zoomed by the
#              wheel; a press held on its Configure button opens the
#              controller configuration, whose captions and buttons
#              tesseract reads and whose picture matches its golden image;
#              a click on the Fire field, G, and a click on OK; the
#              deathmatch launched by a click saves the player file with
#              Fire on G (read back by settings_file.py), and G held in the
#              match lights the torch (the digest's craft lines).
#   chat     - started with "/host", full screen at 1024 x 768: in the
#              session T opens the chat line, whose typed words tesseract
#              reads and whose picture matches its golden image; a tap of
#              Enter sends them (the log's "Lobby:" line).
#   info     - full screen at 1024 x 768: the information screen's last line
#              (the newest line of the log's "Lobby:" lines) is read from
#              the screenshot.
#   cockpit_test.sh TETHERIX PART
# TETHERIX_UPDATE_GOLDEN=1 writes the golden images instead of comparing;
# TETHERIX_E2E_KEEP=DIR keeps the screenshots there.
game=$1
part=$2
golden=$(realpath "$(dirname "${BASH_SOURCE[0]}")")/golden
if [ -z "$DISPLAY" ]; then echo "FAIL: no X display (run under xvfb-run)"; exit 1; fi
# The chat part hosts on the game's default port: in a network namespace of
# its own where one can be had, so that no other run holds the port.
if [ "$part" = chat ] && [ -z "$TETHERIX_NETNS" ] && unshare -rn true 2>/dev/null; then
    export TETHERIX_NETNS=1
    exec unshare -rn sh -c 'ip link set lo up && exec bash "$0" "$@"' "${BASH_SOURCE[0]}" "$@"
fi
root=$(mktemp -d)
work=$root # new_frames keeps its pictures there
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$root"' EXIT
fail=0
export TETHERIX_TEST=1 SDL_AUDIODRIVER=none
unset TETHERIX_START TETHERIX_FIXED_DT TETHERIX_QUIT_AFTER
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
source "$(dirname "${BASH_SOURCE[0]}")/front_end_lib.sh"

menu_words="Solo Host Join Arcade Deathmatch Launch Exit Credits"

# The words tesseract reads in a screenshot, one a line, in lower case: the
# picture grey, enlarged and cut at a few levels, each read as scattered
# text and as a block. The cockpit's keys are dark text on light keys at an
# angle over a dark panel; with "light" the text is light on dark (the
# dialogs), and the picture is turned over for tesseract.
words_in() { # image [light]
    local r t p sizes="200 400" levels="40 50 60" modes="11 12" turn=
    if [ "$2" = light ]; then
        sizes=400 levels="20 25 30 35" modes="6 7" turn=-negate
    fi
    for r in $sizes; do
        for t in $levels; do
            convert "$1" -colorspace Gray -filter Catrom -resize $r% -threshold $t% $turn "$1.ocr.png"
            for p in $modes; do tesseract "$1.ocr.png" - --psm $p 2>/dev/null; done
        done
    done | tr -cs 'A-Za-z?' '\n' | tr 'A-Z' 'a-z' | sort -u
}
# Where tesseract finds a word in a screenshot: "x y", its centre in the
# window's pixels; nothing when it is not there.
find_word() { # image word
    local t
    for t in 50 40 60; do
        convert "$1" -colorspace Gray -filter Catrom -resize 300% -threshold $t% "$1.find.png"
        tesseract "$1.find.png" - --psm 11 tsv 2>/dev/null | awk -F'\t' -v w="$2" '
            NR > 1 && tolower($12) == tolower(w) { printf "%d %d\n", ($7 + $9 / 2) / 3, ($8 + $10 / 2) / 3; f = 1; exit }
            END { exit !f }' && return 0
    done
    return 1
}
# Waits up to $3 seconds until a screenshot shows all the words of $2 in
# the parts of the window named by the geometries that follow (light text
# on dark).
wait_words() { # name "words" seconds geometry...
    local name=$1 words=$2 deadline=$((SECONDS + $3)) w g i missing
    shift 3
    while :; do
        shot "$name"
        i=0
        for g in "$@"; do
            i=$((i + 1))
            convert "$root/$name.png" -crop "$g" +repage "$root/$name.$i.png"
            words_in "$root/$name.$i.png" light
        done | sort -u >"$root/$name.txt"
        missing=
        for w in $words; do
            grep -qxF "$(echo "$w" | tr 'A-Z' 'a-z')" "$root/$name.txt" || missing="$missing $w"
        done
        [ -z "$missing" ] && return 0
        [ $SECONDS -ge $deadline ] && { echo "FAIL: $name does not show:$missing (read: $(tr '\n' ' ' <"$root/$name.txt"))"; fail=1; return 1; }
        sleep 1
    done
}
# A press held 400 ms at (x, y) of the window, the pointer brought there in
# small steps first and left to rest.
hold_at() { # x y
    local i
    for i in $(seq 1 10); do
        xdotool mousemove --window "$wid" $((320 + ($1 - 320) * i / 10)) $((240 + ($2 - 240) * i / 10))
        sleep 0.05
    done
    sleep 1
    xdotool mousedown 1
    sleep 0.4
    xdotool mouseup 1
}
# The picture of a dialog against its golden image: the part of the window
# that the dialog covers, compared by the dialog's own drawing (its text and
# frames, bright in red), which the veiled cockpit behind it never reaches:
# where the view stood when the dialog opened depends on the frames before.
# The dialog fades in, so new screenshots are taken until one matches, for
# up to $5 seconds (default 60).
golden_dialog() { # name image geometry allowed [seconds]
    local d deadline=$((SECONDS + ${5:-60}))
    drawing() { convert "$1" -channel R -separate +channel -threshold 55% "$2"; }
    while :; do
        convert "$2" -crop "$3" +repage "$root/$1.png"
        [ -n "$TETHERIX_E2E_KEEP" ] && cp "$root/$1.png" "$TETHERIX_E2E_KEEP/"
        if [ -n "$TETHERIX_UPDATE_GOLDEN" ]; then
            cp "$root/$1.png" "$golden/$1.png"
            return
        fi
        [ -f "$golden/$1.png" ] || { echo "FAIL: no golden image $golden/$1.png"; fail=1; return; }
        drawing "$root/$1.png" "$root/$1.drawn.png"
        drawing "$golden/$1.png" "$root/$1.golden.png"
        d=$(compare -metric AE "$root/$1.drawn.png" "$root/$1.golden.png" null: 2>&1 | awk '{ printf "%d", $1 }')
        [ "${d:-999999}" -le "$4" ] && { echo "$1: $d pixels differ from the golden image"; return; }
        if [ $SECONDS -ge $deadline ]; then
            echo "FAIL: $1 differs from its golden image ($d pixels)"
            fail=1
            return
        fi
        sleep 1
        shot "$1.again"
        set -- "$1" "$root/$1.again.png" "$3" "$4" "${5:-60}"
    done
}
# The keyboard picture of the controls page: "x y n", the place in the
# window of the rightmost of the 20-pixel squares that are at least 30 %
# the flat colour of its keys, and how many such squares there are (0: not
# in sight). The pods' models share the colour, but their page lies left of
# the player screen.
keyboard_picture() { # image
    convert "$1" -fuzz 3% -fill white -opaque '#8F3615' -fill black +opaque white -colorspace Gray \
        -scale 5% -depth 8 txt:- | awk -F'[ ,:()]+' '
        NR > 1 && $5 >= 77 && (n == 0 || $1 > x) { x = $1; y = $2; n++ }
        END { printf "%d %d %d\n", x * 20 + 10, y * 20 + 10, n }'
}
# The Configure button below the right end of the keyboard picture at
# ($2, $3): "x y", the middle of its bright border, when one of a button's
# size is there.
configure_button() { # image x y
    local x=$(($2 - 80)) y=$(($3 - 20)) box
    box=$(convert "$1" -crop 180x110+$x+$y +repage -fuzz 12% -fill white -opaque '#ED5721' \
        -fill black +opaque white -format '%@' info:)
    echo "$box" | awk -F'[x+]' -v x=$x -v y=$y '
        $1 >= 30 && $1 <= 120 && $2 >= 15 && $2 <= 60 { printf "%d %d\n", x + $3 + $1 / 2, y + $4 + $2 / 2; f = 1 }
        END { exit !f }'
}
# A key held for $2 seconds: the arrow keys turn the head, faster the longer
# they are held.
tap() { # key seconds
    xdotool keydown --window "$wid" "$1"
    sleep "$2"
    xdotool keyup --window "$wid" "$1"
}
# How long to hold an arrow key to turn the view by about $1 pixels, a turn
# of $2 pixels taking a second; from a twentieth of a second to a third.
tap_for() { awk -v d="$1" -v k="$2" 'BEGIN { t = sqrt(d / k); printf "%.2f", (t < 0.05 ? 0.05 : t > 0.33 ? 0.33 : t) }'; }
# Whether two places "x y" lie within 6 pixels of each other.
near() { [ $((${1} - ${3})) -le 6 ] && [ $((${3} - ${1})) -le 6 ] && [ $((${2} - ${4})) -le 6 ] && [ $((${4} - ${2})) -le 6 ]; }
case $part in
menus)
    install_run menus
    start_run menus
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    sleep 3 # the fade in from black takes 2 s
    shot start
    words_in "$root/start.png" >"$root/start.txt"
    read=0
    seen=
    for w in $menu_words; do
        if grep -qx "$(echo "$w" | tr 'A-Z' 'a-z')" "$root/start.txt"; then
            read=$((read + 1))
            seen="$seen $w"
        fi
    done
    echo "menu words read at 640 x 480: $read of 8:$seen"
    [ $read -ge 4 ] || { echo "FAIL: only $read menu words are legible"; fail=1; }
    close_game
    ;;
dialogs)
    # Drawn back, the view shows the pages beside the menus; the Arcade
    # radio is on, and its page, the high scores, lies at the right edge.
    install_run dialogs CockpitZoom:float=-0.6 AutoZoom:bool=0 EnableAttract:bool=0
    start_run dialogs
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    cockpit_seen before
    # The Reset button, half behind the right side bar.
    hold_at 612 254
    # The dialog (its question) and its two buttons in the window, at 640 x
    # 480.
    dialog=300x120+170+180
    ok=80x18+217+262
    cancel=86x18+341+262
    wait_words confirm "Reset the high scores? OK Cancel" 60 "$dialog" "$ok" "$cancel"
    golden_dialog confirm_dialog "$root/confirm.png" "$dialog" 150
    key Escape
    closed() {
        shot closed
        convert "$root/closed.png" -crop "$dialog" +repage "$root/closed.part.png"
        words_in "$root/closed.part.png" light >"$root/closed.txt"
        ! grep -qx 'scores?' "$root/closed.txt"
    }
    seen closed || { echo "FAIL: Escape left the confirm dialog open"; fail=1; }
    [ -n "$TETHERIX_E2E_KEEP" ] && cp "$root"/*.png TetherixLog.txt "$TETHERIX_E2E_KEEP/" 2>/dev/null
    close_game
    ;;
controls)
    # The deathmatch page is the game page, so that Launch starts one.
    install_run controls EnableAttract:bool=0 GameMode:short=3
    export TETHERIX_DIGEST=5
    start_run controls
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    cockpit_seen start
    # From Launch, where the focus starts: Exit, Credits, Player, Controls.
    key Tab
    key Tab
    key Tab
    key Tab
    key Return
    # The controls page shows on the player screen, up and right of the
    # view. The arrow keys turn the head toward its keyboard picture until
    # the picture lies near the middle; there the wheel zooms in, and the
    # Configure button is found below the picture's right end, twice at the
    # same place. (Its caption, a few pixels high even then, is beyond
    # tesseract; the dialog it opens is read.)
    at= zoomed=
    deadline=$((SECONDS + 2 * patience))
    while [ $SECONDS -lt $deadline ]; do
        shot page
        set -- $(keyboard_picture "$root/page.png")
        if [ "${3:-0}" -eq 0 ]; then
            tap Right 0.15 # not in sight: the page lies to the right
        else
            dx=$(($1 - 320)) dy=$(($2 - 240))
            if [ ${dx#-} -gt 40 ]; then
                tap "$([ $dx -gt 0 ] && echo Right || echo Left)" "$(tap_for ${dx#-} 2500)"
            elif [ ${dy#-} -gt 40 ]; then
                tap "$([ $dy -lt 0 ] && echo Up || echo Down)" "$(tap_for ${dy#-} 5000)"
            elif [ -z "$zoomed" ]; then
                xdotool click --repeat 20 --delay 50 4 # the wheel zooms in all the way
                zoomed=1
            elif found=$(configure_button "$root/page.png" $1 $2); then
                # Found twice at the same place: the zoom has come to rest.
                [ -n "$at" ] && near $at $found && break
                at=$found
            fi
        fi
        new_frames
    done
    [ -n "$at" ] || { echo "FAIL: the controls page's Configure button was not found"; close_game; exit 1; }
    set -- $at
    echo "Configure at $1 $2"
    hold_at "$1" "$2"
    # The dialog, 400 x 348 pixels at 480 lines, centred in the window: its
    # captions' columns, and its three buttons.
    dialog=400x348+120+66
    left=90x200+124+75
    right=90x200+327+75
    default=110x22+135+376
    ok=110x22+265+376
    cancel=110x22+397+376
    wait_words controls "Fire Forward Reverse Brake Camera Default OK Cancel" 60 \
        "$left" "$right" "$default" "$ok" "$cancel"
    golden_dialog controls_dialog "$root/controls.png" "$dialog" 1200
    # A click on Fire's field gives it the focus, and G goes there; then OK.
    click_at 468 88
    key g
    shot rebound
    click_at 320 386
    # The wheel draws the view back, and Left turns it back to the menus
    # until tesseract finds Launch there; a click on it starts the match.
    xdotool click --repeat 20 --delay 50 5
    at=
    deadline=$((SECONDS + 2 * patience))
    while [ $SECONDS -lt $deadline ]; do
        new_frames
        shot menus
        at=$(find_word "$root/menus.png" Launch) && break
        tap Left 0.2
    done
    [ -n "$at" ] || { echo "FAIL: the menus' Launch was not found"; close_game; exit 1; }
    click_at $at
    expect_lines "Launch did not start the deathmatch" "^DEATH, Lives" 1 30 || { close_game; exit 1; }
    # Leaving the front end saved the player file.
    plr=$(ls "$root"/controls/Player/*.plr 2>/dev/null | head -1)
    fire=$([ -n "$plr" ] && python3 "$settings" read "$plr" | sed -n 's/^Player0\/KeyFire=//p')
    echo "player file ${plr##*/}: KeyFire=$fire"
    [ "$fire" = 71 ] || { echo "FAIL: the player file does not hold Fire on G (71)"; fail=1; }
    expect_lines "the match writes no craft lines" "^Craft " 1 60
    before=$(($(wc -l <TetherixLog.txt) + 1))
    burning() { tail -n +"$before" TetherixLog.txt | grep '^Craft ' | awk '$12 == 1' | grep -q .; }
    xdotool keydown --window "$wid" g
    wait_until $patience burning
    xdotool keyup --window "$wid" g
    burning && echo "G lit the torch" || { echo "FAIL: G held in the match did not light the torch"; fail=1; }
    [ -n "$TETHERIX_E2E_KEEP" ] && cp "$root"/*.png "$TETHERIX_E2E_KEEP/" 2>/dev/null
    close_game
    ;;
chat)
    # Full screen at 1024 x 768: the line's text, at 0.7 of the heads-up
    # font, is a few pixels high at 480 lines.
    install_run chat EnableAttract:bool=0 Resolution:short=4
    start_run chat /host
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    expect_lines "no session was hosted" "^Roster: \\*" 1 60 || { close_game; exit 1; }
    sleep 3
    key t
    xdotool type --window "$wid" --delay 100 "hello orbit"
    sleep 1
    # The chat line: 768 x 20 units of 1/600 of the height, across the
    # screen's middle, three lines above its bottom edge.
    line=983x26+21+678
    wait_words chat "hello orbit" 60 "$line"
    golden_dialog chat_window "$root/chat.png" "$line" 40
    # A real tap of Enter (XTest, to the focused window), as quick as a
    # player's, sends the line: the host's log shows it.
    focus_game
    xdotool key Return
    expect_lines "Enter did not send the chat line" "^Lobby: .*hello orbit" 1 30
    close_game
    ;;
info)
    install_run info Resolution:short=4 EnableAttract:bool=0
    start_run info
    expect_lines "the front end was not entered" "^$entered" 1 30 || exit 1
    norm() { tr 'A-Z' 'a-z' | tr -cd 'a-z0-9.'; }
    # The information screen, below the pages at the right, in the part of
    # the screen it covers at 1024 x 768; the line is drawn some frames after
    # the log has it, and the cockpit fades in.
    legible() {
        shot info
        local geometry
        geometry=$(identify -format '%w %h' "$root/info.png" | awk '{
            printf "%dx%d+%d+%d", $1 * 280 / 1024, $2 * 160 / 768, $1 * 730 / 1024, $2 * 490 / 768 }')
        convert "$root/info.png" -crop "$geometry" +repage "$root/info_screen.png"
        last=$(grep '^Lobby: ' TetherixLog.txt | tail -1 | cut -c8-)
        said=$(tesseract "$root/info_screen.png" - --psm 6 2>/dev/null | tr -s ' \n' '  ')
        case "$(echo "$said" | norm)" in
        *"$(echo "$last" | norm)"*) return 0 ;;
        esac
        return 1
    }
    seen legible || { echo "FAIL: the information screen's last line is not legible"; fail=1; }
    [ -n "$TETHERIX_E2E_KEEP" ] && cp "$root/info_screen.png" "$TETHERIX_E2E_KEEP/"
    echo "the last line \"$last\"; tesseract reads \"$said\""
    close_game
    ;;
*)
    echo "FAIL: no part '$part'"
    exit 1
    ;;
esac

[ $fail -eq 0 ] && echo "cockpit test ($part) passed"
exit $fail
