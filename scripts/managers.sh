# shellcheck shell=bash
# What a manager of managers.txt needs besides its command, done as it starts: prepare_NAME, with
# the caller's home, environment and command at hand (xserver.sh's prepareManager), and
# finish_NAME once its session has ended. Sourced by xserver.sh.

# The packaged configuration as the user's own skips i3's first-run wizard.
prepare_i3() {
    mkdir -p "$home/.config/i3"
    cp /etc/i3/config "$home/.config/i3/config"
}

# kwin_x11 is a Qt program: on Qt's X11 platform, whatever platform the caller's environment
# names.
prepare_kwin_x11() {
    environment+=(QT_QPA_PLATFORM=xcb)
}

# The packaged binary carries a file capability that a container may refuse to run; a plain
# copy has none.
prepare_kwin_wayland() {
    cp /usr/bin/kwin_wayland "$home/kwin_wayland"
    command[0]=$home/kwin_wayland
}

# What the wlroots compositors share here: headless, software-drawn, with no input devices, the
# compositor handing its display over; sets size, the size their output is to take: the tests'
# X screen's.
headlessWlroots() {
    size=${XSERVER_SCREEN:-1280x1024x24}
    size=${size%x*}
    environment+=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)
    handsDisplayOver=yes
}

# sway as a Wayland session of the table, its output the size of the tests' X screen. It
# refuses to start as root, so root runs it as a throwaway user, whose XWayland then lets root's
# clients in; the command runs as the caller.
prepare_sway() {
    local size
    headlessWlroots
    mkdir -p "$home/.config/sway"
    {
        echo "output HEADLESS-1 resolution $size"
        echo 'xwayland force'
        echo "exec sh -c 'xhost +si:localuser:root >/dev/null; echo SWAYSOCK=\$SWAYSOCK >$home/environment; echo \$XDG_RUNTIME_DIR/\$WAYLAND_DISPLAY >$home/wayland; echo \$DISPLAY >$home/display'"
    } >"$home/.config/sway/config"
    if [ "$(id -u)" -eq 0 ]; then
        swayUser=pksway$$
        useradd -M -d "$home" -s /usr/sbin/nologin "$swayUser"
        chown -R "$swayUser:" "$home"
        command=(runuser -u "$swayUser" -- "${command[@]}")
    fi
}

# The throwaway user, once its session has ended.
finish_sway() {
    [ -n "${swayUser:-}" ] || return 0
    local user=$swayUser
    swayUser=
    removeTestUser "$user"
}

# labwc as a Wayland session of the table, its output set to the size of the tests' X screen
# before it hands its display over; the tests may change its configuration (rc.xml in
# PERIKAM_TEST_LABWC_CONFIG) and have it read again (SIGHUP to LABWC_PID).
prepare_labwc() {
    local size
    headlessWlroots
    mkdir -p "$home/.config/labwc"
    {
        echo "wlr-randr --output HEADLESS-1 --custom-mode $size"
        echo "echo LABWC_PID=\$LABWC_PID >$home/environment"
        echo "echo PERIKAM_TEST_LABWC_CONFIG=$home/.config/labwc >>$home/environment"
        echo "echo \$XDG_RUNTIME_DIR/\$WAYLAND_DISPLAY >$home/wayland"
        echo "echo \$DISPLAY >$home/display"
    } >"$home/.config/labwc/autostart"
    command+=(-C "$home/.config/labwc")
}
