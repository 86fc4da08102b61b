#!/usr/bin/env bash
# Builds in Release and measures perikam against the baseline program on a private Xvfb with
# openbox. Prints a table and writes it to build-release/bench.md. Takes about ten minutes.
#   bench/run.sh [--runs N] [--clicks N] [--moves N] [--idle SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/xserver.sh

ensurePackages "${buildPackages[@]}" "${testPackages[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPERIKAM_BENCH=ON \
    >/dev/null
cmake --build build-release -j"$(nproc)"

trap stopXServer EXIT
startXServer
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
build-release/perikam-bench --perikam "$PWD/build-release/perikam" \
    --baseline "$PWD/build-release/perikam-baseline" --xserver-pid "$xvfbPid" \
    --out build-release/bench.md "$@"
