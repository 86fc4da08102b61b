#!/usr/bin/env bash
# Builds perikam and its tests, then runs the real-X tests under each window manager of the
# desktops people use, each on a private Xvfb of its own with an empty home folder.
#   scripts/test-desktops.sh                  every manager
#   scripts/test-desktops.sh i3 mutter ...    only those
# Installs the Debian packages that are missing. Ends with status 1 if any manager failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/xserver.sh

allManagers=(openbox fluxbox icewm i3 xfwm4 marco metacity mutter kwin_x11 mutter-wayland
             kwin_wayland)
managers=("$@")
[ ${#managers[@]} -eq 0 ] && managers=("${allManagers[@]}")

needed=()
for manager in "${managers[@]}"; do
    case "$manager" in
    mutter-wayland) packages=(mutter xwayland dbus) ;;
    kwin_wayland) packages=(kwin-wayland xwayland dbus) ;;
    *) read -r -a packages <<<"$(managerPackages "$manager")" ;;
    esac
    needed+=("${packages[@]}")
done
ensurePackages "${buildPackages[@]}" "${testPackages[@]}" "${needed[@]}"
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"

# A Wayland session through XWayland: the compositor starts its own X server and runs the
# tests as its client, with that server's DISPLAY and XAUTHORITY, then ends with them.
runUnderWayland() {
    local compositor=$1
    local home
    home=$(mktemp -d)
    mkdir -p "$home/.config" "$home/runtime"
    chmod 700 "$home/runtime"
    cat >"$home/run-tests" <<EOF
#!/bin/sh
ctest --test-dir '$PWD/build' --output-on-failure -L x11 -j1 >'$home/tests.log' 2>&1
echo \$? >'$home/status'
EOF
    chmod +x "$home/run-tests"
    local command
    case "$compositor" in
    mutter-wayland)
        command=(mutter --wayland --headless --virtual-monitor 1024x768
                 --wayland-display="perikam-test-$$" -- "$home/run-tests")
        ;;
    kwin_wayland)
        # The packaged binary carries a file capability that a container may refuse to run;
        # a plain copy has none.
        cp /usr/bin/kwin_wayland "$home/kwin_wayland"
        command=("$home/kwin_wayland" --virtual --xwayland --exit-with-session
                 --socket "perikam-test-$$" "$home/run-tests")
        ;;
    esac
    setsid env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
        PERIKAM_TEST_WM="$compositor" dbus-run-session -- "${command[@]}" \
        2>"$home/compositor.log" &
    local session=$!
    # Some compositors stay once their command has ended: the session ends with the tests.
    local i
    for i in $(seq 9000); do
        [ -s "$home/status" ] && break
        kill -0 "$session" 2>/dev/null || break
        sleep 0.1
    done
    kill -- "-$session" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
    local status
    status=$(cat "$home/status" 2>/dev/null || echo "did not run")
    cat "$home/tests.log" 2>/dev/null
    [ "$status" = 0 ] || tail -n 20 "$home/compositor.log" >&2
    rm -rf "$home"
    [ "$status" = 0 ]
}

trap stopXServer EXIT
failed=()
for manager in "${managers[@]}"; do
    echo "=== $manager"
    case "$manager" in
    mutter-wayland | kwin_wayland)
        runUnderWayland "$manager" || failed+=("$manager")
        continue
        ;;
    esac
    export PERIKAM_TEST_WM=$manager
    if ! startXServer "$manager"; then
        failed+=("$manager (did not start)")
        stopXServer
        continue
    fi
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    ctest --test-dir build --output-on-failure -L x11 -j1 || failed+=("$manager")
    stopXServer
    rm -rf "$XDG_RUNTIME_DIR"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed under: ${failed[*]}" >&2
    exit 1
fi
echo "Passed under: ${managers[*]}"
