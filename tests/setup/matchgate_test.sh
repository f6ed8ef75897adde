#!/bin/bash
# Matchgate opens the launch page through xdg-open, found on PATH, with the
# address as its one argument, and ends with status 0, also when xdg-open
# fails or is missing.
#   matchgate_test.sh MATCHGATE
matchgate=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<'STUB'
#!/bin/bash
printf '%s\n' "$#" "$@" >"$RECORD.part" && mv "$RECORD.part" "$RECORD"
exit "${XDG_OPEN_STATUS:-0}"
STUB
chmod +x "$work/bin/xdg-open"
want='1
http://www.matchgate.example/features/launch.asp?svcname=tetherixd&distID=831'
fail=0
for status in 0 3; do
    export RECORD="$work/record-$status"
    PATH="$work/bin:$PATH" XDG_OPEN_STATUS=$status "$matchgate"
    rc=$?
    [ $rc = 0 ] || { echo "FAIL: exit status $rc with xdg-open answering $status"; fail=1; }
    # The opener runs in the background; a minute is for a busy machine.
    for _ in $(seq 1 600); do [ -e "$RECORD" ] && break; sleep 0.1; done
    [ "$(cat "$RECORD" 2>/dev/null)" = "$want" ] || { echo "FAIL: xdg-open got: $(cat "$RECORD" 2>/dev/null)"; fail=1; }
done
PATH="$work/none" "$matchgate"
rc=$?
[ $rc = 0 ] || { echo "FAIL: exit status $rc without xdg-open"; fail=1; }
[ $fail = 0 ] && echo "ok"
exit $fail
