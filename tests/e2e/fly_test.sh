#!/bin/bash
# The local craft flown by keys typed with xdotool in a running deathmatch,
# checked from the craft lines the digest switch writes ("Craft <frame>
# <state> <x> <y> <z> <nose x> <nose y> <nose z> <jumps> <shells> <torch>"):
# thrust (Up) moves it along its nose, Left turns the nose, Space lights the
# torch (counted, and its beam seen in the window), F1 jumps through
# hyperspace far across the planet.
game=$1
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"
needs_display
needs import convert identify
work_folder
export TETHERIX_TEST=1 TETHERIX_START=deathmatch:1
export TETHERIX_DIGEST=5
install_here

start_game "$game"
focus_game

# Holds a key until the test given after it passes on the newest craft line:
# how far the craft gets in a second depends on the frame rate a loaded
# machine allows, what it does with the key does not.
hold_until() {
    local key=$1
    shift
    xdotool keydown --window "$wid" "$key"
    wait_until $patience "$@"
    xdotool keyup --window "$wid" "$key"
}
nose_turned() {
    c=($(last))
    turn=$(awk -v ax="${b[6]}" -v ay="${b[7]}" -v az="${b[8]}" -v bx="${c[6]}" -v by="${c[7]}" -v bz="${c[8]}" \
        'BEGIN { print ax * bx + ay * by + az * bz }')
    check "$turn < 0.98"
}
# Fields: 4-6 position, 7-9 nose, 10 jumps, 12 torch.
wait_until $patience craft_flies
a=($(last))
[ "${a[2]}" = 1 ] || { echo "FAIL: the craft never flies: ${a[*]}"; kill $pid; exit 1; }

hold_until Up along_nose
along_nose
echo "thrust: ${along} units along the nose"
check "$along > 10" || { echo "FAIL: thrust did not move the craft forward (${a[*]} -> ${b[*]})"; fail=1; }

b=($(last))
hold_until Left nose_turned
nose_turned
echo "turn: the nose's cosine to before $turn"
check "$turn < 0.98" || { echo "FAIL: Left did not turn the craft (${b[*]} -> ${c[*]})"; fail=1; }

# The torch, the one weapon a craft carries at launch: counted in the craft
# lines and seen in the picture, a blue-white beam ahead of the craft (above
# it, from the camera behind) that the picture before firing does not have.
import -window "$wid" "$work/before.png"
before=$(grep -c '^Craft ' TetherixLog.txt)
burning() { tail -n +"$before" TetherixLog.txt | grep '^Craft ' | awk '$12 == 1' | wc -l; }
# Two craft lines with the torch burning: ten frames of the beam drawn.
torch_drawn() { [ "$(burning)" -ge 2 ]; }
xdotool keydown --window "$wid" space
wait_until $patience torch_drawn
import -window "$wid" "$work/firing.png"
xdotool keyup --window "$wid" space
burning=$(burning)
echo "fire: $burning craft lines with the torch burning"
check "$burning > 0" || { echo "FAIL: Space did not fire the torch"; fail=1; }
[ -n "$TETHERIX_E2E_KEEP" ] && cp "$work/before.png" "$work/firing.png" "$TETHERIX_E2E_KEEP"/
beam() { # blue-white pixels in the middle third of the upper half
    local w h
    w=$(identify -format '%w' "$1"); h=$(identify -format '%h' "$1")
    convert "$1" -crop "$((w / 3))x$((h / 4))+$((w / 3))+$((h / 4))" +repage \
        -fx 'b > 0.8 && g > 0.7' -format '%[fx:int(mean*w*h)]' info:
}
lit=$(beam "$work/firing.png")
dark=$(beam "$work/before.png")
echo "beam pixels: $dark before, $lit firing"
check "$lit > $dark + 40" || { echo "FAIL: the torch's beam is not in the picture"; fail=1; }

d=($(last))
jumped() { e=($(last)); [ "${e[9]}" != "${d[9]}" ]; }
xdotool key --window "$wid" F1
wait_until $patience jumped
# The line after the jump's: the craft where the jump took it.
after=$(grep -c '^Craft ' TetherixLog.txt)
wait_until $patience eval '[ "$(grep -c "^Craft " TetherixLog.txt)" -gt "$after" ]'
e=($(last))
jump=$(awk -v ax="${d[3]}" -v ay="${d[4]}" -v az="${d[5]}" -v bx="${e[3]}" -v by="${e[4]}" -v bz="${e[5]}" \
    'BEGIN { print sqrt((bx - ax) ^ 2 + (by - ay) ^ 2 + (bz - az) ^ 2) }')
echo "hyperspace: moved $jump units, jumps ${d[9]} -> ${e[9]}"
check "$jump > 300" || { echo "FAIL: F1 did not jump (${d[*]} -> ${e[*]})"; fail=1; }
[ "${e[9]}" = $((d[9] - 1)) ] || { echo "FAIL: the jump was not counted"; fail=1; }

close_game
[ $fail -eq 0 ] && echo "fly test passed"
exit $fail
