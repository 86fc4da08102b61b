#!/usr/bin/env bash
# The star on GNOME Shell as its users meet it: the shell headless on Wayland with a virtual
# monitor, the star through its XWayland, above a native Wayland window; touched through mutter's
# remote-desktop input and seen through GNOME Shell's screenshots (drive.py). At 100 %, then at
# 200 % with GNOME's settings daemon publishing the scale as in every GNOME session. In a home,
# a D-Bus session and a system bus of its own. Skips (77) with the reason where GNOME Shell 48
# is not installed.
#   tests/gnome/run.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
photo=$here/../../resources/portrait.jpg

if [ "${1:-}" = --inside ]; then
    # In the D-Bus session: the shell, then a row at each scale.
    program=$2
    gsettings set org.gnome.desktop.interface enable-hot-corners false # the pointer's way home
    log=$HOME/shell.log
    gnome-shell --headless --virtual-monitor 1600x1200 >"$log" 2>&1 &
    shell=$!
    trap 'kill "$shell" ${settings:-} 2>/dev/null || true; wait 2>/dev/null || true' EXIT
    for _ in $(seq 300); do
        grep -q "Using public X11 display" "$log" && break
        kill -0 "$shell" 2>/dev/null || break
        sleep 0.1
    done
    display=$(grep -o "Using public X11 display :[0-9]*" "$log" | grep -o ":[0-9]*$" || true)
    if [ -z "$display" ]; then
        echo "FAIL GNOME Shell did not start:"
        tail -n 30 "$log"
        exit 1
    fi
    export DISPLAY=$display WAYLAND_DISPLAY=wayland-0
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
    export XAUTHORITY
    for _ in $(seq 300); do
        gdbus introspect --session --dest org.gnome.Shell.Screenshot \
            --object-path /org/gnome/Shell/Screenshot >/dev/null 2>&1 && break
        sleep 0.1
    done
    echo "GNOME Shell $(gnome-shell --version | grep -o '[0-9.]*$'), XWayland $DISPLAY"

    echo "--- at 100 %"
    python3 "$here/drive.py" "$program" "$photo" 1

    echo "--- at 200 %, with GNOME's settings daemon"
    gdctl set --logical-monitor --primary --monitor Meta-0 --scale 2
    /usr/libexec/gsd-xsettings >"$HOME/xsettings.log" 2>&1 &
    settings=$!
    for _ in $(seq 300); do
        xprop -root RESOURCE_MANAGER 2>/dev/null | grep -q 'Xft.dpi:\s*192' && break
        sleep 0.1
    done
    python3 "$here/drive.py" "$program" "$photo" 2
    exit
fi

program=$(readlink -f "$1")
if ! command -v gnome-shell >/dev/null || ! command -v gdctl >/dev/null \
    || [ ! -x /usr/libexec/gsd-xsettings ]; then
    echo "SKIP: needs GNOME Shell 48 with gdctl and GNOME's settings daemon (Debian 13's" \
        "gnome-shell, mutter and gnome-settings-daemon)"
    exit 77
fi
for module in gi PIL; do
    if ! python3 -c "import $module" 2>/dev/null; then
        echo "SKIP: needs Python's $module (python3-gi, python3-pil, gir1.2-gtk-4.0)"
        exit 77
    fi
done

top=$(mktemp -d)
trap 'kill ${bus:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$top"' EXIT
export HOME=$top/home XDG_RUNTIME_DIR=$top/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" && install -d -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
# The shell wants a system bus; one of its own, that lets it and its clients do anything.
cat >"$top/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$top/system_bus_socket</listen>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$top/system.conf" --nofork >/dev/null 2>&1 &
bus=$!
for _ in $(seq 100); do
    [ -S "$top/system_bus_socket" ] && break
    sleep 0.1
done
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$top/system_bus_socket
dbus-run-session -- "$0" --inside "$program"
