# Sourced first by the whole-program tests: what each of them starts with.
#   needs TOOL...   fails, naming the Debian package, when a tool is missing
#   needs_display   fails without an X display (run under xvfb-run)
#   work_folder     makes $work, a fresh folder, the working directory and
#                   sets fail=0; at the end every job still running (a game,
#                   an X server) is stopped and the folder removed
#   install_in FOLDER [RESOLUTION]
#                   lays FOLDER out the way the installer would, with its own
#                   registry (FOLDER/registry.reg) and, given a resolution
#                   setting, a settings file that holds it
#   install_here    installs in $work and exports its TETHERIX_REGISTRY
#   wait_until SECONDS COMMAND...
#                   runs COMMAND every tenth of a second until it succeeds
#                   (then success) or SECONDS have gone by (then failure)
#   focus_game      gives the game's window ($wid) the focus
#   log_has PATTERN [FILE]
#                   whether a line of the log (TetherixLog.txt) matches
# A wait is for an event; its limit, $patience seconds unless a test says
# otherwise, is for a machine ten times slower and busy: only a hang fails it.
patience=120
# tesseract's OpenMP threads spin while they wait for each other: beside busy
# processes one reading has taken a minute instead of half a second.
export OMP_THREAD_LIMIT=1

# The Debian package of each tool the tests use (scripts/install-deps.sh
# installs them all).
declare -A tool_package=([xdotool]=xdotool [import]=imagemagick [convert]=imagemagick
    [compare]=imagemagick [identify]=imagemagick [xwininfo]=x11-utils [xprop]=x11-utils
    [xmessage]=x11-utils [xclip]=xclip [Xvfb]=xvfb [python3]=python3 [tesseract]=tesseract-ocr [sox]=sox
    [setpriv]=util-linux [od]=coreutils [gdb]=gdb)
needs() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null 2>&1 && continue
        echo "FAIL: $tool is missing (Debian package ${tool_package[$tool]:-unknown}; scripts/install-deps.sh installs it)"
        exit 1
    done
}
needs_display() {
    if [ -z "$DISPLAY" ]; then echo "FAIL: no X display (run under xvfb-run)"; exit 1; fi
}
work_folder() {
    work=$(mktemp -d)
    trap 'end_jobs; rm -rf "$work"' EXIT
    cd "$work" || exit 1
    fail=0
}
# Stops the jobs still running (a stopped game is let go on first) and waits
# until they have gone, so that the next test on the display finds none of
# their windows.
end_jobs() {
    kill -CONT $pid 2>/dev/null
    local left
    left=$(jobs -p)
    [ -n "$left" ] || return 0
    kill $left 2>/dev/null
    wait_until 30 eval '[ -z "$(jobs -pr)" ]' || kill -9 $left 2>/dev/null
    wait 2>/dev/null
}
install_in() {
    mkdir -p "$1"
    TETHERIX_REGISTRY="$1/registry.reg" bash "$TETHERIX_E2E_SEED" "$1" \
        || { echo "FAIL: no installed folder"; exit 1; }
    [ -z "$2" ] || python3 -c 'import struct, sys; open(sys.argv[1], "wb").write(struct.pack("<HH", 3, 10) + b"Resolution" + struct.pack("<hH", int(sys.argv[2]), 0))' "$1/Tetherix.cfg" "$2"
}
install_here() {
    export TETHERIX_REGISTRY="$work/registry.reg"
    install_in "$work"
}
wait_until() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $until ] || return 1
        sleep 0.1
    done
}
log_has() { grep -qs -- "$1" "${2:-TetherixLog.txt}"; }
# The newest craft line of the digest switch ("Craft <frame> <state> ..."),
# and whether it says the local craft flies (state 1).
last() { grep -s '^Craft ' TetherixLog.txt | tail -1; }
craft_flies() { [ "$(last | cut -d' ' -f3)" = 1 ]; }
# Whether the awk condition holds.
check() { awk "BEGIN { exit !($1) }"; }
# Whether the newest craft line (into b) lies over 10 units along the nose of
# the craft line in a from where that one was (the distance in along).
along_nose() {
    b=($(last))
    along=$(awk -v ax="${a[3]}" -v ay="${a[4]}" -v az="${a[5]}" -v bx="${b[3]}" -v by="${b[4]}" -v bz="${b[5]}" \
        -v nx="${a[6]}" -v ny="${a[7]}" -v nz="${a[8]}" 'BEGIN { print (bx - ax) * nx + (by - ay) * ny + (bz - az) * nz }')
    check "$along > 10"
}
focus_game() {
    timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
}

# start_game PROGRAM [ARGUMENT...] starts the game in the background with its
# output in stdout.txt, and sets pid and wid (its window, found by its class);
# without a window within $patience seconds it stops the game and the test
# fails. A game that could not reach the X server at all (SDL then falls back
# to its headless driver, which a very busy Xvfb has been seen to cause) is
# started once more before failing.
start_game() {
    start_game_once "$@" && return 0
    if grep -q 'headless video driver' stdout.txt; then
        echo "note: the game did not reach the X server; starting it again"
        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
        start_game_once "$@" && return 0
    fi
    echo "FAIL: no window"
    cat stdout.txt
    kill $pid 2>/dev/null
    exit 1
}

start_game_once() {
    needs xdotool
    "$@" >stdout.txt 2>&1 &
    pid=$!
    wid=
    wait_until $patience game_window
    [ -n "$wid" ]
}
# Sets wid to the game's window; fails while there is none yet, and succeeds
# without one once none will come (the game ended, or went headless). Both
# the pid and the class must match (--all): by itself a class finds the
# window of another test's game that is still closing, and a picture taken of
# that one has hung until the limit.
game_window() {
    # A search has hung for good while the window was being made: it is
    # cut short, and the next one finds it.
    wid=$(timeout 10 xdotool search --all --pid $pid --classname '^GantsWindow$' 2>/dev/null | head -1)
    [ -n "$wid" ] || ! kill -0 $pid 2>/dev/null || grep -qs 'headless video driver' stdout.txt
}

# ended WHAT waits for the game to end by itself; one still running after
# $patience seconds, or one that ends with another status than 0, fails the
# test (fail=1). close_game closes the game's window first.
ended() {
    wait_until $patience game_ended
    if ! game_ended; then echo "FAIL: $1: still running"; kill -9 $pid; fail=1; fi
    wait $pid
    local status=$?
    [ $status -eq 0 ] || { echo "FAIL: $1: exit status $status"; cat stdout.txt; fail=1; }
}
close_game() {
    xdotool windowclose "$wid"
    ended "the game closed"
}

game_ended() { ! kill -0 $pid 2>/dev/null; }

# own_x_server FOLDER starts an Xvfb of its own at 1024 x 768 (the display
# number it picks itself, written into FOLDER/display), exports DISPLAY and
# sets xvfb to its pid; without a server within $patience seconds the test
# fails.
own_x_server() {
    needs Xvfb
    Xvfb -displayfd 3 -screen 0 1024x768x24 +extension GLX -nolisten tcp 3>"$1/display" 2>/dev/null &
    xvfb=$!
    wait_until $patience test -s "$1/display"
    [ -s "$1/display" ] || { echo "FAIL: no X server"; exit 1; }
    export DISPLAY=":$(head -1 "$1/display")"
}

# install_pair WORK lays out two installed folders, WORK/a and WORK/b, each
# with its own registry; run_pair WORK GAME runs the game in both at once
# and waits for both (fail=1 when one ends with another status than 0).
install_pair() {
    install_in "$1/a"
    install_in "$1/b"
}
run_pair() {
    local pids=() p
    for run in a b; do
        (cd "$1/$run" && TETHERIX_REGISTRY="$1/$run/registry.reg" "$2" >stdout.txt 2>&1) &
        pids+=($!)
    done
    for p in "${pids[@]}"; do
        wait "$p" || { echo "FAIL: a run ended with status $?"; fail=1; }
    done
}

# seen CHECK... waits for a picture: CHECK takes a new picture and judges it,
# and runs again until it holds (then success), the game ends, or $patience
# seconds have gone by (then failure). What the window shows follows the
# game's frames, not the clock: a loaded machine shows it later, not less.
seen() {
    local until=$((SECONDS + patience))
    until "$@"; do
        [ $SECONDS -lt $until ] && ! game_ended || return 1
        sleep 0.2
    done
}
# new_frames [COUNT] waits until the window ($wid) has shown COUNT (default 2)
# new frames, each a picture that differs from the one before. The second of
# two began after the first was shown, so after whatever the test did before
# the call: a key typed has then been taken (keys are latched until a frame
# reads them) and its effect drawn. A screen at rest draws the same picture
# every frame: the mouse moves a pixel to and fro, and the drawn pointer
# follows it, so that each new frame differs. Fails when no new frame comes
# within $patience seconds; succeeds at once when the game has ended.
new_frames() {
    local i
    frame_picture "$work/frame.png" || game_ended || return 1
    for ((i = 0; i < ${1:-2}; i++)); do
        nudge=$((-${nudge:--1}))
        xdotool mousemove_relative -- "$nudge" 0
        wait_until $patience new_frame || return 1
    done
}
new_frame() {
    game_ended && return 0
    frame_picture "$work/frame.next.png" || return 1
    compare -metric AE "$work/frame.png" "$work/frame.next.png" null: 2>/dev/null && return 1
    mv "$work/frame.next.png" "$work/frame.png"
}
frame_picture() { timeout 10 import -window "$wid" "$1" 2>/dev/null; }
# caught CHECK... is seen for a picture the game shows for a few frames only:
# the game is stopped (SIGSTOP) while CHECK looks and let on for a hundredth
# of a second at a time between looks, so that looking does not race the
# frames; it runs on afterwards. For a game on a fixed step
# (TETHERIX_FIXED_DT), to which the time stopped is no time.
caught() {
    local until=$((SECONDS + patience)) status=1
    kill -STOP $pid 2>/dev/null
    while :; do
        "$@" && { status=0; break; }
        [ $SECONDS -lt $until ] && ! game_ended || break
        kill -CONT $pid 2>/dev/null; sleep 0.01; kill -STOP $pid 2>/dev/null
    done
    kill -CONT $pid 2>/dev/null
    return $status
}
# busy_until CHECK... waits for CHECK (a log line many frames away) however
# long a slow machine takes, as long as the game works on: it fails when the
# game ends first, or when it has used no processor time for $patience
# seconds (a hang).
busy_until() {
    local used=-1 now still=$((SECONDS + patience))
    until "$@"; do
        game_ended && return 1
        now=$(awk '{ print $14 + $15 }' /proc/$pid/stat 2>/dev/null)
        [ "$now" = "$used" ] || { used=$now; still=$((SECONDS + patience)); }
        [ $SECONDS -lt $still ] || return 1
        sleep 0.1
    done
}
# picture_whole FILE waits until FILE (a screenshot the game writes) reads as
# a whole picture: the file appears before all of it is written. Sets size to
# its "WIDTH HEIGHT", empty when it never does.
picture_whole() {
    size=
    wait_until $patience picture_read "$1"
}
picture_read() { identify -regard-warnings "$1" >/dev/null 2>&1 && size=$(identify -format '%w %h' "$1"); }
