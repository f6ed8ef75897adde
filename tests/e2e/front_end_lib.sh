# Sourced by the front end's whole-program tests, after game_window.sh.
# Each run gets a working folder of its own under $root, installed the way
# the installer does, with a settings file that asks for the windowed
# display plus the entries the run names (settings_file.py's PATH:KIND=VALUE).
# Needs: root, game, fail.
settings="$(realpath "$(dirname "${BASH_SOURCE[0]}")")/settings_file.py"
entered="Front end entered"

install_run() { # name [PATH:KIND=VALUE ...]
    local name=$1
    shift
    install_in "$root/$name"
    python3 "$settings" write "$root/$name/Tetherix.cfg" Resolution:short=0 "$@"
}
# Starts the game in the run's folder (cd there), with the command-line
# arguments that follow, and gives its window the focus.
start_run() { # name [argument ...]
    cd "$root/$1" || exit 1
    export TETHERIX_REGISTRY="$root/$1/registry.reg"
    shift
    start_game "$game" "$@"
    focus_game
    # The pointer over the black sky above the cockpit's left half: over no
    # control that would take the focus, clear of the edges, where it turns
    # the view (12 % of the width, 8 % of the height), and clear of the pause
    # menu's path, which slides down the middle under it.
    local size
    size=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    xdotool mousemove --window "$wid" $((${size% *} / 5)) $((${size#* } / 6))
}
# How many lines of the log match (grep -E).
count() { grep -cE -- "$1" TetherixLog.txt 2>/dev/null || true; }
# Waits until at least $2 lines of the log match $1, for $3 seconds or the
# tests' patience, whichever is longer, while the game runs.
wait_lines() { # pattern count seconds
    wait_until $(($3 > patience ? $3 : patience)) lines_or_end "$1" "$2"
    [ "$(count "$1")" -ge "$2" ]
}
lines_or_end() { [ "$(count "$1")" -ge "$2" ] || game_ended; }
expect_lines() { # what pattern count seconds
    wait_lines "$2" "$3" "$4" && return 0
    echo "FAIL: $1 (no '$2' x$3 in the log)"
    tail -15 TetherixLog.txt
    game_ended && game_fate
    fail=1
    return 1
}
# What became of a game that ended when it should not have: its status (a
# signal shows as 128 + its number) and the end of its output.
game_fate() {
    wait $pid
    echo "the game ended with status $?; its output ends:"
    tail -20 stdout.txt
}
# A click on the cockpit's control at ($1, $2) of the window: the mouse moves
# there in small steps (each a motion the cockpit sees) and rests until
# frames have drawn the pointer there. The caller waits for what the click
# does.
click_at() { # x y
    local i
    for i in $(seq 1 20); do
        xdotool mousemove --window "$wid" $((1 + ($1 - 1) * i / 20)) $((1 + ($2 - 1) * i / 20))
        sleep 0.05
    done
    new_frames
    xdotool click 1
}
# A key typed into the window, and the frames that take it.
key() { xdotool key --window "$wid" "$@"; new_frames; }
# A picture of the window; a window that has gone gives none rather than a wait.
shot() {
    timeout 10 import -window "$wid" "$root/$1.png" 2>/dev/null
    [ -n "$TETHERIX_E2E_KEEP" ] && cp "$root/$1.png" "$TETHERIX_E2E_KEEP/" 2>/dev/null
    return 0
}
gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# The RMS difference (0..1) of two pictures.
differ() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
# The cockpit as the front end shows it: not black, many colours, and its
# screens lit: the menu buttons (the lower left quarter) and the pages (the
# lower right quarter) each hold lit pixels (grey above 25 %).
cockpit_picture() { # file
    local f=$root/$1.png colours mean left right
    colours=$(convert "$f" -format '%k' info: 2>/dev/null)
    mean=$(convert "$f" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)
    lit() { convert "$f" -gravity "$1" -crop 50%x50%+0+0 +repage -colorspace Gray -threshold 25% \
        -format '%[fx:mean]' info: 2>/dev/null; }
    left=$(lit SouthWest)
    right=$(lit SouthEast)
    echo "$1: $colours colours, mean $mean, lit menus $left, lit pages $right"
    gt "${mean:-0}" 0.02 || { echo "FAIL: $1 is black"; fail=1; }
    gt "${colours:-0}" 500 || { echo "FAIL: $1 has $colours colours: no cockpit"; fail=1; }
    gt "${left:-0}" 0.01 || { echo "FAIL: $1: the cockpit's menus are not lit"; fail=1; }
    gt "${right:-0}" 0.01 || { echo "FAIL: $1: the cockpit's pages are not lit"; fail=1; }
}
# Pictures of the window until one shows the cockpit (it fades in from black
# and comes after other screens), then the verdict on that one.
cockpit_seen() { # name
    seen cockpit_lit "$1"
    cockpit_picture "$1"
}
cockpit_lit() {
    local fail=0
    shot "$1"
    cockpit_picture "$1" >/dev/null
    [ $fail -eq 0 ]
}
# Whether a new picture $1 differs from the picture $2 by more than $3 (RMS),
# with the difference in d.
differs() { # name from-name limit
    shot "$1"
    d=$(differ "$root/$2.png" "$root/$1.png")
    gt "${d:-0}" "$3"
}
