#!/bin/bash
# Each processor fault in the first frame is logged with a stack dump and its
# own line, the application is shut down (except for unknown faults), and the
# program exits with status 255.
child=$1
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
check() { # kind, expected line (grep -E), shutdown expected (yes/no)
    out=$("$child" "$1" 2>&1)
    status=$?
    if [ $status -ne 255 ]; then echo "FAIL $1: exit status $status"; fail=1; fi
    if ! grep -qE "$2" <<<"$out"; then echo "FAIL $1: no line matching '$2'"; fail=1; fi
    if [ "$4" != nodump ]; then
        if ! grep -q '^\*\*\* Stack Dump Begin$' <<<"$out" || ! grep -q '^\*\*\* Stack Dump End$' <<<"$out"; then
            echo "FAIL $1: no stack dump"; fail=1
        fi
        words=$(grep -cE '^0x[0-9A-F]{8,} : 0x[0-9A-F]{8,}$' <<<"$out")
        if [ "$words" -lt 1 ] || [ "$words" -gt 256 ]; then echo "FAIL $1: $words stack words"; fail=1; fi
    fi
    if [ "$3" = yes ] && ! grep -q '^Shutdown called$' <<<"$out"; then echo "FAIL $1: no shutdown"; fail=1; fi
    # The shut-down after a fault must not write the settings file.
    if grep -q '^Settings saved: yes$' <<<"$out" || [ -e Tetherix.cfg ]; then
        echo "FAIL $1: settings saved after the fault"; fail=1
    fi
    rm -f Tetherix.cfg
    if [ "$3" = no ] && grep -q '^Shutdown called$' <<<"$out"; then echo "FAIL $1: shut down"; fail=1; fi
    [ $fail -eq 0 ] && echo "ok $1"
}
check write '^Access Violation: 0x[0-9A-F]{8,}, Write 0x00000000$' yes
check read '^Access Violation: 0x[0-9A-F]{8,}, Read 0x00000010$' yes
check intdiv '^Int Divide by Zero: 0x[0-9A-F]{8,}$' yes
check floatdiv '^Float Divide by Zero: 0x[0-9A-F]{8,}$' yes
check stack '^Stack Overflow: 0x[0-9A-F]{8,}$' yes
check trap '^Unknown Exception\. Type: 00000004$' no
# An ordinary exception is no processor fault: no dump, only the last line.
check throw '^Unknown Exception$' no nodump
# A clean quit shuts down and saves as usual (so the check above can fail).
out=$("$child" none 2>&1)
if [ $? -ne 0 ] || ! grep -q '^Settings saved: yes$' <<<"$out" || [ ! -e Tetherix.cfg ]; then
    echo "FAIL clean quit: settings not saved"; fail=1
else
    echo "ok clean quit"
fi
exit $fail
