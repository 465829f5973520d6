#!/usr/bin/python3
"""One instance: a second start brings the running program's main window to the front,
whether it is hidden in the notification area or under another window, and ends at once
without an icon or a window of its own; a killed instance never stops the next start.

usage: tst_single_instance.py path/to/ambrio   (on a display with a window manager and a
tray, in a D-Bus session of its own)
"""
import os
import signal
import subprocess
import sys

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import fail, wait_for  # noqa: E402

DEADLINE = 30  # seconds, for anything the program or the window manager must do

d = display.Display()
root = d.screen().root


def atom(name):
    return d.intern_atom(name)




def prop(w, name, kind=X.AnyPropertyType):
    try:
        reply = w.get_full_property(atom(name), kind)
    except error.BadWindow:
        return None
    return reply.value if reply else None


def walk(w=root):
    try:
        children = w.query_tree().children
    except error.BadWindow:
        return
    for child in children:
        yield child
        yield from walk(child)


def tray_icons():
    """The shown icons in the notification area, of any program: Qt's icon windows."""
    icon = atom("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE")
    return [w for w in walk() if icon in (prop(w, "_NET_WM_WINDOW_TYPE") or []) and viewable(w)]


def viewable(w):
    try:
        return w.get_attributes().map_state == X.IsViewable
    except error.BadWindow:
        return False


def main_window(pid):
    """The program's shown window of the main window's title (hidden ones bear it too)."""
    for w in walk():
        owner = prop(w, "_NET_WM_PID", Xatom.CARDINAL)
        name = prop(w, "_NET_WM_NAME", atom("UTF8_STRING"))
        if owner is not None and owner[0] == pid and name == b"Ambrio" and in_front(w):
            return w
    return None


def stacked_windows():
    """The window manager's clients from the bottom up, without the panels (always above)."""
    dock = atom("_NET_WM_WINDOW_TYPE_DOCK")
    stacking = prop(root, "_NET_CLIENT_LIST_STACKING", Xatom.WINDOW) or []
    windows = [d.create_resource_object("window", w) for w in stacking]
    return [w for w in windows if dock not in (prop(w, "_NET_WM_WINDOW_TYPE") or [])]


def in_front(w):
    """Shown, in the normal state, and the topmost of the window manager's clients."""
    mapped = viewable(w)
    state = prop(w, "WM_STATE", atom("WM_STATE"))
    stacked = stacked_windows()
    return mapped and state is not None and state[0] == 1 and stacked and stacked[-1].id == w.id


def minimise(w):
    root.send_event(event.ClientMessage(window=w, client_type=atom("WM_CHANGE_STATE"),
                                        data=(32, [3, 0, 0, 0, 0])),
                    event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.flush()


def cover():
    """A plain window of this script's, shown above the others."""
    w = root.create_window(0, 0, 1280, 1024, 0, d.screen().root_depth, X.InputOutput,
                           X.CopyFromParent, background_pixel=d.screen().white_pixel)
    w.set_wm_name("cover")
    w.map()
    d.flush()
    wait_for("the cover in front", lambda: in_front(w))
    return w


def start(program):
    return subprocess.Popen([program], env=dict(os.environ, QT_QPA_PLATFORM="xcb"))


def second_start_raises(program, first, window):
    second = start(program)
    try:
        code = second.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        second.kill()
        fail("the second start kept running")
    if code != 0:
        fail(f"the second start ended with {code}")
    wait_for("the running program's window in front", lambda: in_front(window))
    if first.poll() is not None:
        fail("the running program ended")
    if len(tray_icons()) != 1:
        fail(f"{len(tray_icons())} tray icons")


def main():
    program = sys.argv[1]
    first = start(program)
    try:
        window = wait_for("the main window in front", lambda: main_window(first.pid))
        wait_for("its tray icon", lambda: len(tray_icons()) == 1)

        minimise(window)
        wait_for("the window hidden in the tray", lambda: not viewable(window))
        second_start_raises(program, first, window)
        print("PASS: hidden in the tray, the window came back; the second start ended", flush=True)

        covering = cover()
        second_start_raises(program, first, window)
        covering.destroy()
        print("PASS: under another window, the window came to the front", flush=True)

        first.send_signal(signal.SIGKILL)
        first.wait(DEADLINE)
        first = start(program)
        wait_for("a new start after a killed one shows its window",
                 lambda: main_window(first.pid))
        if first.poll() is not None:
            fail("the new start ended")
        print("PASS: a killed instance left nothing that stops the next start", flush=True)
    finally:
        if first.poll() is None:
            first.kill()
        first.wait(DEADLINE)


if __name__ == "__main__":
    main()
