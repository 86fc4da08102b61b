#!/usr/bin/env bash
# Installs into a fresh prefix, as a user would into ~/.local, and checks what lands there:
# the program, a valid desktop entry naming it, both icons, the manual page and the software
# centre's description.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
[ -x "$prefix/bin/perikam" ] || fail "bin/perikam"
entry="$prefix/share/applications/perikam.desktop"
[ -f "$entry" ] || fail "the desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx "Exec=$prefix/bin/perikam" "$entry" || fail "Exec names the installed program"
grep -qx "Name=ペリカモ" "$entry" || fail "Name"
grep -qx "Categories=Utility;Clock;" "$entry" || fail "Categories"
png="$prefix/share/icons/hicolor/32x32/apps/perikam.png"
# A PNG of 32 by 32: the signature, then the IHDR width and height.
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "PNG icon"
[ "$(od -An -j16 -N8 -tx1 "$png" | tr -d ' \n')" = "0000002000000020" ] || fail "32 by 32"
grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/perikam.svg" || fail "SVG icon"

man -l --warnings "$prefix/share/man/man1/perikam.1" 2>&1 >/dev/null | grep . && fail "manual page"
metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
report=$(appstreamcli validate --no-net "${metainfo[0]}") || fail "appstreamcli validate: $report"
grep -E '^[EW]:' <<<"$report" && fail "the metainfo has errors or warnings"
grep -q '<launchable type="desktop-id">perikam.desktop</launchable>' "${metainfo[0]}" \
    || fail "the metainfo names the desktop entry"

echo "install: $failures failed"
[ "$failures" -eq 0 ]
