#!/bin/bash
# Start-up checks of the game, each in a working directory where the
# installer has installed the game (from the build's medium, with its own
# registry file): the DirectX version, the game-data file and the
# installation values decide whether the game reaches its main loop or
# shows which message box (logged under TETHERIX_TEST=1) and stops.
#   startup_test.sh TETHERIX GAME_DATA
game=$1
data=$2
build=$(dirname "$(dirname "$game")")
install="$(dirname "$0")/../../scripts/make-play-folder.sh"
if [ -z "$DISPLAY" ]; then echo "FAIL: no X display (run under xvfb-run)"; exit 1; fi
fail=0
export TETHERIX_TEST=1 TETHERIX_QUIT_AFTER=5

# scenario NAME DIRECTX VERSION DATA(ok|missing|short|nostrings|nocockpit) EXIT MESSAGE [LOG LINE]
scenario() {
    local name=$1 dx=$2 version=$3 gdt=$4 want=$5 message=$6 line=${7:-}
    local work
    work=$(mktemp -d)
    (
        cd "$work" || exit 1
        export TETHERIX_REGISTRY="$work/registry.reg"
        # The machine's DirectX, then the install beside it.
        printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX]\n"Version"="%s"\n' "$dx" >registry.reg
        XDG_DATA_HOME="$work/.home/data" XDG_CONFIG_HOME="$work/.home/config" \
            bash "$install" "$build" "$work" >/dev/null || exit 1
        # An install of another version, or damaged data.
        [ "$version" = 1.0 ] || sed -i "s/^\"Version\"=\"1.0\"\$/\"Version\"=\"$version\"/" registry.reg
        case $gdt in
        missing) rm Tetherix.gdt ;;
        short) head -c -1 "$data" >Tetherix.gdt ;;
        # The string section and table renamed in the directory: the file keeps its size.
        nostrings) perl -0777 -pe 's/\x07\x00Strings/\x07\x00Strungs/g' "$data" >Tetherix.gdt ;;
        # The cockpit's model (and its music) renamed: the front end cannot load.
        nocockpit) perl -0777 -pe 's/\x07\x00Cockpit/\x07\x00Cackpit/g' "$data" >Tetherix.gdt ;;
        esac
        timeout 120 "$game" >stdout.txt 2>&1
        status=$?
        ok=1
        [ "$status" = "$want" ] || { echo "FAIL $name: exit status $status, wanted $want"; ok=0; }
        if [ -n "$message" ]; then
            grep -qF -- "$message" TetherixLog.txt || { echo "FAIL $name: no message '$message'"; ok=0; }
        elif grep -q '^MessageBox' TetherixLog.txt; then
            echo "FAIL $name: unexpected $(grep '^MessageBox' TetherixLog.txt)"; ok=0
        fi
        if [ -n "$line" ] && ! grep -qxF -- "$line" TetherixLog.txt; then
            echo "FAIL $name: no log line '$line'"; ok=0
        fi
        [ $ok = 1 ] && echo "ok $name" || { sed 's/^/    /' TetherixLog.txt | tail -20; exit 1; }
    ) || fail=1
    rm -rf "$work"
}

# RunApp returns -3 when start-up fails: exit status 253.
# The default display mode is full screen at 640 x 480.
scenario "starts" 4.07.00.0700 1.0 ok 0 "" "Display mode 640x480x32"
scenario "old DirectX" 4.06.00.0000 1.0 ok 253 "MessageBox [Tetherix Demo]: Tetherix Requires DirectX Version 7 or Later."
scenario "no game data" 4.07.00.0700 1.0 missing 253 "Unable to Read Game Data File [0]"
scenario "wrong version" 4.07.00.0700 1.1 ok 253 "MessageBox [Tetherix Demo]: Incomplete Installation [1]"
scenario "wrong size" 4.07.00.0700 1.0 short 253 "MessageBox [Tetherix Demo]: Incomplete Installation [3]"
scenario "no string table" 4.07.00.0700 1.0 nostrings 253 "Unable to Read Game Data File [1]" "Missing string table Strings"
scenario "no cockpit" 4.07.00.0700 1.0 nocockpit 253 "Unable to Read Game Data File [2]"
exit $fail
