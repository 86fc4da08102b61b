# shellcheck shell=bash
# A private X server with a real window manager, for the tests and the benchmark.
# Sourced; startXServer sets DISPLAY, and stopXServer ends only what startXServer started.
#
#   startXServer [MANAGER]             openbox (the default), another x11 manager of
#                                      scripts/managers.txt, or none
#   runUnderWayland COMPOSITOR CMD...  CMD under a wayland compositor of the table
#   takeRuntimeDir                     XDG_RUNTIME_DIR, made when the caller has none
#
# Each manager runs with its packaged defaults: an empty home and configuration folder of its
# own and, for the desktop ones, a D-Bus session bus of its own.

xvfbPid=
managerPid=
busPid=
sessionHome=
ownRuntimeDir=

# The table of window managers lies beside this script, wherever it is sourced from, with what
# some of them need besides their command (managers.sh).
managerTable="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/managers.txt"
# shellcheck source=managers.sh
source "${managerTable%.txt}.sh"
# shellcheck source=users.sh
source "$(dirname "$managerTable")/users.sh"

# Every manager of the table, in its order.
managerNames() {
    awk '!/^#/ && NF { print $1 }' "$managerTable"
}

# Reads the manager's row into the caller's kind, bus, settle, packages and command (an array);
# fails for a name the table does not have.
readManager() {
    local row rest
    row=$(awk -v name="$1" '!/^#/ && $1 == name' "$managerTable")
    [ -n "$row" ] || return 1
    read -r _ kind bus settle packages rest <<<"$row"
    packages=${packages//,/ }
    read -r -a command <<<"$rest"
}

# x11 or wayland; nothing for a name the table does not have.
managerKind() {
    local kind bus settle packages command
    readManager "$1" && echo "$kind"
}

# The Debian packages the manager needs, for ensurePackages.
managerPackages() {
    [ "$1" = none ] && return 0
    local kind bus settle packages command
    if ! readManager "$1"; then
        echo "unknown window manager: $1" >&2
        return 1
    fi
    echo "$packages"
}

# An empty home of the session's own, so that the manager starts from its packaged defaults:
# sets the caller's home and environment (the variables that point into it).
# The tests compare what the program writes to standard error. In a locale that is not UTF-8 (a
# fresh minimal system has none set), Qt adds a notice of its own there and switches to
# C.UTF-8, and man warns of the manual page's Japanese: the tests take C.UTF-8 from the start.
takeUtf8Locale() {
    if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
        export LC_ALL=C.UTF-8
    fi
}

newSessionHome() {
    home=$(mktemp -d)
    mkdir -p "$home/.config" "$home/runtime"
    chmod 700 "$home/runtime"
    environment=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime")
}

# What a manager needs besides its command, done as it starts, with the caller's home,
# environment and command at hand: a prepare_NAME function per manager that needs one.
prepareManager() {
    if declare -F "prepare_$1" >/dev/null; then
        "prepare_$1"
    fi
}

startXServer() {
    local manager=${1:-openbox}
    local kind bus settle packages command
    if [ "$manager" != none ] && ! { readManager "$manager" && [ "$kind" = x11 ]; }; then
        echo "unknown window manager: $manager" >&2
        return 1
    fi
    local displayFile
    displayFile=$(mktemp)
    # -displayfd: Xvfb picks a free display number itself and writes it once it is ready.
    # -noreset: a server resets when its last client leaves, and refuses whoever comes meanwhile;
    # the readiness checks below come and go before the manager has connected.
    Xvfb -displayfd 3 -screen 0 "${XSERVER_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
        3>"$displayFile" 2>/dev/null &
    xvfbPid=$!
    for _ in $(seq 100); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    if [ ! -s "$displayFile" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    DISPLAY=":$(head -n1 "$displayFile")"
    export DISPLAY
    rm -f "$displayFile"
    [ "$manager" = none ] && return 0

    local home environment
    newSessionHome
    sessionHome=$home
    prepareManager "$manager"
    if [ "$bus" = yes ]; then
        local busFile
        busFile=$(mktemp)
        setsid env "${environment[@]}" dbus-daemon --session --nofork --print-address=3 \
            3>"$busFile" >/dev/null 2>&1 &
        busPid=$!
        for _ in $(seq 100); do
            [ -s "$busFile" ] && break
            sleep 0.1
        done
        export DBUS_SESSION_BUS_ADDRESS
        DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$busFile")
        rm -f "$busFile"
        environment+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
    fi

    # A manager that dies while it starts (some do when the display is brand new) gets one more
    # try.
    local _attempt
    for _attempt in 1 2; do
        # A session of its own: some managers signal their whole process group as they end.
        setsid env "${environment[@]}" "${command[@]}" >"$home/manager.log" 2>&1 &
        managerPid=$!
        # Ready when it has claimed the screen for EWMH and finished starting up: it announces
        # the claim early, so a window mapped at once may still find it busy.
        for _ in $(seq 200); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                sleep "${XSERVER_SETTLE:-$settle}"
                if kill -0 "$managerPid" 2>/dev/null; then
                    # For tests that hold the manager back for a moment (SIGSTOP, SIGCONT).
                    export PERIKAM_TEST_WM_PID=$managerPid
                    return 0
                fi
                break
            fi
            kill -0 "$managerPid" 2>/dev/null || break
            sleep 0.1
        done
        stopProcess "$managerPid"
        managerPid=
        # Said, so that a run that needed the retry shows it.
        echo "$manager was not ready (try $_attempt of 2):" >&2
        tail -n 5 "$home/manager.log" >&2
    done
    echo "$manager did not start:" >&2
    tail -n 20 "$home/manager.log" >&2
    return 1
}

# Runs the command in a headless Wayland session (a wayland compositor of the table) as a client
# of the compositor's XWayland, with that server's DISPLAY and XAUTHORITY, from the current
# folder; prints its output once it has ended, and returns its status. The session ends with it.
runUnderWayland() {
    local compositor=$1
    shift
    local kind bus settle packages command
    if ! readManager "$compositor" || [ "$kind" != wayland ]; then
        echo "unknown Wayland compositor: $compositor" >&2
        return 1
    fi
    local home environment
    newSessionHome
    {
        echo '#!/usr/bin/env bash'
        printf 'cd %q && ' "$PWD"
        printf '%q ' "$@"
        printf '>%q 2>&1\n' "$home/output"
        printf 'echo $? >%q\n' "$home/status"
    } >"$home/run"
    chmod +x "$home/run"
    command=("${command[@]//@socket@/perikam-test-$$}")
    command=("${command[@]//@run@/$home/run}")
    local handsDisplayOver=no
    prepareManager "$compositor"
    local busCommand=()
    [ "$bus" = yes ] && busCommand=(dbus-run-session --)
    setsid env "${environment[@]}" PERIKAM_TEST_WM="$compositor" "${busCommand[@]}" \
        "${command[@]}" 2>"$home/compositor.log" &
    local session=$!
    if [ "$handsDisplayOver" = yes ]; then
        # The compositor writes its XWayland's display; the command runs here, as the caller.
        for _ in $(seq 300); do
            [ -s "$home/display" ] && break
            processRuns "$session" || break
            sleep 0.1
        done
        if [ -s "$home/display" ]; then
            local own given=()
            own=$(mktemp -d)
            mkdir -m 700 "$own/runtime"
            # What else the compositor tells its clients, one NAME=value a line.
            [ -s "$home/environment" ] && mapfile -t given <"$home/environment"
            env HOME="$own" XDG_CONFIG_HOME="$own/.config" XDG_RUNTIME_DIR="$own/runtime" \
                DISPLAY="$(cat "$home/display")" "${given[@]}" \
                PERIKAM_TEST_WAYLAND_SOCKET="$(cat "$home/wayland" 2>/dev/null)" \
                PERIKAM_TEST_WM="$compositor" "$home/run"
            rm -rf "$own"
        fi
    fi
    # Some compositors stay once their command has ended: the session ends with it.
    while true; do
        [ -s "$home/status" ] && break
        processRuns "$session" || break
        sleep 0.1
    done
    kill -- "-$session" 2>/dev/null || true
    stopProcess "$session"
    kill -KILL -- "-$session" 2>/dev/null || true
    local status
    status=$(cat "$home/status" 2>/dev/null || echo "did not run")
    cat "$home/output" 2>/dev/null
    [ "$status" = 0 ] || tail -n 20 "$home/compositor.log" >&2
    if declare -F "finish_$compositor" >/dev/null; then
        "finish_$compositor" || status="left its user"
    fi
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
# X server). One that has ended already is no error: the scripts stop at their first, and a
# manager that died as it started is stopped before its retry, and again at the end.
stopProcess() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do
        processRuns "$pid" || break
        sleep 0.1
    done
    if processRuns "$pid"; then
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

# The runtime folder a login gives, for a caller started without one (by sudo, su or CI); made
# here, it goes with the X server, so that no run leaves one in /tmp.
takeRuntimeDir() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        ownRuntimeDir=$(mktemp -d)
        XDG_RUNTIME_DIR=$ownRuntimeDir
    fi
    export XDG_RUNTIME_DIR
}

stopXServer() {
    local pid
    for pid in "$managerPid" "$busPid" "$xvfbPid"; do
        stopProcess "$pid"
    done
    [ -n "$sessionHome" ] && rm -rf "$sessionHome"
    [ -n "$ownRuntimeDir" ] && rm -rf "$ownRuntimeDir"
    ownRuntimeDir=
    managerPid=
    busPid=
    xvfbPid=
    sessionHome=
    unset PERIKAM_TEST_WM_PID
    return 0
}
