#!/bin/bash
# The game against hostile installations, each in an empty working directory
# with its own registry file, without a display (SDL's offscreen driver) so
# that start-up stops at its first failure:
#  - the data file, the registry file and the settings file as a FIFO, a
#    folder, a file the user may not read and a link to nothing: each ends as
#    with the file missing, at once;
#  - a registry file that cannot be read still answers the DirectX version:
#    the installation message follows, and the log says why;
#  - a data file padded by 4 GiB (sparse) fails the size check;
#  - without test mode, a message box that cannot be shown prints its text
#    on standard error;
#  - invalid TETHERIX_FIXED_DT and TETHERIX_QUIT_AFTER values are logged as
#    ignored, once (the frame count is read when start-up succeeds, so that
#    case runs on the X display).
#   hardening_test.sh TETHERIX GAME_DATA
game=$(realpath "$1")
data=$(realpath "$2")
fail=0
xdisplay=$DISPLAY
unset DISPLAY WAYLAND_DISPLAY
export TETHERIX_TEST=1 TETHERIX_QUIT_AFTER=5

# Runs the game as the given user (root: as is) in $work; sets status.
run() {
    local user=$1
    if [ "$user" = root ]; then
        (cd "$work" && timeout 120 "$game" >stdout.txt 2>stderr.txt)
    else
        (cd "$work" && timeout 120 setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
            env HOME="$work" "$game" >stdout.txt 2>stderr.txt)
    fi
    status=$?
}

# Lays out an installation in a fresh $work; the registry at $work/registry.reg.
install() {
    work=$(mktemp -d)
    chmod 755 "$work"
    export TETHERIX_REGISTRY="$work/registry.reg"
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"CDPath"="."\n"Version"="1.0"\n' >"$work/registry.reg"
    cp "$data" "$work/Tetherix.gdt"
    printf '\0\0' >"$work/Tetherix.cfg"
}

# Makes $work/$1 into kind $2.
make_kind() {
    local f=$work/$1
    rm -f "$f"
    case $2 in
    missing) ;;
    fifo) mkfifo "$f" ;;
    folder) mkdir "$f" ;;
    unreadable) echo x >"$f"; chmod 000 "$f" ;;
    link) ln -s "$f.gone" "$f" ;;
    esac
}

# The outcome of a run: exit status and the message boxes of the log.
outcome() {
    if [ -f "$work/TetherixLog.txt" ]; then
        echo "$status $(grep -a '^MessageBox' "$work/TetherixLog.txt" | tr '\n' ' ')"
    else
        echo "no log: $(cat "$work/stderr.txt")"
    fi
}

report() { # NAME OK
    if [ "$2" = 1 ]; then echo "ok $1"; else echo "FAIL $1"; sed 's/^/    /' "$work/TetherixLog.txt" | tail -15; fail=1; fi
}

# Root reads files whatever their mode: the unreadable case runs as nobody.
user=root
if [ "$(id -u)" = 0 ]; then
    if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then user=nobody; else user=; fi
    # A build in a folder that only root may enter (mktemp -d) cannot be run as nobody.
    if [ "$user" = nobody ] && ! setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        test -x "$game"; then
        user=
    fi
fi

# The outcome of a run with the file missing, as user $2.
reference() {
    install
    make_kind "$1" missing
    [ "$2" = nobody ] && chown -R nobody "$work"
    run "$2"
    outcome
    rm -rf "$work"
}

for file in Tetherix.gdt registry.reg Tetherix.cfg; do
    want_root=$(reference "$file" root)
    [ "$user" = nobody ] && want_nobody=$(reference "$file" nobody)
    for kind in fifo folder unreadable link; do
        as=root
        want=$want_root
        if [ "$kind" = unreadable ]; then
            if [ -z "$user" ]; then
                echo "skip $file as $kind: running as root without setpriv, a user nobody, or a game nobody may run"
                continue
            fi
            as=$user
            [ "$as" = nobody ] && want=$want_nobody
        fi
        install
        make_kind "$file" "$kind"
        [ "$as" = nobody ] && chown -R nobody "$work" && chown -h root "$work/$file"
        start=$SECONDS
        run "$as"
        got=$(outcome)
        ok=1
        [ "$status" = 124 ] && { echo "    $file as $kind: the game hangs"; ok=0; }
        [ "$got" = "$want" ] || { echo "    $file as $kind: '$got', wanted '$want'"; ok=0; }
        [ "${want#no log}" = "$want" ] || { echo "    $file: the game did not start: $want"; ok=0; }
        report "$file as $kind ends as when it is missing ($((SECONDS - start)) s)" $ok
        rm -rf "$work"
    done
done

# The outcomes themselves, for the two files whose absence stops the start.
install
rm "$work/Tetherix.gdt"
run root
grep -qaF 'Unable to Read Game Data File [0]' "$work/TetherixLog.txt"
report "no data file: message 3 with 0" $((! $?))
rm -rf "$work"

install
rm "$work/registry.reg"
mkdir "$work/registry.reg"
run root
ok=1
grep -qaF 'MessageBox [Tetherix Demo]: Incomplete Installation [1]' "$work/TetherixLog.txt" || ok=0
grep -qaF 'DirectX Version 7' "$work/TetherixLog.txt" && ok=0
grep -qaxF "Unable to read the registry file \"$work/registry.reg\": not a regular file" "$work/TetherixLog.txt" || ok=0
report "a registry file that is a folder: message 8 with 1, and the log says why" $ok
rm -rf "$work"

install
truncate -s +4G "$work/Tetherix.gdt"
run root
ok=1
[ "$status" = 253 ] || ok=0
grep -qaF 'MessageBox [Tetherix Demo]: Incomplete Installation [3]' "$work/TetherixLog.txt" || ok=0
report "a data file 4 GiB too large: message 8 with 3" $ok
rm -rf "$work"

install
rm "$work/Tetherix.gdt"
(cd "$work" && env -u TETHERIX_TEST timeout 120 "$game" >stdout.txt 2>stderr.txt)
status=$?
ok=1
[ "$status" = 253 ] || ok=0
grep -qF 'Unable to Read Game Data File [0]' "$work/stderr.txt" || ok=0
grep -qaF 'not shown' "$work/TetherixLog.txt" || ok=0
[ $ok = 1 ] || sed 's/^/    stderr: /' "$work/stderr.txt"
report "no display, no test mode: the message's text on standard error" $ok
rm -rf "$work"

install
rm "$work/Tetherix.gdt"
(cd "$work" && TETHERIX_FIXED_DT=fast TETHERIX_QUIT_AFTER=5x timeout 120 "$game" >stdout.txt 2>stderr.txt)
ok=1
[ "$(grep -ac 'TETHERIX_FIXED_DT "fast" is not a step in seconds: ignored' "$work/TetherixLog.txt")" = 1 ] || ok=0
report "an invalid TETHERIX_FIXED_DT is logged as ignored, once" $ok
rm -rf "$work"

if [ -z "$xdisplay" ]; then echo "FAIL: no X display (run under xvfb-run)"; exit 1; fi
install
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"CDPath"="."\n"Version"="1.0"\n' >"$work/registry.reg"
# The windowed display ("Resolution" = 0), as seed_install.sh writes it.
python3 -c 'import struct, sys; open(sys.argv[1], "wb").write(struct.pack("<HH", 3, 10) + b"Resolution" + struct.pack("<hH", 0, 0))' "$work/Tetherix.cfg"
# It runs on, then, until the front end has been entered (or two minutes,
# for a loaded machine, have gone by) and is ended.
(cd "$work" && DISPLAY=$xdisplay TETHERIX_QUIT_AFTER=5x exec "$game" >stdout.txt 2>stderr.txt) &
game_pid=$!
for _ in $(seq 1200); do
    grep -qas '^Front end entered' "$work/TetherixLog.txt" && break
    kill -0 $game_pid 2>/dev/null || break
    sleep 0.1
done
kill $game_pid 2>/dev/null
wait $game_pid
ok=1
[ "$(grep -ac 'TETHERIX_QUIT_AFTER "5x" is not a frame count: ignored' "$work/TetherixLog.txt")" = 1 ] || ok=0
report "an invalid TETHERIX_QUIT_AFTER is logged as ignored, once" $ok
rm -rf "$work"
exit $fail
