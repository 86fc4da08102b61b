#!/usr/bin/env bash
# The Debian package as a user meets it: built from the tree with Debian's own tools, checked by
# lintian, installed with apt, used by two ordinary users and by root on an X display with a
# window manager, then purged. Needs root (it installs a system package and makes users): as
# anyone else it says why and exits with 77, which CTest counts as skipped.
#   tests/package/run.sh
# Uses $DISPLAY when it is set, or a private Xvfb with openbox.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the package test installs a system package and makes users: run it as root"
    exit 77
fi
if dpkg-query -W -f='${Status}' perikam 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIP: a perikam package is installed on this machine already, and is left alone"
    exit 77
fi

source scripts/packages.sh
source scripts/xserver.sh
ensurePackages "${packageTestPackages[@]}"

# Another apt may be at work (an unattended upgrade): wait for it rather than fail; a download
# the mirror drops is tried again.
apt=(apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
work=$(mktemp -d)
chmod 755 "$work"
users=()
installed=false
starPid=
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
cleanup() {
    local user left=false
    if [ -n "$starPid" ]; then kill -KILL "$starPid" 2>/dev/null || true; fi
    # What the program started as a user lives on otherwise: the D-Bus session bus that Qt
    # launches for a user without one. The users are the test's own, and so are these.
    for user in "${users[@]}"; do
        removeTestUser "$user" -r || left=true
    done
    if $installed; then "${apt[@]}" purge -y -qq perikam >/dev/null 2>&1 || true; fi
    stopXServer
    rm -rf "$work"
    if $left; then exit 1; fi
}
trap cleanup EXIT

version=$(dpkg-parsechangelog -S Version)
tree="$work/perikam-$version"

echo "--- building the package"
# The tree as it stands, without what builds leave in it.
mkdir "$tree"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree"
"${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${apt[@]}" build-dep -y -qq --no-install-recommends "$tree" >/dev/null
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$(nproc)" nice -n 10 dpkg-buildpackage -us -uc -b \
    >"$work/build.log" 2>&1) \
    || { tail -n 40 "$work/build.log"; exit 1; }
deb=$(ls "$work"/perikam_"$version"_*.deb)
changes=$(ls "$work"/perikam_"$version"_*.changes)

echo "--- compiler warnings"
grep -E ': warning: ' "$work/build.log" && fail "the package build has compiler warnings"

echo "--- lintian"
lintian --fail-on error,warning --display-info "$changes" || fail "lintian"

echo "--- apt-get install"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "$deb" >/dev/null || { fail "install"; exit 1; }
installed=true
mapfile -t packaged < <(dpkg -L perikam | while read -r path; do [ -d "$path" ] || echo "$path"; done)
for path in /usr/bin/perikam /usr/share/applications/perikam.desktop \
    /usr/share/metainfo/example.c_seed_12f9c68f.perikam.metainfo.xml \
    /usr/share/man/man1/perikam.1.gz /usr/share/icons/hicolor/32x32/apps/perikam.png \
    /usr/share/icons/hicolor/scalable/apps/perikam.svg /usr/share/doc/perikam/copyright; do
    [ -f "$path" ] || fail "the package has no $path"
done

echo "--- the software centre"
# The package's files as installed, in a tree of their own.
catalogueSource="$work/installed"
mkdir "$catalogueSource"
printf '%s\0' "${packaged[@]}" | xargs -0 cp --parents -t "$catalogueSource"
# What lintian's check runs. AppStream 1.0 warns of a component without a homepage, which the
# project does not have: that warning, and no other, is the lintian override's
# (debian/appstream1.lintian-overrides), and is taken as a note here where the validator knows it.
overrides=()
[ "$(appstreamcli --version | grep -oE '[0-9]+' | head -n1)" -ge 1 ] \
    && overrides=(--override=url-homepage-missing=info)
appstreamcli validate-tree --no-net "${overrides[@]}" "$catalogueSource" \
    || fail "appstreamcli validate-tree"
# A software centre's catalogue made from them lists the program with its icon, drawn from the
# scalable one at the catalogue's sizes.
catalogue="$work/catalogue"
appstreamcli compose --no-net --origin=perikam --result-root="$catalogue" "$catalogueSource" \
    >"$work/compose.log" 2>&1 || { cat "$work/compose.log"; fail "appstreamcli compose"; }
components=$(zcat "$catalogue"/usr/share/*/xml*/perikam.xml.gz 2>/dev/null || true)
grep -q '<id>example.c_seed_12f9c68f.perikam</id>' <<<"$components" \
    || { cat "$work/compose.log"; fail "the catalogue does not list the program"; }
for size in 48 64 128; do
    grep -q "<icon type=\"cached\" width=\"$size\" height=\"$size\">" <<<"$components" \
        && [ -f "$(echo "$catalogue"/usr/share/*/icons/perikam/"${size}x$size"/*.png)" ] \
        || fail "the catalogue has no $size by $size icon"
done

[ -n "${DISPLAY:-}" ] || startXServer openbox

# The star's window, once it is on the screen (up to ten seconds); its place as the X server has
# it.
starWindow() {
    local i window
    for i in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$starPid" 2>/dev/null | head -n1)
        [ -n "$window" ] && { echo "$window"; return; }
        sleep 0.1
    done
}
placeOf() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             END {print x "," y}'
}
# Polls for up to five seconds until the star's place is the one given.
waitForPlace() {
    local i
    for i in $(seq 50); do
        [ "$(placeOf "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# A right drag as a hand makes it: rest, press, move in steps, let go.
dragBy() {
    local x=$(($2 + 31)) y=$(($3 + 30))
    xdotool mousemove "$x" "$y" sleep 0.2 mousedown 3 sleep 0.1
    local step
    for step in 1 2 3 4 5; do
        xdotool mousemove $((x + $4 * step / 5)) $((y + $5 * step / 5)) sleep 0.01
    done
    xdotool mouseup 3
}
closeFromTheMenu() {
    xdotool mousemove $(($1 + 31)) $(($2 + 30)) sleep 0.2 click 3 sleep 0.4 key x
}
# Starts the installed program as the user, in a login-like environment of their own.
startAs() {
    local user=$1 home runtime="$work/runtime-$1"
    home=$(getent passwd "$user" | cut -d: -f6)
    mkdir -p -m 700 "$runtime"
    chown "$user:" "$runtime"
    setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" USER="$user" \
        LOGNAME="$user" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" \
        /usr/bin/perikam 2>>"$work/stderr-$user" &
    starPid=$!
}
# Waits up to ten seconds for the star to end; sets status to its exit status, or "running".
waitForEnd() {
    local i
    status=running
    for i in $(seq 100); do
        if ! kill -0 "$starPid" 2>/dev/null; then
            status=0
            wait "$starPid" || status=$?
            starPid=
            return
        fi
        sleep 0.1
    done
}

# A user starts it, drags it, ends it from its menu; the place is in their own file; the next
# start brings it back there.
useAs() {
    local user=$1 from=$2 by=$3 to=$4 window
    startAs "$user"
    window=$(starWindow)
    [ -n "$window" ] || { fail "$user: no star"; return; }
    waitForPlace "$window" "$from" || fail "$user: the star at $(placeOf "$window"), not $from"
    dragBy "$window" "${from%,*}" "${from#*,}" "${by%,*}" "${by#*,}"
    waitForPlace "$window" "$to" || fail "$user: dragged to $(placeOf "$window"), not $to"
    closeFromTheMenu "${to%,*}" "${to#*,}"
    waitForEnd
    [ "$status" = 0 ] || fail "$user: ended from the menu with status $status"
}

checkFile() {
    local user=$1 to=$2 home file
    home=$(getent passwd "$user" | cut -d: -f6)
    file="$home/.config/perikam/perikam.ini"
    [ "$(cat "$file" 2>/dev/null)" = "$(printf '[mainform]\ntop=%s\nleft=%s' "${to#*,}" "${to%,*}")" ] \
        || fail "$user's file: $(cat "$file" 2>&1)"
    [ "$(stat -c '%a %U' "$home/.config/perikam")" = "700 $user" ] \
        || fail "$user's folder: $(stat -c '%a %U' "$home/.config/perikam")"
}

echo "--- two users"
for name in a b; do
    user="perikam-t$$$name"
    useradd --create-home --shell /bin/sh "$user"
    users+=("$user")
done
stamp="$work/stamp"
touch "$stamp"
sleep 1

useAs "${users[0]}" 0,0 300,200 300,200
checkFile "${users[0]}" 300,200
# Back at that place; this time moved on a little.
useAs "${users[0]}" 300,200 40,-30 340,170
checkFile "${users[0]}" 340,170
# The second user's star starts at the first place of all, not the first user's.
useAs "${users[1]}" 0,0 500,400 500,400
checkFile "${users[1]}" 500,400
checkFile "${users[0]}" 340,170

echo "--- root"
rootHome="$work/root-home"
mkdir -m 700 "$rootHome"
mkdir -m 700 "$work/runtime-root"
env -i HOME="$rootHome" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime-root" \
    /usr/bin/perikam 2>>"$work/stderr-root" &
starPid=$!
window=$(starWindow)
waitForPlace "$window" 0,0 || fail "root: the star at $(placeOf "$window")"
closeFromTheMenu 0 0
waitForEnd
[ "$status" = 0 ] || fail "root: ended from the menu with status $status"
[ -f "$rootHome/.config/perikam/perikam.ini" ] || fail "root's own file is missing"
written=$(find /usr -newer "$stamp" -print | head)
[ -z "$written" ] || fail "written under /usr: $written"

echo "--- apt-get purge"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge -y -qq perikam >/dev/null || fail "purge"
installed=false
left=$(dpkg-query -W -f='${db:Status-Status}' perikam 2>/dev/null || true)
[ -z "$left" ] || [ "$left" = not-installed ] || fail "after the purge, dpkg says: $left"
for path in "${packaged[@]}"; do
    [ -e "$path" ] && fail "left behind: $path"
done
for user in "${users[@]}" root; do
    [ -s "$work/stderr-$user" ] && { echo "standard error of $user:"; cat "$work/stderr-$user"; }
done

echo "package: $failures failed"
[ "$failures" -eq 0 ]
