#!/usr/bin/env python3
# A GTK text view holding a text, the cursor at its start, for the tests in the test desktop.
# It writes the whole text into --out at every change, and one line per key press into
# --keys: the key's name, with "ctrl+" or "alt+" in front while Ctrl or Alt is held.
# Prints "READY <window id>" once the window is shown.
import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="Korval Text View")
    parser.add_argument("--text", default="")
    parser.add_argument("--out", required=True)
    parser.add_argument("--keys", required=True)
    args = parser.parse_args()

    keys = open(args.keys, "w", encoding="utf-8")

    def save(buffer):
        text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
        with open(args.out + ".new", "w", encoding="utf-8") as f:
            f.write(text)
        import os
        os.replace(args.out + ".new", args.out)

    def on_key(widget, event):
        name = Gdk.keyval_name(event.keyval) or "0x%x" % event.keyval
        prefix = ""
        if event.state & Gdk.ModifierType.CONTROL_MASK:
            prefix += "ctrl+"
        if event.state & Gdk.ModifierType.MOD1_MASK:
            prefix += "alt+"
        keys.write(prefix + name + "\n")
        keys.flush()
        return False

    window = Gtk.Window(title=args.title)
    window.set_default_size(480, 200)
    window.connect("destroy", Gtk.main_quit)
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.set_text(args.text)
    buffer.place_cursor(buffer.get_start_iter())
    save(buffer)
    buffer.connect("changed", save)
    view.connect("key-press-event", on_key)
    window.add(view)
    window.show_all()
    view.grab_focus()

    def ready():
        gdk_window = window.get_window()
        if gdk_window is None or not view.get_mapped():
            return True
        print("READY %d" % gdk_window.get_xid(), flush=True)
        return False

    GLib.timeout_add(20, ready)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
