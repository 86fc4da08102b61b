# A private X server with a real window manager, for the tests and the benchmark.
# Sourced; startXServer sets DISPLAY, and stopXServer ends only what startXServer started.

xvfbPid=
openboxPid=

startXServer() {
    local displayFile
    displayFile=$(mktemp)
    # -displayfd: Xvfb picks a free display number itself and writes it once it is ready.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayFile" 2>/dev/null &
    xvfbPid=$!
    local i
    for i in $(seq 100); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    if [ ! -s "$displayFile" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$displayFile")"
    rm -f "$displayFile"

    openbox --sm-disable >/dev/null 2>&1 &
    openboxPid=$!
    # Ready when it has claimed the screen for EWMH and finished starting up: it announces the
    # claim early, so a window mapped at once may still find it busy.
    for i in $(seq 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            sleep 0.5
            return 0
        fi
        sleep 0.1
    done
    echo "openbox did not start" >&2
    return 1
}

stopXServer() {
    [ -n "$openboxPid" ] && kill "$openboxPid" 2>/dev/null && wait "$openboxPid" 2>/dev/null
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null && wait "$xvfbPid" 2>/dev/null
    openboxPid=
    xvfbPid=
    return 0
}
