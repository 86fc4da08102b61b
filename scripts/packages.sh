# Debian packages the scripts need, installed only when missing. Sourced by the scripts that
# build, test, measure or package. openbox is a test package besides the default row of
# scripts/managers.txt: test_x11_environments starts it on the screens of a server of its own.

buildPackages=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev libjpeg62-turbo-dev libsm-dev libice-dev
               fonts-ipafont-gothic)
testPackages=(xvfb xserver-xephyr x11-xserver-utils openbox libxcb-xtest0-dev libxcb-shape0-dev x11-utils faketime
              weston qt6-wayland
              desktop-file-utils clang libclang-rt-14-dev appstream man-db dpkg-dev lintian xdotool)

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
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
