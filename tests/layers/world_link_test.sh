#!/bin/bash
# Every symbol a world library leaves undefined that one of the project's libraries
# defines is defined in a library its own link brings in: no part of the world leans
# on a library it does not link (a device, or a part of the world above it). The
# libraries after --uses are ones it does use, so that the check is seen to bite.
#   world_link_test.sh WORLD_ARCHIVE --links ARCHIVE... --project ARCHIVE... [--uses ARCHIVE...]
set -uo pipefail
world=$1
shift
links=()
project=()
uses=()
list=
for arg in "$@"; do
    case $arg in
    --links) list=links ;;
    --project) list=project ;;
    --uses) list=uses ;;
    *) case $list in
        links) links+=("$arg") ;;
        project) project+=("$arg") ;;
        *) uses+=("$arg") ;;
        esac ;;
    esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

defined() { # the global symbols the archives define, one a line, sorted
    for archive in "$@"; do
        nm -g --defined-only --format=posix "$archive" 2>/dev/null | awk 'NF >= 2 && $2 != "U" { print $1 }'
    done | sort -u
}

# What the world needs from outside itself.
nm -u --format=posix "$world" | awk '{ print $1 }' | sort -u >"$work/undefined"
defined "$world" >"$work/world"
comm -23 "$work/undefined" "$work/world" >"$work/needed"
[ -s "$work/needed" ] || { echo "FAIL: nm found no undefined symbol in $world"; exit 1; }

defined "${links[@]}" >"$work/linked"
failures=0
for archive in "${project[@]}"; do
    defined "$archive" >"$work/lib"
    comm -12 "$work/needed" "$work/lib" | comm -23 - "$work/linked" >"$work/missing"
    if [ -s "$work/missing" ]; then
        echo "FAIL: $(basename "$world") uses symbols of $(basename "$archive") that its link does not resolve:"
        c++filt <"$work/missing"
        failures=1
    fi
done
for archive in "${uses[@]}"; do
    defined "$archive" | comm -12 "$work/needed" - | grep -q . ||
        { echo "FAIL: $(basename "$world") uses nothing of $(basename "$archive")"; failures=1; }
done
[ $failures -eq 0 ] && echo "PASS"
exit $failures
