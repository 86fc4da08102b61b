#!/usr/bin/env bash
# Installs into a fresh prefix, as a user would into ~/.local, and checks what lands there:
# the program, a valid desktop entry naming it, both icons, the manual page and the software
# centre's description; and the autostart entry's folder.
set -u
build=$1
source=${2:-}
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
# AppStream 1.0 warns of a component without a homepage. The project has none, and no address
# is made up for one: that one warning is taken as a note, where the validator knows it.
overrides=()
[ "$(appstreamcli --version | grep -oE '[0-9]+' | head -n1)" -ge 1 ] \
    && overrides=(--override=url-homepage-missing=info)
report=$(appstreamcli validate --no-net "${overrides[@]}" "${metainfo[0]}") \
    || fail "appstreamcli validate: $report"
grep -E '^[EW]:' <<<"$report" && fail "the metainfo has errors or warnings"
grep -q '<launchable type="desktop-id">perikam.desktop</launchable>' "${metainfo[0]}" \
    || fail "the metainfo names the desktop entry"

# The autostart entry, when asked for, goes to the autostart folder of whoever runs the install,
# found then, not when the build was configured: the install step as cmake --install runs it,
# with a home of the test's own.
if [ -n "$source" ]; then
    home="$prefix/home"
    mkdir -p "$home"
    autostart() { # XDG_CONFIG_HOME, then the folder the entry must land in
        rm -rf "$prefix/step" "$home/.config" "$home/config"
        mkdir -p "$prefix/step"
        env HOME="$home" XDG_CONFIG_HOME="$1" cmake -DSOURCE="$source/resources" \
            -DBINARY="$prefix/step" -DCMAKE_INSTALL_PREFIX="$prefix" -DAUTOSTART=ON \
            -P "$source/resources/install.cmake" >/dev/null || fail "install step"
        grep -qx "Exec=$prefix/bin/perikam" "$2/perikam.desktop" \
            || fail "autostart entry in $2 (XDG_CONFIG_HOME '$1')"
    }
    autostart "" "$home/.config/autostart"
    autostart "$home/config" "$home/config/autostart"
fi

echo "install: $failures failed"
[ "$failures" -eq 0 ]
