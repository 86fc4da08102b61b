#!/usr/bin/python3
# The star as an assistive tool sees it through AT-SPI, on a display and an accessibility bus
# that run.sh has started: the names and roles, the balloon announced with the reading when it
# appears, each action doing what its gesture does with the pointer away from the star, and the
# menu and the help window read whole.
#   probe.py PROGRAM HELP_TEXT_FILE
#   probe.py --press PROGRAM     only the star's Press action, for a screen reader to speak
import os
import re
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from PIL import ImageGrab  # noqa: E402

# at-spi2-core 2.46 (Debian 12) has only the action calls that later releases deprecate.
warnings.filterwarnings("ignore", category=DeprecationWarning)

pressOnly = sys.argv[1] == "--press"
if pressOnly:
    sys.argv.pop(1)
program, helpTextFile = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
display = os.environ["DISPLAY"]
failures = []
cyan = (0, 255, 255)
# Month, day, hour and minute as the balloon writes them, without leading zeros.
reading = re.compile(r"^\d{1,2}/\d{1,2}\(.\)\d{1,2}:\d{1,2}です$")


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


events = []


def heard(event):
    try:
        events.append((event.type, event.detail1, event.source.get_role_name(), event.source.get_name(),
                       event.source))
    except GLib.Error:
        pass


listener = Atspi.EventListener.new(heard)
for kind in ("object:state-changed:showing", "object:property-change:accessible-name"):
    listener.register(kind)


def pump(seconds):
    """Lets events arrive for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def waitFor(condition, seconds=5):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump(0.05)
        try:
            if condition():
                return True
        except GLib.Error:
            pass
    return False


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def everything(node):
    yield node
    for child in children(node):
        if child is not None:
            yield from everything(child)


def application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_name() == os.path.basename(program):
            return app
    return None


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def starPlace():
    """The star's window's place on the screen, as the X server has it."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^ペリカモ$"],
                           capture_output=True, text=True).stdout.split()
    if not found:
        return None
    where = subprocess.run(["xdotool", "getwindowgeometry", found[0]], capture_output=True, text=True).stdout
    match = re.search(r"Position: (-?\d+),(-?\d+)", where)
    return (int(match.group(1)), int(match.group(2))) if match else None


def pixel(x, y):
    return ImageGrab.grab(bbox=(x, y, x + 1, y + 1), xdisplay=display).convert("RGB").getpixel((0, 0))


def actions(node):
    return {Atspi.Action.get_action_name(node, i): i for i in range(Atspi.Action.get_n_actions(node))}


star_process = subprocess.Popen([program])
try:
    app = None
    check(waitFor(lambda: application() is not None, 10), "the program is an application named perikam")
    app = application()
    if app is None:
        sys.exit(1)
    # Its windows: the star, and the balloon made hidden at the start.
    check(waitFor(lambda: any(w.get_name() == "ペリカモ" for w in children(app))), "the star is there")
    star = next(w for w in children(app) if w.get_name() == "ペリカモ")
    check(star.get_role() == Atspi.Role.PUSH_BUTTON, "the star is a push button: " + star.get_role_name())
    check(star.get_child_count() == 0, "the star is one object")
    check("クリック" in star.get_description() and "長押し" in star.get_description(),
          "the star's description tells its gestures: " + star.get_description())
    named = actions(star)
    if pressOnly:
        star.do_action(named["Press"])
        pump(3)
        sys.exit(0)
    check(set(named) == {"Press", "Toggle", "ShowMenu"}, "the star's actions: " + ", ".join(named))
    for name, index in named.items():
        check(Atspi.Action.get_action_description(star, index) != "", "the action " + name + " is described")
    if not {"Press", "Toggle", "ShowMenu"} <= set(named):
        sys.exit(1)
    check(all(node.get_name() != "Form3" for node in everything(app)), "no object is named Form3")

    # The pointer far from the star: the actions need no aim.
    subprocess.run(["xdotool", "mousemove", "5", "5"], check=True)
    place = starPlace()
    check(place is not None, "the star's window is on the screen")
    middle = (place[0] + 31, place[1] + 30)
    below = (place[0] + 25, place[1] + 40)  # a point of the star the balloon leaves uncovered
    photo = pixel(*below)
    check(photo != cyan and pixel(place[0] + 1, place[1] + 1) != photo,
          "the photograph shows at first, and differs from what lies beside the star")

    # Press: the balloon, announced with the reading as its name.
    events.clear()
    star.do_action(named["Press"])
    announced = lambda: [e for e in events if e[0] == "object:state-changed:showing" and e[1] == 1
                         and e[2] == "notification" and reading.match(e[3] or "")]
    check(waitFor(announced, 3), "the balloon is announced as a notification named by the reading: "
          + repr(events))
    balloon = next((w for w in children(app) if w.get_role() == Atspi.Role.NOTIFICATION), None)
    check(balloon is not None and showing(balloon) and reading.match(balloon.get_name()),
          "the balloon shows, its name the reading")
    cream = (255, 255, 204)
    check(waitFor(lambda: pixel(*middle) == cream, 3),
          "the balloon's tip is on the star's middle, where the pointer is not")
    if balloon is not None:
        check(not balloon.get_state_set().contains(Atspi.StateType.FOCUSED), "the balloon has no focus")

    # Toggle: the photograph hides (the face flashes, then cyan), and shows again.
    star.do_action(named["Toggle"])
    check(waitFor(lambda: pixel(*below) == cyan, 3), "Toggle hides the photograph: the face is cyan")
    star.do_action(named["Toggle"])
    check(waitFor(lambda: pixel(*below) == photo, 3), "Toggle again shows the photograph")

    # ShowMenu: the menu at the star, its items with their access keys.
    events.clear()
    star.do_action(named["ShowMenu"])
    check(waitFor(lambda: any(e[0] == "object:state-changed:showing" and e[1] == 1 and e[2] == "popup menu"
                              for e in events), 3), "ShowMenu opens the menu")
    # Qt lists no popup among the application's windows: the menu is the one announced.
    menu = next((e[4] for e in events if e[2] == "popup menu"), None)
    items = [] if menu is None else [i for i in children(menu) if i.get_role() == Atspi.Role.MENU_ITEM]
    names = [i.get_name() for i in items]
    # The access key in brackets, as the captions have it, or left to the key binding alone
    # (Qt versions differ in that).
    check([re.sub(r"\([A-Z]\)$", "", n) for n in names] == ["最小化", "キャンセル", "バージョン＆ヘルプ", "ペリカモの終了"],
          "the menu's items: " + repr(names))
    keys = [Atspi.Action.get_key_binding(i, 0) if Atspi.Action.get_n_actions(i) else "" for i in items]
    check([k[-1:].upper() for k in keys] == ["N", "C", "V", "X"], "their access keys: " + repr(keys))

    # The help window, from its item: its title and its whole text.
    help_item = next((i for i in items if i.get_name().startswith("バージョン")), None)
    if help_item is not None:
        help_item.do_action(0)
    title = "ペリカモ  バージョン＆ヘルプ"
    check(waitFor(lambda: any(w.get_name() == title and showing(w) for w in children(app)), 5),
          "the help window is there, named by its title")
    window = next((w for w in children(app) if w.get_name() == title), None)
    texts = [] if window is None else [n for n in everything(window) if n.get_role() == Atspi.Role.TEXT]
    with open(helpTextFile, encoding="utf-8") as f:
        expected = f.read()
    # Through the Text interface by name: newer bindings give Accessible a get_text of its own.
    whole = Atspi.Text.get_text(texts[0], 0, Atspi.Text.get_character_count(texts[0])) if texts else ""
    check(whole.rstrip("\n") == expected.rstrip("\n"), "the help window's text is the whole help text")
finally:
    star_process.terminate()
    status = star_process.wait(10)
check(status == 0, "the star ends with status 0: %d" % status)
sys.exit(1 if failures else 0)
