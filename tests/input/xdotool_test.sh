#!/bin/bash
# Keys typed with xdotool reach the input layer as the right internal codes
# and characters: for each of the US, German and French layouts (set with
# setxkbmap before the program starts, as a user's session would be), the
# probe program must report the expected key-down codes and typed
# characters. Mouse buttons, the wheel and motion are checked on the US run.
# Runs on an X server of its own, so the layout changes touch no other test.
probe=$1
if [ -z "$INPUT_TEST_OWN_X" ]; then
    # -noreset: the server must keep the layout when setxkbmap, its only
    # client at that moment, disconnects.
    exec env INPUT_TEST_OWN_X=1 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/game_window.sh"
tool_package[setxkbmap]=x11-xkb-utils
needs xdotool setxkbmap
work_folder
export TETHERIX_TEST=1

# run LAYOUT LAYOUTCODE "XDOTOOL KEYS" "DOWN CODES" "CHARACTERS" [MOUSE]
run() {
    local layout=$1 code=$2 keys=$3 downs=$4 chars=$5 mouse=$6
    setxkbmap -layout "$layout" || { echo "FAIL: setxkbmap $layout"; fail=1; return; }
    # The last run's "ready" must not be read before this run's start has
    # emptied the file: the shell opens it in the child, later.
    rm -f out.txt
    "$probe" >out.txt 2>&1 &
    local pid=$!
    wait_until $patience eval "grep -q '^ready$' out.txt || ! kill -0 $pid 2>/dev/null"
    local wid
    wid=$(xdotool search --classname '^GantsWindow$' 2>/dev/null | head -1)
    if [ -z "$wid" ] || ! grep -q '^ready$' out.txt; then
        echo "FAIL: $layout: the probe did not start"; cat out.txt; kill $pid 2>/dev/null
        wait $pid; echo "the probe ended with status $?"; fail=1; return
    fi
    xdotool mousemove --window "$wid" 100 100
    focus_game
    sleep 0.3
    # One key at a time, with time for a frame between press and release.
    for k in $keys; do xdotool key --delay 40 "$k"; sleep 0.05; done
    if [ -n "$mouse" ]; then
        xdotool mousemove_relative 10 0; sleep 0.1
        xdotool click 1; sleep 0.1
        xdotool click 3; sleep 0.1
        xdotool click 4; sleep 0.1
        xdotool click 5; sleep 0.1
        xdotool click 8; sleep 0.1
    fi
    xdotool key Escape
    wait_until $patience eval "! kill -0 $pid 2>/dev/null"
    if kill -0 $pid 2>/dev/null; then echo "FAIL: $layout: still running"; kill $pid; fail=1; fi
    wait $pid

    local got_layout got_downs got_chars
    got_layout=$(sed -n 's/^layout //p' out.txt)
    # Shift (218), Num Lock (unmapped: 0) and Escape (225) are pressed by
    # xdotool itself to reach a character, or end the run.
    got_downs=$(sed -n 's/^down //p' out.txt | grep -vx -e 0 -e 218 -e 225 | tr '\n' ' ' | sed 's/ $//')
    got_chars=$(sed -n 's/^char //p' out.txt | grep -vx 27 | tr '\n' ' ' | sed 's/ $//')
    printf '%-3s layout %-2s | %-40s | codes %s | chars %s\n' "$layout" "$got_layout" "$keys" "$got_downs" "$got_chars"
    [ "$got_layout" = "$code" ] || { echo "FAIL: $layout: layout $got_layout, expected $code"; fail=1; }
    [ "$got_downs" = "$downs" ] || { echo "FAIL: $layout: codes '$got_downs', expected '$downs'"; fail=1; }
    [ "$got_chars" = "$chars" ] || { echo "FAIL: $layout: characters '$got_chars', expected '$chars'"; fail=1; }
    if [ -n "$mouse" ]; then
        for line in "move 10 0" "button 0 down" "button 0 up" "button 1 down" "wheel forward" \
            "wheel backward" "button 3 down" "button 3 up"; do
            grep -qx "$line" out.txt || { echo "FAIL: no '$line'"; fail=1; }
        done
    fi
    [ $fail -eq 0 ] || cat out.txt
}

# Codes follow the key's place on a US keyboard; characters follow the
# layout (the game's own tables: plain letters where a real key has an
# accent). Keypad 8 and Up both give 200, typed as 200.
# US: a A y z 2 @ ; " and the keypad's 8 with Num Lock on and off, and Up
run us 1 "a shift+a y z 2 shift+2 semicolon shift+apostrophe KP_8 KP_Up Up" \
    "65 65 89 90 50 50 59 39 200 200 200" \
    "97 65 121 122 50 64 59 34 200 200 200" mouse
# German: y sits where US has Z (code 90), z where US has Y (89); ö is the
# US semicolon key and types o; § is Shift+3 and types S.
run de 3 "y z shift+z odiaeresis adiaeresis section a" \
    "90 89 89 59 39 51 65" \
    "121 122 90 111 97 83 97"
# French: AZERTY. a is the US Q key (81), q the US A key (65), z the US W
# key, w the US Z key, m the US semicolon key; & is the 1 key unshifted, 1
# is it shifted; é is the 2 key and types e.
run fr 2 "a q z w m ampersand 1 eacute comma" \
    "81 65 87 90 59 49 49 50 77" \
    "97 113 122 119 109 38 49 101 44"

[ $fail -eq 0 ] && echo "xdotool input test passed"
exit $fail
