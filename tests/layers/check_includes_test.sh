#!/bin/bash
# The include checker and the world's include cycle report on temporary copies of the
# tree: each passes on the tree as it is and fails on each kind of fault it guards against.
#   check_includes_test.sh SOURCE_DIR
set -uo pipefail
src=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Copies the tree (sources, scripts, no build folders) to $work/tree.
fresh_copy() {
    rm -rf "$work/tree"
    mkdir "$work/tree"
    (cd "$src" && find . -mindepth 1 -maxdepth 1 ! -name '.git' ! -name 'build*' -print0 |
        xargs -0 cp -r -t "$work/tree")
}

# The command expect runs on the copy: the include checker, then the cycle report.
checker=(bash "$work/tree/.ci/check-includes" "$work/tree")

# expect pass|fail NAME [OUTPUT-TEXT]: runs the checker on the copy.
expect() {
    local want=$1 name=$2 text=${3:-}
    local out rc
    out=$("${checker[@]}" 2>&1)
    rc=$?
    if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -ne 1 ]; }; then
        echo "FAIL: $name: expected the checker to $want, it exited $rc:"
        echo "$out"
        failures=$((failures + 1))
    elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL: $name: the checker's report does not name \"$text\":"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

add_line() { # FILE LINE: puts LINE at the top of FILE
    sed -i "1i $2" "$1"
}

fresh_copy
expect pass "the tree as it is" "include check passed"

fresh_copy
add_line "$work/tree/core/log.cpp" '#include "display/mesh.h"'
expect fail "core includes the display" 'core/log.cpp:1: core/ may not include "display/mesh.h"'

fresh_copy
add_line "$work/tree/display/mesh.cpp" '#include "world/physics/rigid_body.h"'
expect fail "the display includes the world" 'display/mesh.cpp:1'

fresh_copy
add_line "$work/tree/sound/sample.cpp" '#include "net/wire.h"'
expect fail "one device includes another" 'sound/sample.cpp:1'

fresh_copy
add_line "$work/tree/display/mesh.cpp" '#include "../world/physics/rigid_body.h"'
expect fail "a relative path up into the world" 'display/mesh.cpp:1'

fresh_copy
add_line "$work/tree/input/bindings.cpp" '#include <SDL2/SDL.h>'
expect fail "SDL outside platform" "Platform headers outside platform/"

fresh_copy
add_line "$work/tree/tests/core/log_test.cpp" '#include "sound/sample.h"'
expect fail "a core test includes the sound" 'tests/core/log_test.cpp:1'

fresh_copy
rm -r "$work/tree/net"
expect fail "a required folder is missing" "required folder net/ is missing"

fresh_copy
mkdir "$work/tree/extras"
echo '#include "core/log.h"' >"$work/tree/extras/extra.cpp"
expect fail "a folder with sources but no row" "extras/ holds sources but has no row"

fresh_copy
mkdir -p "$work/tree/ui"
echo '#include "world/physics/rigid_body.h"' >"$work/tree/ui/hud.cpp"
expect pass "an optional folder, once it exists, includes below it"
echo '#include "session/screen.h"' >>"$work/tree/ui/hud.cpp"
expect fail "an optional folder, once it exists, includes above it" 'ui/hud.cpp:2'

# The order inside world/.
fresh_copy
add_line "$work/tree/world/pods/pod.cpp" '#include "world/pools/world_pool.h"'
expect fail "a world part includes a part above it" \
    'world/pods/pod.cpp:1: world/pods/ may not include "world/pools/world_pool.h"'

fresh_copy
add_line "$work/tree/world/brains/brain.cpp" '#include "world/castles/castle.h"'
expect fail "a world part includes a part beside it" 'world/brains/brain.cpp:1'

fresh_copy
add_line "$work/tree/world/effects/chunk.cpp" '#include "../crafts/player_pod.h"'
expect fail "a relative path up inside the world" 'world/effects/chunk.cpp:1'

fresh_copy
add_line "$work/tree/world/physics/collider.cpp" '#include "world/match_link.h"'
add_line "$work/tree/world/pools/world_pool.cpp" '#include "world/physics/collider.h"'
expect pass "the match link from the lowest part, a part from the highest"

fresh_copy
add_line "$work/tree/world/match_link.h" '#include "world/physics/collider.h"'
expect fail "the match link includes a part" 'world/match_link.h:1'

fresh_copy
mkdir "$work/tree/world/extras"
echo '#include "world/physics/collider.h"' >"$work/tree/world/extras/extra.cpp"
expect fail "a world part with sources but no row" "world/extras/ holds sources but has no row"

fresh_copy
echo '#include "world/physics/collider.h"' >"$work/tree/world/stray.h"
expect fail "a source at the world's root" "world/stray.h sits at world/'s root"

# The include cycles between world units.
checker=(python3 "$work/tree/tools/world_include_cycles.py" "$work/tree")
fresh_copy
expect pass "no cycle outside physics in the tree as it is" "allowed cycle: physics/"

fresh_copy
add_line "$work/tree/world/effects/impact_effects.cpp" '#include "world/pods/pod.h"'
expect fail "an effect includes a pod that reaches it" \
    "include cycle: effects/chunk effects/effect_pool effects/impact_effects effects/shockwave pods/pod"

fresh_copy
add_line "$work/tree/world/pods/main_pod.h" '#include "torch.h"'
add_line "$work/tree/world/pods/torch.cpp" '#include "main_pod.h"'
expect fail "two units of one part include each other by plain names" \
    "include cycle: pods/main_pod pods/torch"

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "PASS"
