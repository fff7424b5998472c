"""Finds Tivorel's controls over AT-SPI.

Qt gives the widgets no names there: a label's name is its text, an edit's is
its group box's caption. The readouts are found as the label on the same row
right of their caption ("Color", "X, Y", "WEB"), the magnifier as the filler
inside the main window's filler, the edits by their group and order, so the
captions that the program never changes are what everything hangs on.
"""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

READOUT_CAPTIONS = {"colour": "Color", "position": "X, Y", "hex": "WEB"}


def children(node):
    try:
        count = node.get_child_count()
    except GLib.Error:
        return []
    found = []
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def extents(node):
    e = node.get_extents(Atspi.CoordType.SCREEN)
    return e.x, e.y, e.width, e.height


def role(node):
    return node.get_role_name()


def text_of(node):
    return node.get_name()


def find_application(name="Tivorel"):
    # Qt registers the program twice (the bare binary name with no windows, and
    # the application name with them): the one with a window is ours.
    for app in children(Atspi.get_desktop(0)):
        try:
            if app.get_name() == name and children(app):
                return app
        except GLib.Error:
            continue
    return None


class TivorelWindow:
    def __init__(self, app):
        self.app = app
        # An error box is named Tivorel too: the main window is the one with the captions.
        windows = [w for w in children(app) if text_of(w) == "Tivorel"
                   and any(text_of(c) == READOUT_CAPTIONS["colour"] for c in children(w))]
        if not windows:
            raise RuntimeError("the program's accessible tree has no main window yet")
        self.window = windows[0]

    def _labels(self, parent):
        return [c for c in children(parent) if role(c) == "label"]

    def _right_of(self, parent, caption):
        labels = self._labels(parent)
        for index, label in enumerate(labels):
            if text_of(label) != caption:
                continue
            x, y, w, h = extents(label)
            row = [o for o in labels if o is not label and abs(extents(o)[1] - y) <= h // 2
                   and extents(o)[0] >= x + w]
            if row:
                return min(row, key=lambda o: extents(o)[0])
        raise RuntimeError(f"no label right of the caption {caption!r}")

    def readouts(self):
        """The texts of the colour, position and hex readouts, read afresh."""
        return {key: text_of(self._right_of(self.window, caption))
                for key, caption in READOUT_CAPTIONS.items()}

    def image(self):
        """Image1: the only filler inside a filler of the window."""
        for panel in children(self.window):
            if role(panel) == "filler":
                inner = [c for c in children(panel) if role(c) == "filler"]
                if inner:
                    return inner[0]
        raise RuntimeError("no magnifier (a filler inside a filler) in the window")

    def groups(self):
        return [c for c in children(self.window) if role(c) == "panel"]

    def edits(self):
        """(Edit1, Edit2, Edit3, Edit4): the origin's pair, then the jump's pair."""
        found = [c for g in self.groups() for c in children(g) if role(c) == "text"]
        if len(found) != 4:
            raise RuntimeError(f"expected 4 edits in the window's groups, found {len(found)}")
        return tuple(found)

    def relative_readout(self):
        """Label10: right of the "X, Y" caption in the origin's group."""
        origin_group = self.edits()[0].get_parent()
        return text_of(self._right_of(origin_group, "X, Y"))


def set_text(node, text):
    if not Atspi.EditableText.set_text_contents(node, text):
        raise RuntimeError(f"the edit refused the text {text!r}")


def edit_text(node):
    return Atspi.Text.get_text(node, 0, -1)


def grab_focus(node):
    return Atspi.Component.grab_focus(node)
