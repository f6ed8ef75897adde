# Sourced by the whole-program tests: start_game PROGRAM [ARGUMENT...] starts
# the game in the background with its output in stdout.txt, and sets pid and wid (its
# window, found by its class); without a window within ten seconds it
# stops the game and the test fails. A game that could not reach the X
# server at all (SDL then falls back to its headless driver, which a very
# busy Xvfb has been seen to cause) is started once more before failing.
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
    "$@" >stdout.txt 2>&1 &
    pid=$!
    wid=
    for _ in $(seq 1 100); do
        wid=$(xdotool search --pid $pid --classname '^GantsWindow$' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ]
}

# close_game closes the game's window and waits up to five seconds for it to
# end; a game still running, or one that ends with another status than 0,
# fails the test (fail=1).
close_game() {
    xdotool windowclose "$wid"
    for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then echo "FAIL: still running after close"; kill -9 $pid; fail=1; fi
    wait $pid
    local status=$?
    [ $status -eq 0 ] || { echo "FAIL: exit status $status"; cat stdout.txt; fail=1; }
}

# own_x_server FOLDER starts an Xvfb of its own at 1024 x 768 (the display
# number it picks itself, written into FOLDER/display), exports DISPLAY and
# sets xvfb to its pid; without a server within ten seconds the test fails.
own_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 +extension GLX -nolisten tcp 3>"$1/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 1 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    [ -s "$1/display" ] || { echo "FAIL: no X server"; exit 1; }
    export DISPLAY=":$(head -1 "$1/display")"
}

# install_pair WORK lays out two installed folders, WORK/a and WORK/b, each
# with its own registry; run_pair WORK GAME runs the game in both at once
# and waits for both (fail=1 when one ends with another status than 0).
install_pair() {
    for run in a b; do
        mkdir -p "$1/$run"
        TETHERIX_REGISTRY="$1/$run/registry.reg" bash "$TETHERIX_E2E_SEED" "$1/$run" \
            || { echo "FAIL: no installed folder"; exit 1; }
    done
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
