#!/usr/bin/env bash
# Installs what is missing, builds perikam and runs it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build.sh

ensurePackages "${buildPackages[@]}"
buildTree build -DBUILD_TESTING=OFF
exec ./build/perikam
