#!/usr/bin/env bash
# Builds perikam and its tests, then runs the real-X tests under each window manager of the
# desktops people use, each on a private Xvfb of its own with an empty home folder (the Wayland
# ones headless, the tests run as clients of their XWayland).
#   scripts/test-desktops.sh                  every manager of scripts/managers.txt that the
#                                             release packages
#   scripts/test-desktops.sh i3 mutter ...    only those
# Installs the Debian packages that are missing. Ends with status 1 if any manager failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build.sh
source scripts/xserver.sh

managers=("$@")
if [ ${#managers[@]} -eq 0 ]; then
    # Every manager that this release packages (labwc is Debian 13's and later).
    for manager in $(managerNames); do
        read -r -a packages <<<"$(managerPackages "$manager")"
        if apt-cache show --no-all-versions "${packages[0]}" >/dev/null 2>&1; then
            managers+=("$manager")
        else
            echo "=== $manager left out: this release has no package ${packages[0]}"
        fi
    done
fi

needed=()
for manager in "${managers[@]}"; do
    read -r -a packages <<<"$(managerPackages "$manager")"
    needed+=("${packages[@]}")
done
ensurePackages "${buildPackages[@]}" "${testPackages[@]}" "${needed[@]}"
buildTree build -DBUILD_TESTING=ON

takeUtf8Locale
trap stopXServer EXIT
failed=()
for manager in "${managers[@]}"; do
    echo "=== $manager"
    if [ "$(managerKind "$manager")" = wayland ]; then
        runUnderWayland "$manager" ctest --test-dir build --output-on-failure -L x11 -j1 \
            || failed+=("$manager")
        continue
    fi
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
