#!/usr/bin/env bash
# Without a reachable X display the program says what is missing and how to run it anyway, and
# exits with status 1, before any window or Qt platform exists.
set -u
program=$1
failures=0

expect() {
    local why=$1 pattern=$2
    shift 2
    local output status
    output=$(env -u QT_QPA_PLATFORM "$@" "$program" 2>&1)
    status=$?
    if [ "$status" -ne 1 ] || ! grep -q -- "$pattern" <<<"$output" \
        || ! grep -q -- "xvfb-run" <<<"$output"; then
        echo "FAIL: $why (status $status): $output"
        failures=$((failures + 1))
    fi
}

expect "no DISPLAY" "DISPLAY is not set" env -u DISPLAY -u WAYLAND_DISPLAY
expect "Wayland without XWayland" "XWayland is not running" \
    env -u DISPLAY WAYLAND_DISPLAY=wayland-0
expect "a display that cannot be reached" 'cannot connect to the X display ":4095"' \
    env DISPLAY=:4095

# A screen the server lacks, on the display the tests run on (one screen): Qt would abort.
if [ -n "${DISPLAY:-}" ]; then
    expect "a screen the server lacks" "has no screen 7" env DISPLAY="${DISPLAY%.*}.7"
else
    echo "the row of a screen the server lacks is left out: no DISPLAY to take"
fi

echo "no display: $failures failed"
[ "$failures" -eq 0 ]
