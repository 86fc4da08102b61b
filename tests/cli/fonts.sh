#!/usr/bin/env bash
# Without a font that has Japanese glyphs, the program says at start, on one line of standard
# error, which font package to install, and runs on; with one, it says nothing.
#   fonts.sh PROGRAM
set -u
program=$1
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/perikam"
mkdir -m 700 "$work/run"

# A fontconfig setup with DejaVu only, as a system without Japanese fonts has.
cat >"$work/dejavu-only.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF

# Runs the program until its signal handler is in place and then until it has named the package,
# or three seconds (the fonts are looked at once the star is up), ends it with SIGTERM, and
# prints what it wrote on standard error.
run() {
    rm -f "$work/perikam.ini"
    env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" "$@" "$work/perikam" 2>"$work/stderr" &
    local pid=$! i
    for i in $(seq 200); do
        # SigCgt bit 15 (SIGTERM): the program handles it now.
        local caught
        caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
        [ -n "$caught" ] && (((16#$caught >> 14) & 1)) && break
        sleep 0.05
    done
    for i in $(seq 60); do
        grep -q fonts-ipafont-gothic "$work/stderr" && break
        sleep 0.05
    done
    kill -TERM "$pid"
    wait "$pid"
    echo "status $?" >>"$work/stderr"
}

expect() {
    local why=$1 lines=$2
    shift 2
    run "$@"
    local found
    found=$(grep -c 'fonts-ipafont-gothic' "$work/stderr")
    if [ "$found" -ne "$lines" ] || ! grep -q '^status 0$' "$work/stderr"; then
        echo "FAIL: $why:"
        cat "$work/stderr"
        failures=$((failures + 1))
    fi
}

expect "DejaVu only: one line names the package" 1 FONTCONFIG_FILE="$work/dejavu-only.conf"
if fc-list :lang=ja family | grep -q .; then
    expect "a Japanese font installed: nothing is said" 0
else
    echo "left out: no Japanese font is installed here"
fi

echo "fonts: $failures failed"
[ "$failures" -eq 0 ]
