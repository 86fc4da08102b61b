#!/usr/bin/env bash
# The soak test: thousands of real gestures on a private X server with a window manager, and
# what the program holds after the first hundred and at the end. 2,000 gestures take about ten
# minutes.
#   tests/soak/run.sh [--manager M] [--busy] [--cycles N] [--only KIND]
#     --manager   openbox (the default) or another of scripts/managers.txt (a Wayland one runs
#                 headless, the soak a client of its XWayland)
#     --busy      two busy loops keep the machine's cores loaded meanwhile
#     --cycles N  eight gestures each, 250 by default; --only KIND repeats one kind
set -euo pipefail
# A step that fails says which, for a run that ends without a word of its own.
trap 'echo "tests/soak/run.sh: line $LINENO ended with status $?" >&2' ERR
cd "$(dirname "$0")/../.."
source scripts/packages.sh
source scripts/build.sh
source scripts/xserver.sh

manager=openbox
busy=
soakArguments=()
while [ $# -gt 0 ]; do
    case "$1" in
    --manager) manager=$2; shift 2 ;;
    --busy) busy=1; shift ;;
    *) soakArguments+=("$1"); shift ;;
    esac
done

read -r -a packages <<<"$(managerPackages "$manager")"
ensurePackages "${buildPackages[@]}" "${testPackages[@]}" "${soakTestPackages[@]}" "${packages[@]}"
buildTree build -DBUILD_TESTING=ON -- perikam perikam_soak

busyPids=()
finish() {
    local pid
    for pid in "${busyPids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    stopXServer
}
trap finish EXIT
if [ -n "$busy" ]; then
    for _ in 1 2; do
        (while :; do :; done) &
        busyPids+=($!)
    done
fi

echo "soak under $manager${busy:+, two busy loops}"
if [ "$(managerKind "$manager")" = wayland ]; then
    runUnderWayland "$manager" build/tests/perikam_soak "${soakArguments[@]}"
else
    startXServer "$manager"
    takeRuntimeDir
    build/tests/perikam_soak "${soakArguments[@]}"
fi
