#!/usr/bin/env bash
# The star in real desktop sessions, each on an Xvfb of its own with its window manager and a
# D-Bus session bus, the star in the session of a newly made ordinary user: xfce4-session and
# mate-session, which speak XSMP, and lxqt-session, which does not. At logout the star saves its
# place and ends with status 0; at the next login there is one star at that place, with the
# autostart entry and without (none where the manager restores no session and there is no
# entry); a folder that cannot be written holds no logout up and keeps the old file. A round in
# which the session manager itself fails (ends with an error or a signal) is played again, once,
# after what it left is shown; a star still running 5 s after its session's end fails, shown
# with its threads' backtraces.
# Needs root (it makes a user and installs the sessions): as anyone else it says why and exits
# with 77, which CTest counts as skipped; so does a run in which no manager could start.
#   tests/session/run.sh PROGRAM [MANAGER...]   (all three by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$(readlink -f "$1")
shift
managers=("$@")
[ ${#managers[@]} -gt 0 ] || managers=(xfce4-session mate-session lxqt-session)

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the session test makes a user and installs desktop sessions: run it as root"
    exit 77
fi
source scripts/packages.sh
source scripts/users.sh
ensurePackages "${sessionTestPackages[@]}"

work=$(mktemp -d)
chmod 755 "$work"
user=
home=
xvfbPid=
sessionPid=
sessionLog=
logins=0
managerFailed=false
display=
failures=0
skipped=0
userLeft=false
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
trap 'endRound; rm -rf "$work"; if $userLeft; then exit 1; fi' EXIT

# The round's user, X server and all they started, gone.
endRound() {
    endUsersProcesses "$user"
    [ -n "$xvfbPid" ] && { kill "$xvfbPid" 2>/dev/null || true; wait "$xvfbPid" 2>/dev/null || true; }
    xvfbPid=
    [ -n "$user" ] && { removeTestUser "$user" -r || userLeft=true; }
    user=
}

# A user of the test's own, with the program in a folder of theirs (the file lies beside it) and
# a script that starts it and keeps its exit status.
newUser() {
    user="pksession$$"
    useradd -m -s /bin/bash "$user"
    home=$(getent passwd "$user" | cut -d: -f6)
    runuser -u "$user" -- mkdir -p "$home/star" "$home/.config/autostart" "$home/runtime"
    chmod 700 "$home/runtime"
    cp "$program" "$home/star/perikam"
    # A signal the session sends the script (LXQt's at logout) is the star's.
    cat >"$home/star/start" <<'SCRIPT'
#!/bin/sh
"$(dirname "$0")/perikam" &
star=$!
trap 'kill -TERM $star' TERM INT HUP
wait $star
status=$?
while kill -0 $star 2>/dev/null; do
    wait $star
    status=$?
done
echo $status >>"$HOME/star-status"
SCRIPT
    chmod 755 "$home/star/start" "$home/star/perikam"
    chown -R "$user:" "$home/star"
}

asUser() {
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
        PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/runtime" \
        DISPLAY="$display" "$@"
}

startX() {
    local numberFile="$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >"$work/xvfb.log" 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do [ -s "$numberFile" ] && break; sleep 0.1; done
    display=":$(cat "$numberFile")"
}

# What the session's clients have in their environment, read from its window manager's: the
# XSMP manager's address (none under LXQt) and the bus's.
windowManagerOf() {
    case "$1" in xfce4-session) echo xfwm4 ;; mate-session) echo marco ;; lxqt-session) echo openbox ;; esac
}
speaksXsmp() { [ "$1" != lxqt-session ]; }
# Which managers start the star again at the next login without an autostart entry.
restores() { [ "$1" = xfce4-session ]; }
sessionVariable() { # NAME
    local pid value
    # The newest first; one that is ending (or a zombie) has no environment to read.
    for pid in $(pgrep -u "$user" -x "$(windowManagerOf "$manager")" | sort -rn); do
        value=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | sed -n "s/^$1=//p")
        [ -n "$value" ] && { echo "$value"; return 0; }
    done
    return 0
}

# Logs in: true once the session's clients can find it.
login() {
    logins=$((logins + 1))
    sessionLog="$work/$manager-$logins.log"
    rm -f "$home"/core "$home"/core.*
    # A crash leaves its core in the home folder (the login takes the limit away: it is set in it).
    (cd "$home" && asUser sh -c 'ulimit -c unlimited; exec dbus-run-session -- "$0"' "$manager" \
        >"$sessionLog" 2>&1) &
    sessionPid=$!
    local ready=SESSION_MANAGER
    speaksXsmp "$manager" || ready=DBUS_SESSION_BUS_ADDRESS
    for _ in $(seq 400); do
        [ -n "$(sessionVariable "$ready")" ] && return 0
        kill -0 "$sessionPid" 2>/dev/null || break
        sleep 0.1
    done
    # What there was instead, for whoever reads the failure.
    local ended
    if kill -0 "$sessionPid" 2>/dev/null; then
        echo "no session after 40 s; the user's processes:" >&2
        ps -u "$user" -o pid=,stat=,args= >&2 || true
    else
        ended=0
        wait "$sessionPid" || ended=$?
        echo "the session ended at login with status $ended" >&2
        managerHasFailed >&2
    fi
    tail -20 "$sessionLog" >&2 || true
    return 1
}

# The session manager failed (mate-session 1.26 now and then crashes as it starts, with no star
# running): the round is to be played again. Shows where it crashed, from the core it left.
managerHasFailed() {
    managerFailed=true
    local core
    command -v gdb >/dev/null || return 0
    for core in "$home"/core "$home"/core.*; do
        [ -f "$core" ] || continue
        timeout 60 gdb -batch -nx -ex bt "$(command -v "$manager")" "$core" 2>&1 \
            | grep -vE '^(\[|Using host|Reading symbols|Downloading)' | tail -30 || true
        rm -f "$core"
    done
}

# Logs out; true when the session has ended within the seconds given.
logout() { # SECONDS
    local bus
    bus=$(sessionVariable DBUS_SESSION_BUS_ADDRESS)
    # The request returns once the session has ended, or never when a client holds it up.
    # xfce4-session's is made without a display: a refusal is then said on its output instead
    # of in a dialog that waits for a hand.
    local request=(env -u DISPLAY xfce4-session-logout --logout)
    [ "$manager" = mate-session ] && request=(mate-session-save --logout)
    [ "$manager" = lxqt-session ] && request=(lxqt-leave --logout)
    # xfce4-session refuses a logout until it has started the whole session ("must be in idle
    # state"), which on a busy machine can be after the star shows: asked again each second,
    # for a minute at most.
    local asked=$SECONDS answer refusals=0
    while answer=$(asUser env DBUS_SESSION_BUS_ADDRESS="$bus" timeout "$1" "${request[@]}" 2>&1) || true
        [[ $answer == *"idle state"* ]] && [ $((SECONDS - asked)) -lt 60 ] \
            && kill -0 "$sessionPid" 2>/dev/null; do
        refusals=$((refusals + 1))
        sleep 1
    done
    [ "$refusals" -eq 0 ] \
        || echo "$round: $manager refused the logout $refusals time(s) in $((SECONDS - asked)) s, then: ${answer:-took it}"
    local waited=0
    while kill -0 "$sessionPid" 2>/dev/null && [ "$waited" -lt "$(($1 * 10))" ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$sessionPid" 2>/dev/null; then
        echo "the session runs on; the logout request said: ${answer:-nothing}"
        whatRan
        return 1
    fi
    local ended=0
    wait "$sessionPid" 2>/dev/null || ended=$?
    if [ "$ended" -ne 0 ]; then
        echo "the session ended at logout with status $ended"
        managerHasFailed
        tail -20 "$sessionLog" || true
    fi
    # A star the session ended is given the moment it needs to save; then what the session
    # leaves behind (its agents) ends, as at a real logout.
    for _ in $(seq 50); do
        pgrep -u "$user" -x perikam >/dev/null || break
        sleep 0.1
    done
    starStillRunning
    # So that the next login never meets a window manager of the last one.
    endUsersProcesses "$user"
}

# A star still running 5 s after its session ended fails, with where each of its threads is.
starStillRunning() {
    local pid
    for pid in $(pgrep -u "$user" -x perikam); do
        fail "$manager, $round: the star $pid still runs 5 s after the session's end"
        ps -o pid=,etime=,stat=,wchan:32=,args= -p "$pid" || true
        if command -v gdb >/dev/null; then
            timeout 60 gdb -p "$pid" -batch -nx -ex 'thread apply all bt' 2>/dev/null \
                | grep -E '^(Thread|#)' || true
        fi
    done
}

stars() { DISPLAY="$display" xdotool search --onlyvisible --name '^ペリカモ$' 2>/dev/null || true; }
placeOf() { DISPLAY="$display" xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'; }

# The stars once a login has settled: xfce4-session starts its autostart entries some seconds
# after the clients it restores (8 s here), so a second star would come that much later.
starsAfterLogin() {
    local found
    for _ in $(seq 100); do
        found=$(stars)
        [ -n "$found" ] && break
        sleep 0.1
    done
    sleep 15
    stars
}

dragStar() { # WINDOW: a right drag by 300, 200 from the star's middle
    local at x y
    at=$(placeOf "$1")
    x=$((${at%,*} + 31))
    y=$((${at#*,} + 30))
    DISPLAY="$display" xdotool mousemove "$x" "$y" sleep 0.2 mousedown 3
    for i in 1 2 3 4 5; do
        DISPLAY="$display" xdotool mousemove $((x + 60 * i)) $((y + 40 * i)) sleep 0.05
    done
    DISPLAY="$display" xdotool mouseup 3 sleep 0.5
}

place() { sed -n 's/^top=//p; s/^left=//p' "$home/star/perikam.ini" 2>/dev/null | tr '\n' ' '; }

autostartEntry() { # COMMAND
    cat >"$home/.config/autostart/perikam.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=ペリカモ
Exec=$1
ENTRY
    chown "$user:" "$home/.config/autostart/perikam.desktop"
}

# LXQt asks for a window manager at the first login, and for a confirmation at each logout.
lxqtSettings() {
    runuser -u "$user" -- mkdir -p "$home/.config/lxqt"
    printf '[General]\nwindow_manager=openbox\nleave_confirmation=false\n' \
        | runuser -u "$user" -- tee "$home/.config/lxqt/session.conf" >/dev/null
}

status() { cat "$home/star-status" 2>/dev/null || true; }

# What ran instead of what was expected, for whoever reads a failure: the user's processes,
# every window of the star's title (shown or not), and the end of the session's log.
whatRan() {
    echo "the user's processes:"
    ps -u "$user" -o pid=,etime=,stat=,args= || true
    local w
    for w in $(DISPLAY="$display" xdotool search --name '^ペリカモ$' 2>/dev/null); do
        echo "window $w: $(DISPLAY="$display" xwininfo -id "$w" | grep -E 'Map State|geometry' | tr -s ' \n' ' ')"
    done
    tail -5 "$sessionLog" || true
}

# One round: the first login, a drag, the logout; the second login; a logout with the folder
# unwritable. Returns 2 when the session did not start.
playRound() {
    newUser
    startX
    [ "$manager" = lxqt-session ] && lxqtSettings
    case "$round" in
    entry) autostartEntry "$home/star/perikam" ;;
    entry-script) autostartEntry "$home/star/start" ;;
    esac
    login || return 2
    # The star's status is known where the script started it.
    counted=true
    [ "$round" = entry ] && counted=false
    [ "$round" = hand ] && asUser env SESSION_MANAGER="$(sessionVariable SESSION_MANAGER)" \
        "$home/star/start" &
    star=$(starsAfterLogin)
    if [ "$(echo "$star" | wc -w)" -ne 1 ]; then
        fail "$manager, $round: $(echo "$star" | wc -w) stars at the first login"
        whatRan
        return 0
    fi
    dragStar "$star"
    moved=$(placeOf "$star")
    start=$SECONDS
    if ! logout 15; then
        fail "$manager, $round: the logout did not end the session"
        return 0
    fi
    echo "$round: logout in $((SECONDS - start)) s; the star's status: $(status)"
    if $counted && [ "$(status)" != 0 ]; then
        fail "$manager, $round: the star ended with '$(status)' at logout, not 0"
    fi
    [ "$(place)" = "${moved#*,} ${moved%,*} " ] \
        || fail "$manager, $round: the file holds '$(place)' after the logout, the star was at $moved"

    login || fail "$manager, $round: no second login"
    rm -f "$home/star-status"
    again=$(starsAfterLogin)
    count=$(echo "$again" | wc -w)
    expected=1
    [ "$round" = hand ] && ! restores "$manager" && expected=0
    echo "$round: second login: $count star(s) $(for w in $again; do placeOf "$w"; done | tr '\n' ' ')"
    if [ "$count" -ne "$expected" ]; then
        fail "$manager, $round: $count stars at the second login, $expected expected"
        whatRan
    fi
    if [ "$count" -eq 1 ] && [ "$(placeOf "$again")" != "$moved" ]; then
        fail "$manager, $round: the star came back at $(placeOf "$again"), not $moved"
    fi
    # A folder that cannot be written: the logout goes on at once and the file is kept.
    before=$(cat "$home/star/perikam.ini")
    chmod 555 "$home/star"
    start=$SECONDS
    logout 10 || fail "$manager, $round: the logout did not end within 10 s with the folder unwritable"
    echo "$round: logout with the folder unwritable in $((SECONDS - start)) s; the star's status: $(status)"
    [ "$(cat "$home/star/perikam.ini")" = "$before" ] || fail "$manager, $round: the old file was not kept"
    if [ "$round" = entry-script ] && [ "$(status)" != 1 ]; then
        fail "$manager, $round: the star ended with '$(status)' when its save failed, not 1"
    fi
    chmod 755 "$home/star"
}

for manager in "${managers[@]}"; do
    echo "--- $manager"
    if ! command -v "$manager" >/dev/null; then
        echo "SKIP: $manager is not installed"
        skipped=$((skipped + 1))
        continue
    fi
    # How the star comes into the first session: from the autostart entry (naming the program
    # itself, which an XSMP manager is then told not to restart), or by hand in the session,
    # through the script that keeps its status. Under LXQt only autostart starts anything in a
    # session, and its entry names the script.
    rounds=(entry hand)
    speaksXsmp "$manager" || rounds=(entry-script)
    for round in "${rounds[@]}"; do
        for attempt in 1 2; do
            failuresBefore=$failures
            managerFailed=false
            played=0
            playRound || played=$?
            endRound
            if ! $managerFailed || [ "$attempt" = 2 ]; then break; fi
            echo "$round: $manager failed (see above): the round is played again"
            failures=$failuresBefore
        done
        if [ "$played" = 2 ]; then
            echo "SKIP: $manager did not start here (its log: $(tail -3 "$sessionLog" | tr '\n' ' '))"
            skipped=$((skipped + 1))
            break
        fi
    done
done

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
[ "$skipped" -lt ${#managers[@]} ] || exit 77
echo "PASS"
