#!/usr/bin/env bash
# The soak test: thousands of real gestures on a private Xvfb with openbox, and what the
# program holds after the first hundred and at the end. Takes about ten minutes.
#   tests/soak/run.sh [--cycles N] [--only KIND]   (eight gestures a cycle; 250 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
source scripts/xserver.sh

ensurePackages "${buildPackages[@]}" "${testPackages[@]}" libxcb-res0-dev
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build --target perikam perikam_soak -j2

trap stopXServer EXIT
startXServer
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
build/tests/perikam_soak "$@"
