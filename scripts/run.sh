#!/usr/bin/env bash
# Installs what is missing, builds perikam and runs it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensurePackages "${buildPackages[@]}"
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/perikam
