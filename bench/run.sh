#!/usr/bin/env bash
# Builds in Release and measures perikam against the baseline program on a private Xvfb with
# openbox. Prints the tables and writes them to build-release/bench.md. Takes about a quarter
# of an hour; the options shorten it.
#   bench/run.sh [--dpi N] [--runs N] [--clicks N] [--moves N] [--idle SECONDS, 60 at least]
# --dpi serves that font resolution through an XSETTINGS manager (xsettingsd), as a HiDPI desktop
# does: both programs then draw at dpi / 96 screen pixels for each of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build.sh
source scripts/xserver.sh

ensurePackages "${buildPackages[@]}" "${testPackages[@]}" x11-apps
buildTree build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPERIKAM_BENCH=ON

trap stopXServer EXIT
startXServer
takeRuntimeDir
build-release/perikam-bench --perikam "$PWD/build-release/perikam" \
    --baseline "$PWD/build-release/perikam-baseline" --xserver-pid "$xvfbPid" \
    --out build-release/bench.md "$@"
