#!/usr/bin/env bash
# The star as assistive tools see it: on the test's X display, a D-Bus session of its own with
# at-spi2-core's accessibility bus, and probe.py asking through AT-SPI. Twice: once with the
# screen reader switched on as Orca does it (org.a11y.Status ScreenReaderEnabled), once with
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Where Orca is installed, a third time with Orca itself
# running (its speech going nowhere): its own log must show the reading spoken. Skipped (77) with
# the reason where the bus cannot start.
#   tests/accessibility/run.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
    # In the D-Bus session: the accessibility bus, the switch of the row, the probe.
    row=$2 program=$3
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    trap 'kill "$launcher" 2>/dev/null || true; wait "$launcher" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1 && break
        sleep 0.1
    done
    if [ "$row" = orca ]; then
        # Orca with a home of its own; what it would say is in its debug log.
        export HOME=$4 XDG_CONFIG_HOME=$4/.config
        log=$4/orca.log
        orca --replace -u "$4/orca" --debug-file="$log" >"$4/orca.out" 2>&1 &
        orca=$!
        trap 'kill "$orca" "$launcher" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
        for _ in $(seq 200); do
            grep -q "SPEECH OUTPUT: 'Screen reader on" "$log" 2>/dev/null && break
            sleep 0.1
        done
        /usr/bin/python3 "$here/probe.py" --press "$program"
        # Orca writes its log out as it ends.
        kill -TERM "$orca" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$orca" 2>/dev/null || break; sleep 0.1; done
        if grep -Eq "SPEECH OUTPUT: 'notification [0-9]{1,2}/[0-9]{1,2}\(.\)[0-9]{1,2}:[0-9]{1,2}です" "$log"; then
            echo "ok   Orca speaks the reading: $(grep -Eo "SPEECH OUTPUT: 'notification [^']*'" "$log" | head -1)"
        else
            echo "FAIL Orca did not speak the reading; what it said: $(grep -o "SPEECH OUTPUT: '[^']*'" "$log" | tr '\n' ' ')"
            exit 1
        fi
        exit 0
    fi
    if [ "$row" = screen-reader ]; then
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.freedesktop.DBus.Properties.Set string:org.a11y.Status \
            string:ScreenReaderEnabled variant:boolean:true >/dev/null
    else
        export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    fi
    /usr/bin/python3 "$here/probe.py" "$program" "$here/../../resources/helptext.txt"
    exit
fi

program=$(readlink -f "$1")
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: needs the X display that scripts/test.sh starts"
    exit 77
fi
for needed in /usr/libexec/at-spi-bus-launcher /usr/bin/dbus-run-session /usr/bin/dbus-send; do
    if [ ! -x "$needed" ]; then
        echo "SKIP: the accessibility bus cannot start here: $needed is missing (packages at-spi2-core, dbus)"
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); import PIL.ImageGrab' 2>/dev/null; then
    echo "SKIP: the probe needs Python's AT-SPI and PIL (packages gir1.2-atspi-2.0, python3-gi, python3-pil)"
    exit 77
fi

# The program in a folder of its own: its position file lies beside it.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/perikam"
failed=0
rows=(screen-reader always-on)
if command -v orca >/dev/null; then
    rows+=(orca)
else
    echo "(Orca is not installed: its row is left out)"
fi
for row in "${rows[@]}"; do
    echo "--- $row"
    mkdir -p "$folder/$row"
    # A bus refused its file limit (in a container) says so and runs on: not the test's concern.
    dbus-run-session -- "$0" --inside "$row" "$folder/perikam" "$folder/$row" \
        2> >(grep -v 'fd limit' >&2) || failed=1
done
exit "$failed"
