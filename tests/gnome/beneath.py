#!/usr/bin/python3
# A native Wayland window of GTK 4, maximized and focused, in one colour: the user's work under
# the star. Prints "shown" once it is on the screen and "pressed" for each click that reaches it.
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402

COLOUR = "#336699"


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="beneath")
    css = Gtk.CssProvider()
    css.load_from_data(f"window {{ background: {COLOUR}; }}".encode())
    Gtk.StyleContext.add_provider_for_display(
        window.get_display(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
    click = Gtk.GestureClick(button=0)
    click.connect("pressed", lambda *_: print("pressed", flush=True))
    window.add_controller(click)
    window.connect("map", lambda *_: GLib.timeout_add(300, lambda: print("shown", flush=True)))
    window.maximize()
    window.present()


app = Gtk.Application(application_id="org.example.PerikamBeneath")
app.connect("activate", activate)
sys.exit(app.run([]))
