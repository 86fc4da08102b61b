#!/usr/bin/python3
# The star on GNOME Shell as its user meets it, touched and seen through the compositor: the
# pointer and the keys are mutter's remote-desktop input, which the shell routes as it routes a
# mouse, and the pictures are GNOME Shell's own screenshots. X is asked only where the star is.
#   drive.py PROGRAM PHOTO SCALE
# Runs in the shell's session: its session bus, WAYLAND_DISPLAY, and DISPLAY and XAUTHORITY of
# its XWayland. Prints "ok" or "FAIL" for each check; ends with status 1 at the first failure.
import datetime
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import gi
from PIL import Image

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

LEFT, RIGHT = 0x110, 0x111  # evdev button codes
ESCAPE = 0xFF1B
BENEATH = (0x33, 0x66, 0x99)
CREAM = (255, 255, 204)
CYAN = (0, 255, 255)
HERE = os.path.dirname(os.path.abspath(__file__))


def fail(what):
    print("FAIL", what, flush=True)
    sys.exit(1)


def check(condition, what):
    if not condition:
        fail(what)
    print("ok  ", what, flush=True)


def wait_for(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def line_of(process, seconds=10.0):
    """The next line the process prints, or None when none comes in time."""
    ready, _, _ = select.select([process.stdout], [], [], seconds)
    return process.stdout.readline().strip() if ready else None


def near(a, b, by):
    return all(abs(x - y) <= by for x, y in zip(a[:3], b[:3]))


class Hand:
    """The compositor's own pointer and keyboard: a remote-desktop session of mutter's."""

    def __init__(self, bus, scale):
        self.bus, self.scale = bus, scale
        path = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                         "CreateSession", None, "(o)")[0]
        self.session = path
        self.on_session("Start")
        # The session's keyboard loses its first key (seen at every start): a Shift, which
        # nothing takes for a command, goes first.
        time.sleep(0.2)
        self.key(0xFFE1)
        time.sleep(0.2)

    def call(self, path, interface, method, args, reply=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method,
                                  args, GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 5000, None)

    def on_session(self, method, args=None):
        self.call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", method, args)

    def move(self, dx, dy):
        self.on_session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

    def to(self, pixel):
        # Relative motion stops at the screen's edges: from the top-left corner, the way there.
        self.move(-100000.0, -100000.0)
        time.sleep(0.05)
        self.move(pixel[0] / self.scale, pixel[1] / self.scale)
        time.sleep(0.15)  # the hand rests

    def reaches(self, pixel):
        """Whether the pointer comes to a pixel of an X window: the session's device takes a
        moment to be ready after it starts, and motions before that are lost."""
        def there():
            self.to(pixel)
            out = subprocess.run(["xdotool", "getmouselocation"], capture_output=True,
                                 text=True).stdout.split()
            self.last = out
            return out[:2] == [f"x:{pixel[0]}", f"y:{pixel[1]}"]
        return wait_for(there, 10)

    def button(self, code, down):
        self.on_session("NotifyPointerButton", GLib.Variant("(ib)", (code, down)))

    def click(self, code=LEFT, held=0.05):
        self.button(code, True)
        time.sleep(held)
        self.button(code, False)

    def key(self, keysym):
        for down in (True, False):
            self.on_session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, down)))
            time.sleep(0.03)

    def stop(self):
        self.on_session("Stop")


class Eye:
    """GNOME Shell's screenshots, which it gives the holder of the screenshot tool's name."""

    def __init__(self, bus, folder):
        self.bus, self.folder, self.count = bus, folder, 0
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", ("org.gnome.Screenshot", 4)),
                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)[0]
        if owned != 1:
            fail("the screenshot tool's bus name is taken")

    def shot(self):
        self.count += 1
        name = os.path.join(self.folder, f"shot{self.count}.png")
        ok, used = self.bus.call_sync(
            "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
            "org.gnome.Shell.Screenshot", "Screenshot", GLib.Variant("(bbs)", (False, False, name)),
            GLib.VariantType("(bs)"), Gio.DBusCallFlags.NONE, 10000, None)
        if not ok:
            fail("GNOME Shell gave no screenshot")
        return Image.open(used).convert("RGB")


def leave_overview(bus, hand):
    """Escape until the shell says its overview is gone. A new shell opens it once it has
    started, which may come after the bus answers: waited for first (a shell that had already
    opened it, for the row before, has it closed)."""
    def active():
        return bus.call_sync("org.gnome.Shell", "/org/gnome/Shell",
                             "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")),
                             GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)[0]

    def left():
        if not active():
            return True
        hand.key(ESCAPE)
        time.sleep(0.5)
        return not active()
    wait_for(active, 10)
    return wait_for(left, 15)


def x_windows(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout
    return [int(w) for w in out.split()]


def x_name(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)],
                          capture_output=True, text=True).stdout.strip()


def x_geometry(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    try:
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))
    except (KeyError, ValueError):
        return None


def window_named(pid, name):
    for w in x_windows(pid):
        if x_name(w) == name:
            return w
    return None


def open_menu(pid):
    for w in x_windows(pid):
        if x_name(w) not in ("ペリカモ", "Form3"):
            return w
    return None


def reading_colours(today):
    # Sundays red, Saturdays blue or green, other days black, holidays red.
    if today.weekday() == 6:
        return [(255, 0, 0)]
    if today.weekday() == 5:
        return [(0, 0, 255), (0, 128, 0), (255, 0, 0)]
    return [(0, 0, 0), (255, 0, 0)]


def main():
    program, photo_file, scale = sys.argv[1], sys.argv[2], float(sys.argv[3])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    folder = tempfile.mkdtemp()
    artefacts = os.environ.get("PERIKAM_ARTEFACTS", folder)
    hand, eye = Hand(bus, scale), Eye(bus, folder)
    check(leave_overview(bus, hand), "the shell leaves the overview it starts in")
    s = lambda v: int(round(v * scale))  # noqa: E731  the star's units in screen pixels

    beneath = subprocess.Popen([sys.executable, os.path.join(HERE, "beneath.py")],
                               stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ, GDK_BACKEND="wayland", GTK_A11Y="none"))
    check(line_of(beneath, 30) == "shown", "a native Wayland window is on the screen")

    saved = (s(200), s(150))
    star_folder = tempfile.mkdtemp()
    shutil.copy(program, os.path.join(star_folder, "perikam"))
    ini = os.path.join(star_folder, "perikam.ini")
    with open(ini, "w") as f:
        f.write(f"[mainform]\ntop={saved[1]}\nleft={saved[0]}\n")
    star = subprocess.Popen([os.path.join(star_folder, "perikam")])
    window = wait_for(lambda: window_named(star.pid, "ペリカモ"))
    check(window is not None, "the star is a window of XWayland")
    geometry = wait_for(lambda: (g := x_geometry(window)) and g[:2] == saved and g)
    check(geometry and geometry[:2] == saved, f"the star at its saved place {saved}: {geometry}")
    check(abs(geometry[2] - 220 * scale) <= 1 and abs(geometry[3] - 193 * scale) <= 1,
          f"the star's window {geometry[2]}x{geometry[3]} at {scale:g}x")

    photo = Image.open(photo_file).convert("RGB").resize((s(63), s(70)), Image.BICUBIC)
    middle = (saved[0] + s(31), saved[1] + s(35))
    corner = (saved[0] + s(2), saved[1] + s(2))

    def star_drawn():
        shot = eye.shot()
        return (near(shot.getpixel(middle), photo.getpixel((s(31), s(35))), 48)
                and near(shot.getpixel(corner), BENEATH, 2)) and shot
    shot = wait_for(star_drawn)
    if not shot:
        last = eye.shot()
        last.save(os.path.join(artefacts, f"gnome-failed-{scale:g}.png"))
        print("the star's middle", last.getpixel(middle), "its corner", last.getpixel(corner),
              "the screenshot", last.size)
    check(shot, "the star shows its photograph, and the window beneath through its corner")
    shot.save(os.path.join(artefacts, f"gnome-star-{scale:g}.png"))

    check(hand.reaches(middle), f"the compositor's pointer on the star at {middle}: X has {hand.last}")

    # A click on the transparent corner goes to the window beneath, which then has the focus;
    # the star stays above it.
    hand.to(corner)
    hand.click()
    if line_of(beneath, 3) != "pressed":
        pointer = subprocess.run(["xdotool", "getmouselocation"], capture_output=True,
                                 text=True).stdout.strip()
        eye.shot().save(os.path.join(artefacts, f"gnome-failed-{scale:g}.png"))
        fail(f"a click through the star's corner at {corner}: the window beneath had none; the "
             f"X pointer: {pointer}; the balloon {'shown' if window_named(star.pid, 'Form3') else 'not shown'}")
    print("ok   a click through the star's corner", flush=True)
    time.sleep(0.5)
    shot = eye.shot()
    check(near(shot.getpixel(middle), photo.getpixel((s(31), s(35))), 48),
          "the star above the focused window")

    # A click on the star: the balloon, its tip on the pointer, the reading in its colour.
    hand.to(middle)
    hand.click()
    balloon = wait_for(lambda: window_named(star.pid, "Form3"))
    check(balloon is not None, "a click shows the balloon")
    shot = wait_for(lambda: (sh := eye.shot()) and near(sh.getpixel(middle), CREAM, 2) and sh)
    check(shot, "the balloon's tip on the pointer")
    place = x_geometry(balloon)
    label = shot.crop((place[0] + s(5), place[1] + s(5), place[0] + s(110), place[1] + s(20)))
    colours = reading_colours(datetime.date.today())
    inked = sum(1 for p in label.getdata() if any(near(p, c, 40) for c in colours))
    check(inked > 20 * scale * scale, f"the reading in its colour ({inked} pixels)")

    # A right drag by (+120, +80) of the compositor's units: the star follows exactly.
    grab = (saved[0] + s(25), saved[1] + s(40))
    time.sleep(0.5)
    hand.to(grab)
    hand.button(RIGHT, True)
    time.sleep(0.1)
    for _ in range(6):
        hand.move(20, 80 / 6)
        time.sleep(0.05)
    hand.button(RIGHT, False)
    moved = (saved[0] + s(120), saved[1] + s(80))
    place = wait_for(lambda: (g := x_geometry(window)) and g[:2] == moved and g, 3)
    check(place and place[:2] == moved, f"a right drag moves the star to {moved}: {x_geometry(window)}")

    # A right click: the menu with its corner at the pointer.
    time.sleep(0.6)  # beyond a double click's time
    at = (moved[0] + s(31), moved[1] + s(35))
    hand.to(at)
    hand.click(RIGHT)
    menu = wait_for(lambda: open_menu(star.pid), 3)
    check(menu is not None and x_geometry(menu)[:2] == at,
          f"a right click opens the menu at the pointer {at}: {menu and x_geometry(menu)}")
    time.sleep(0.3)  # the eye sees the menu before the hand presses a key
    hand.key(ESCAPE)
    if not wait_for(lambda: open_menu(star.pid) is None, 3):
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True,
                               text=True).stdout.strip()
        hand.key(ESCAPE)
        again = wait_for(lambda: open_menu(star.pid) is None, 3)
        fail(f"Escape closes the menu: it stayed; the X focus on {focus} (the star {window}, "
             f"the menu {menu}); a second Escape {'closed' if again else 'did not close'} it")
    print("ok   Escape closes the menu", flush=True)

    # A long press turns the photograph into the cyan face.
    time.sleep(0.6)
    hand.button(LEFT, True)
    time.sleep(0.8)
    hand.button(LEFT, False)
    check(wait_for(lambda: near(eye.shot().getpixel(at), CYAN, 2), 3),
          "a long press shows the cyan face")

    # The close from the menu keeps the place.
    time.sleep(0.6)
    hand.click(RIGHT)
    wait_for(lambda: open_menu(star.pid), 3)
    time.sleep(0.3)
    hand.key(ord("x"))
    try:
        status = star.wait(10)
    except subprocess.TimeoutExpired:
        star.kill()
        status = None
    check(status == 0, f"the menu's exit ends the star with status 0: {status}")
    with open(ini) as f:
        text = f.read()
    check(text == f"[mainform]\ntop={moved[1]}\nleft={moved[0]}\n", "the saved place kept")

    hand.stop()
    beneath.terminate()
    beneath.wait()


main()
