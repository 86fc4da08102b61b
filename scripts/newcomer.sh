#!/usr/bin/env bash
# The README's two commands as a newcomer runs them: a newly made ordinary user who may use
# sudo, with a clone of the project (its last commit) in their home, runs the test command, then
# the run command, whose star must show on an X display. Run as root.
#   scripts/newcomer.sh            on this machine
#   scripts/newcomer.sh RELEASE    in a fresh minimal Debian RELEASE (trixie, bookworm) made from
#                                  the package registry with mmdebstrap, where the package test
#                                  then runs as root too, and in trixie the GNOME Shell row as
#                                  the user (tests/gnome/run.sh), then the sway and labwc rows
#                                  (scripts/test-desktops.sh sway labwc)
# The user, their processes, the fresh system and its mounts are gone at the end, whatever
# happens.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
source scripts/packages.sh
source scripts/users.sh

release=${1:-}
if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/newcomer.sh makes a user (and a system): run it as root" >&2
    exit 1
fi
# A fresh system's mounts are made in a mount namespace of the script's own, which ends with it.
if [ -n "$release" ] && [ -z "${PERIKAM_NEWCOMER_NAMESPACE:-}" ]; then
    PERIKAM_NEWCOMER_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

user=newcomer$$
system= # the fresh system's root folder; empty for this machine
inSystem() {
    if [ -n "$system" ]; then chroot "$system" "$@"; else "$@"; fi
}

# Every process the run left: the user's on this machine, or any whose root is the fresh system.
# All of them were started here.
leftovers() {
    if [ -z "$system" ]; then
        ps -u "$user" -o pid= 2>/dev/null || true
        return
    fi
    local proc
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$system" ] && echo "${proc#/proc/}"
    done
    return 0
}
mounted() {
    awk -v top="$system" '$2 == top || index($2, top "/") == 1 { print $2 }' /proc/self/mounts
}
cleanup() {
    leftovers | xargs -r kill -KILL 2>/dev/null || true
    sleep 0.5
    if [ -z "$system" ]; then
        rm -f "/etc/sudoers.d/$user"
        removeTestUser "$user" -r || exit 1
        return
    fi
    mounted | sort -r | xargs -r -n1 umount -l 2>/dev/null || true
    # Only a system with nothing mounted in it is removed: a /dev still bound there would go too.
    if [ -z "$(mounted)" ]; then
        rm -rf --one-file-system "$system"
    else
        echo "still mounted, left in place: $(mounted | tr '\n' ' ')" >&2
    fi
}

if [ -n "$release" ]; then
    ensurePackages mmdebstrap git
    system=$(mktemp -d /var/tmp/perikam-"$release".XXXXXX)
    trap cleanup EXIT
    start=$SECONDS
    echo "--- a fresh Debian $release in $system"
    # What the README expects a newcomer's system to have: git to clone with, sudo, and the
    # certificates an https mirror needs.
    mmdebstrap --quiet --variant=minbase --include=git,sudo,ca-certificates \
        --aptopt='Acquire::Retries "3"' "$release" "$system" \
        http://deb.debian.org/debian
    # Its users take numbers this machine's users never have: it shares the machine's processes,
    # and a test that ends its user's processes by user would end a user of the same number here.
    sed -i -E 's/^(UID|GID)_MIN\s.*/\1_MIN 30000/' "$system/etc/login.defs"
    # The machine's name resolves, as the installer sees to (sudo asks for it).
    echo "127.0.1.1 $(uname -n)" >>"$system/etc/hosts"
    # Services that packages install are not started inside it.
    printf '#!/bin/sh\nexit 101\n' >"$system/usr/sbin/policy-rc.d"
    chmod 755 "$system/usr/sbin/policy-rc.d"
    # Mounted as a running system has them; in the script's own mount namespace, so they go
    # when it ends, however it ends, and the cleanup unmounts them before the folder goes.
    mount -t proc proc "$system/proc"
    mount -t sysfs sysfs "$system/sys"
    mount --rbind /dev "$system/dev"
    mount --make-rslave "$system/dev"
    mount -t tmpfs -o mode=755 tmpfs "$system/run"
    mount -t tmpfs -o mode=1777 tmpfs "$system/tmp"
    # The sockets' folders that a booted system's tmpfiles make, for X and for session managers.
    install -d -m 1777 "$system/tmp/.X11-unix" "$system/tmp/.ICE-unix"
    echo "made in $((SECONDS - start)) s"
else
    ensurePackages sudo git
    trap cleanup EXIT
fi

echo "--- $user, who may use sudo"
inSystem useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$system/etc/sudoers.d/$user"
chmod 440 "$system/etc/sudoers.d/$user"
home=$(inSystem getent passwd "$user" | cut -d: -f6)
git clone --quiet "$top" "$system$home/perikam"
inSystem chown -R "$user:" "$home/perikam"

echo "--- scripts/test.sh as $user"
start=$SECONDS
status=0
inSystem runuser -l "$user" -c 'cd perikam && scripts/test.sh' || status=$?
echo "scripts/test.sh as $user: status $status in $((SECONDS - start)) s"
[ "$status" -eq 0 ] || exit "$status"

# The README's other command as the user sees it: the star on their X display (a private Xvfb
# with openbox, from the test command's packages now in place), until SIGTERM ends it with
# status 0.
starShows() {
    cd perikam || return 1
    source scripts/xserver.sh
    trap stopXServer EXIT
    startXServer
    scripts/run.sh >run.log 2>&1 &
    local run=$! i
    for i in $(seq 300); do
        if xdotool search --onlyvisible --pid "$run" >/dev/null 2>&1; then
            echo "the star is on the screen"
            kill -TERM "$run"
            wait "$run"
            return
        fi
        kill -0 "$run" 2>/dev/null || break
        sleep 1
    done
    cat run.log
    kill -KILL "$run" 2>/dev/null
    return 1
}
echo "--- scripts/run.sh as $user"
start=$SECONDS
{ declare -f starShows; echo starShows; } >"$system$home/starshows.sh"
inSystem runuser -l "$user" -c 'bash starshows.sh' || status=$?
echo "scripts/run.sh as $user: status $status in $((SECONDS - start)) s"
[ "$status" -eq 0 ] || exit "$status"

if [ -n "$system" ]; then
    echo "--- tests/package/run.sh as root"
    start=$SECONDS
    git clone --quiet "$top" "$system/root/perikam"
    inSystem bash -c 'cd /root/perikam && tests/package/run.sh' || status=$?
    echo "tests/package/run.sh as root: status $status in $((SECONDS - start)) s"
    [ "$status" -eq 0 ] || exit "$status"
fi

# Where the release has GNOME Shell 48, the star on it as its users meet it, as the user, with
# the build the test command made.
if [ "$release" = trixie ]; then
    echo "--- tests/gnome/run.sh as $user"
    start=$SECONDS
    inSystem env DEBIAN_FRONTEND=noninteractive apt-get install --yes --no-install-recommends -o Acquire::Retries=3 \
        "${gnomeTestPackages[@]}" >/dev/null
    inSystem runuser -l "$user" -c 'cd perikam && tests/gnome/run.sh build/perikam' || status=$?
    echo "tests/gnome/run.sh as $user: status $status in $((SECONDS - start)) s"

    # The wlroots rows of the desktops, as the user: sway 1.10 and labwc 0.8, each through
    # XWayland 24.1.
    echo "--- scripts/test-desktops.sh sway labwc as $user"
    start=$SECONDS
    source scripts/xserver.sh
    read -r -a wlrootsPackages <<<"$(managerPackages sway) $(managerPackages labwc)"
    inSystem env DEBIAN_FRONTEND=noninteractive apt-get install --yes --no-install-recommends -o Acquire::Retries=3 \
        "${wlrootsPackages[@]}" >/dev/null
    swayStatus=0
    inSystem runuser -l "$user" -c 'cd perikam && scripts/test-desktops.sh sway labwc' || swayStatus=$?
    echo "scripts/test-desktops.sh sway labwc as $user: status $swayStatus in $((SECONDS - start)) s"
    [ "$status" -ne 0 ] || status=$swayStatus
fi
exit "$status"
