# Debian packages the scripts need, installed only when missing. Sourced by the scripts that
# build, test, measure or package. Every name is one that Debian 12 and Debian 13 both have
# (libclang-rt-dev, not a versioned one, goes with each release's default clang). openbox is a
# test package besides the default row of scripts/managers.txt: test_x11_environments starts it
# on the screens of a server of its own.

buildPackages=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev libxcb-shape0-dev libjpeg62-turbo-dev libsm-dev libice-dev
               fonts-ipafont-gothic)
testPackages=(xvfb xserver-xephyr x11-xserver-utils openbox libxcb-xtest0-dev x11-utils xsettingsd faketime
              weston qt6-wayland
              desktop-file-utils clang libclang-rt-dev appstream man-db dpkg-dev lintian xdotool
              at-spi2-core dbus gir1.2-atspi-2.0 python3-gi python3-pil libwayland-dev)
# The soak counts the X resources the program holds.
soakTestPackages=(libxcb-res0-dev)
# The tests that need root install these themselves: the package test (appstream-compose makes a
# software centre's catalogue; librsvg2-common is the SVG loader, for the scalable icon) and the
# desktop sessions test.
packageTestPackages=(dpkg-dev lintian xdotool x11-utils xvfb openbox appstream appstream-compose
                     librsvg2-common)
# GNOME Shell headless on Wayland, the row of tests/gnome/run.sh (Debian 13's GNOME Shell 48).
gnomeTestPackages=(gnome-shell mutter gnome-settings-daemon xwayland dbus dbus-user-session
                   libglib2.0-bin python3-gi gir1.2-gtk-4.0 python3-pil xdotool x11-utils)
sessionTestPackages=(xvfb xdotool x11-utils dbus dbus-x11 xfce4-session xfwm4 xfconf
                     mate-session-manager marco mate-settings-daemon-common lxqt-session openbox)

# Installs every named package that dpkg does not already list as installed.
ensurePackages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing Debian packages: ${missing[*]}. Install them as root, then run this again." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    # The variable goes to apt through env: sudo would drop it from its own environment, and
    # debconf would then ask its questions at the terminal. Another apt at work (an unattended
    # upgrade) is waited for rather than failed on, and a download the mirror drops is tried again.
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600
               -o Acquire::Retries=3)
    "${apt[@]}" update -qq
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
