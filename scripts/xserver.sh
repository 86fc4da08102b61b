# A private X server with a real window manager, for the tests and the benchmark.
# Sourced; startXServer sets DISPLAY, and stopXServer ends only what startXServer started.
#
#   startXServer [MANAGER]   openbox (the default), fluxbox, icewm, i3, xfwm4, marco, metacity,
#                            mutter, kwin_x11, or none
#
# Each manager runs with its packaged defaults: an empty home and configuration folder of its
# own and, for the desktop ones, a D-Bus session bus of its own.

xvfbPid=
managerPid=
busPid=
sessionHome=

# The Debian packages each manager needs, for ensurePackages.
managerPackages() {
    case "$1" in
    openbox | fluxbox | icewm | xfwm4 | metacity | mutter) echo "$1" ;;
    i3) echo i3-wm ;;
    marco) echo marco mate-settings-daemon-common ;;
    kwin_x11) echo kwin-x11 kwin-style-breeze ;;
    none) ;;
    *) echo "unknown window manager: $1" >&2; return 1 ;;
    esac
    case "$1" in xfwm4 | marco | metacity | mutter | kwin_x11) echo dbus dbus-x11 ;; esac
}

startXServer() {
    local manager=${1:-openbox}
    local displayFile
    displayFile=$(mktemp)
    # -displayfd: Xvfb picks a free display number itself and writes it once it is ready.
    Xvfb -displayfd 3 -screen 0 "${XSERVER_SCREEN:-1280x1024x24}" -nolisten tcp \
        3>"$displayFile" 2>/dev/null &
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
    [ "$manager" = none ] && return 0

    sessionHome=$(mktemp -d)
    mkdir -p "$sessionHome/.config" "$sessionHome/runtime"
    chmod 700 "$sessionHome/runtime"
    local environment=(HOME="$sessionHome" XDG_CONFIG_HOME="$sessionHome/.config"
                       XDG_RUNTIME_DIR="$sessionHome/runtime")
    local command settle=1
    case "$manager" in
    openbox) command=(openbox --sm-disable) ;;
    fluxbox) command=(fluxbox) ;;
    icewm) command=(icewm) ;;
    i3)
        # The packaged configuration as the user's own skips the first-run wizard.
        mkdir -p "$sessionHome/.config/i3"
        cp /etc/i3/config "$sessionHome/.config/i3/config"
        command=(i3)
        ;;
    xfwm4) command=(xfwm4 --replace) ;;
    marco) command=(marco --replace --sm-disable) ;;
    metacity) command=(metacity --replace --sm-disable) ;;
    mutter) command=(mutter --x11 --replace --sm-disable) ;;
    kwin_x11)
        command=(kwin_x11 --replace)
        environment+=(QT_QPA_PLATFORM=xcb)
        # Its close key does nothing for a few seconds after it has claimed the screen.
        settle=5
        ;;
    *) echo "unknown window manager: $manager" >&2; return 1 ;;
    esac
    case "$manager" in
    xfwm4 | marco | metacity | mutter | kwin_x11)
        local busFile
        busFile=$(mktemp)
        setsid env "${environment[@]}" dbus-daemon --session --nofork --print-address=3 \
            3>"$busFile" >/dev/null 2>&1 &
        busPid=$!
        for i in $(seq 100); do
            [ -s "$busFile" ] && break
            sleep 0.1
        done
        export DBUS_SESSION_BUS_ADDRESS
        DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$busFile")
        rm -f "$busFile"
        environment+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
        ;;
    esac

    # A manager that dies while it starts (some do when the display is brand new) gets one more
    # try.
    local attempt
    for attempt in 1 2; do
        # A session of its own: some managers signal their whole process group as they end.
        setsid env "${environment[@]}" "${command[@]}" >"$sessionHome/manager.log" 2>&1 &
        managerPid=$!
        # Ready when it has claimed the screen for EWMH and finished starting up: it announces
        # the claim early, so a window mapped at once may still find it busy.
        for i in $(seq 200); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                sleep "${XSERVER_SETTLE:-$settle}"
                kill -0 "$managerPid" 2>/dev/null && return 0
                break
            fi
            kill -0 "$managerPid" 2>/dev/null || break
            sleep 0.1
        done
        stopProcess "$managerPid"
        managerPid=
    done
    echo "$manager did not start:" >&2
    tail -n 20 "$sessionHome/manager.log" >&2
    return 1
}

# Runs the command in a headless Wayland session (mutter-wayland or kwin_wayland) as a client
# of the compositor's XWayland, with that server's DISPLAY and XAUTHORITY, from the current
# folder; prints its output once it has ended, and returns its status. The session ends with it.
runUnderWayland() {
    local compositor=$1
    shift
    local home
    home=$(mktemp -d)
    mkdir -p "$home/.config" "$home/runtime"
    chmod 700 "$home/runtime"
    {
        echo '#!/usr/bin/env bash'
        printf 'cd %q && ' "$PWD"
        printf '%q ' "$@"
        printf '>%q 2>&1\n' "$home/output"
        printf 'echo $? >%q\n' "$home/status"
    } >"$home/run"
    chmod +x "$home/run"
    local command
    case "$compositor" in
    mutter-wayland)
        command=(mutter --wayland --headless --virtual-monitor 1024x768
                 --wayland-display="perikam-test-$$" -- "$home/run")
        ;;
    kwin_wayland)
        # The packaged binary carries a file capability that a container may refuse to run;
        # a plain copy has none.
        cp /usr/bin/kwin_wayland "$home/kwin_wayland"
        command=("$home/kwin_wayland" --virtual --xwayland --exit-with-session
                 --socket "perikam-test-$$" "$home/run")
        ;;
    *) echo "unknown Wayland compositor: $compositor" >&2; return 1 ;;
    esac
    setsid env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
        PERIKAM_TEST_WM="$compositor" dbus-run-session -- "${command[@]}" \
        2>"$home/compositor.log" &
    local session=$!
    # Some compositors stay once their command has ended: the session ends with it.
    local i
    while true; do
        [ -s "$home/status" ] && break
        processRuns "$session" || break
        sleep 0.1
    done
    kill -- "-$session" 2>/dev/null
    stopProcess "$session"
    kill -KILL -- "-$session" 2>/dev/null || true
    local status
    status=$(cat "$home/status" 2>/dev/null || echo "did not run")
    cat "$home/output" 2>/dev/null
    [ "$status" = 0 ] || tail -n 20 "$home/compositor.log" >&2
    rm -rf "$home"
    [ "$status" = 0 ]
}

# Whether the process runs: a child that has ended but is not yet waited for does not.
processRuns() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Ends a process this script started, and its session's group when it leads one: asked first,
# then, after a short grace, killed (fluxbox was seen asleep with SIGTERM blocked, outliving its
# X server).
stopProcess() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null
    for i in $(seq 30); do
        processRuns "$pid" || break
        sleep 0.1
    done
    if processRuns "$pid"; then
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null || true
}

stopXServer() {
    local pid
    for pid in "$managerPid" "$busPid" "$xvfbPid"; do
        stopProcess "$pid"
    done
    [ -n "$sessionHome" ] && rm -rf "$sessionHome"
    managerPid=
    busPid=
    xvfbPid=
    sessionHome=
    return 0
}
