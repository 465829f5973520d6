#!/usr/bin/python3
"""The program itself: with its main window hidden in the notification area, the about
window stays where it is, and closing it by its close box never ends the program.

usage: tst_stays_running.py path/to/ambrio   (on a display with a window manager and a tray)
"""
import os
import subprocess
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.ext import xtest
from Xlib.protocol import event

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import fail, wait_for  # noqa: E402

DEADLINE = 30  # seconds, for anything the program or the window manager must do
ABOUTS = (152, 457)  # the middle of the main window's `abouts` button, client pixels

d = display.Display()
root = d.screen().root
# Qt answers a ping to the root with the structure-notify mask.
root.change_attributes(event_mask=X.StructureNotifyMask)


def atom(name):
    return d.intern_atom(name)




def windows_of(pid, window=root):
    """The client windows of the process, however deep the window manager put them."""
    try:
        children = window.query_tree().children
    except error.BadWindow:
        return
    for child in children:
        try:
            owner = child.get_full_property(atom("_NET_WM_PID"), Xatom.CARDINAL)
        except error.BadWindow:
            continue
        if owner and owner.value[0] == pid:
            yield child
        yield from windows_of(pid, child)


def shown(pid, title):
    """The program's window of that title that the window manager shows (its tray icon's
    window carries the program's name too, but is not managed)."""
    for w in windows_of(pid):
        try:
            name = w.get_full_property(atom("_NET_WM_NAME"), atom("UTF8_STRING"))
        except error.BadWindow:
            continue
        if name and name.value.decode() == title and viewable(w) and wm_state(w) == 1:
            return w
    return None


def viewable(w):
    try:
        return w.get_attributes().map_state == X.IsViewable
    except error.BadWindow:
        return False


def exists(w):
    try:
        w.get_attributes()
        return True
    except error.BadWindow:
        return False


def wm_state(w):
    try:
        state = w.get_full_property(atom("WM_STATE"), atom("WM_STATE"))
    except error.BadWindow:
        return None
    return state.value[0] if state else 0


def place(w):
    at = root.translate_coords(w, 0, 0)
    return at.x, at.y


def to_root(w, message_type, data):
    root.send_event(event.ClientMessage(window=w, client_type=message_type, data=(32, data)),
                    event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.flush()


def click(w, x, y):
    at = root.translate_coords(w, x, y)
    xtest.fake_input(d, X.MotionNotify, x=at.x, y=at.y)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()


def answers_ping(w):
    """_NET_WM_PING: only a program whose event loop still runs sends it back to the root."""
    stamp = 0x0A11B10  # not an X timestamp the window manager's own pings would carry soon
    w.send_event(event.ClientMessage(window=w, client_type=atom("WM_PROTOCOLS"),
                                     data=(32, [atom("_NET_WM_PING"), stamp, w.id, 0, 0])))
    d.flush()
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        while d.pending_events():
            e = d.next_event()
            if (e.type == X.ClientMessage and e.window == root
                    and list(e.data[1][:3]) == [atom("_NET_WM_PING"), stamp, w.id]):
                return True
        time.sleep(0.05)
    return False


program = subprocess.Popen([sys.argv[1]], env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
try:
    main = wait_for("the main window shows", lambda: shown(program.pid, "Ambrio"))
    click(main, *ABOUTS)
    about = wait_for("abouts shows the about window", lambda: shown(program.pid, "About Orvenda"))
    about_place = place(about)

    to_root(main, atom("WM_CHANGE_STATE"), [3, 0, 0, 0, 0])  # minimise, as the title bar does
    wait_for("minimising hides the main window in the notification area",
             lambda: not viewable(main) and wm_state(main) in (None, 0))
    if not viewable(about) or wm_state(about) != 1 or place(about) != about_place:
        fail("the about window moved, or left the screen, with the main window")

    to_root(about, atom("_NET_CLOSE_WINDOW"), [0, 2, 0, 0, 0])  # its close box
    wait_for("the close box destroys the about window", lambda: not exists(about))
    if not answers_ping(main) or program.poll() is not None:
        fail("the program ended when its last shown window closed")
    print("PASS: the about window stayed, and its close box left the program running")
finally:
    if program.poll() is None:
        program.terminate()
    program.wait(DEADLINE)
