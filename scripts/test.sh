#!/usr/bin/env bash
# Installs what is missing, builds perikam and every test, and runs them all, the ones that need
# a real X server on a private Xvfb with openbox.
#   scripts/test.sh                the normal build, in build/
#   scripts/test.sh --sanitize     with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --build-only   builds, runs nothing
#   scripts/test.sh ... -L root    what follows the options goes to ctest: here, only the tests
#                                  that need root
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build.sh
source scripts/xserver.sh

buildDir=build
# A compiler warning fails the test command, on every release it is run on.
options=(-DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
buildOnly=false
while [ $# -gt 0 ]; do
    case "$1" in
    --sanitize)
        buildDir=build-asan
        options+=(-DPERIKAM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
        export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        shift ;;
    --build-only) buildOnly=true; shift ;;
    *) break ;;
    esac
done

ensurePackages "${buildPackages[@]}" "${testPackages[@]}"
buildTree "$buildDir" "${options[@]}"
$buildOnly && exit 0

takeUtf8Locale

trap stopXServer EXIT
startXServer
takeRuntimeDir
ctest --test-dir "$buildDir" --output-on-failure --no-tests=error -j1 "$@"
