# Sourced by the whole-program tests: start_game PROGRAM starts the game in
# the background with its output in stdout.txt, and sets pid and wid (its
# window, found by its class); without a window within ten seconds it
# stops the game and the test fails.
start_game() {
    "$1" >stdout.txt 2>&1 &
    pid=$!
    wid=
    for _ in $(seq 1 100); do
        wid=$(xdotool search --pid $pid --classname '^GantsWindow$' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    if [ -z "$wid" ]; then echo "FAIL: no window"; cat stdout.txt; kill $pid 2>/dev/null; exit 1; fi
}
