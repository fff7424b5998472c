#!/usr/bin/python3
"""A native Wayland window of one known colour, for the sampling tests.

    solid_window.py RRGGBB [WIDTH HEIGHT]

GTK 4 on the Wayland backend only (never Xwayland), drawn by the cairo
renderer: there is no GPU on the test machines, and a plain fill keeps the
colour exact in the compositor's frames.
"""
import os
import sys

os.environ["GDK_BACKEND"] = "wayland"
os.environ.setdefault("GSK_RENDERER", "cairo")

import gi  # noqa: E402

gi.require_version("Gtk", "4.0")
from gi.repository import Gtk  # noqa: E402


def main():
    colour = sys.argv[1]
    width, height = (int(v) for v in sys.argv[2:4]) if len(sys.argv) >= 4 else (320, 240)
    app = Gtk.Application(application_id="org.example.TivorelSolid")

    def activate(app):
        css = Gtk.CssProvider()
        css.load_from_data(f"window.solid {{ background: #{colour}; }}".encode())
        window = Gtk.ApplicationWindow(application=app, title="solid")
        window.add_css_class("solid")
        Gtk.StyleContext.add_provider_for_display(window.get_display(), css,
                                                  Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
        window.set_default_size(width, height)
        window.present()

    app.connect("activate", activate)
    return app.run([])


if __name__ == "__main__":
    sys.exit(main())
