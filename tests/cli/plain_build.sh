#!/usr/bin/env bash
# The calendar, the position file and the profile functions build and pass their tests on their
# own, with Qt, pkg-config and libjpeg out of CMake's reach, and no source of theirs includes a
# Qt or an X header.
#   plain_build.sh SOURCE BUILD
set -euo pipefail
source=$1 build=$2

cmake -S "$source" -B "$build" -DPERIKAM_PLAIN_ONLY=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
ctest --test-dir "$build" --output-on-failure

# The compiler's own list of every header each object read.
depfiles=$(find "$build" -name '*.o.d')
[ -n "$depfiles" ] || { echo "FAIL: the compiler wrote no dependency files"; exit 1; }
# shellcheck disable=SC2086
if grep -lE '/(qt6|QtCore|xcb|X11)/' $depfiles; then
    echo "FAIL: the objects above read a Qt or X header"
    exit 1
fi
echo "Built and tested alone: $(find "$build" -name '*.a' -printf '%f ')"
