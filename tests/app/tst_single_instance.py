#!/usr/bin/python3
"""One instance: a second start brings the running program's main window to the front,
whether it is hidden in the notification area or under another window, and ends at once
without an icon or a window of its own; a killed instance never stops the next start.
Without a reachable session bus every start shows its window. A running instance that is
slow to answer (stopped, then continued) is waited for and comes to the front; one that
never answers keeps the name, and the second start ends; one that is killed while the
second start waits for it leaves that start to be the instance.

usage: tst_single_instance.py path/to/ambrio   (on a display with a window manager and a
tray, in a D-Bus session of its own)
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import fail, wait_for  # noqa: E402

DEADLINE = 30  # seconds, for anything the program or the window manager must do
PAUSE = 1  # seconds that a stopped instance keeps a second start waiting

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


started = []  # every start of the program, ended when the script ends


def start(program, **env):
    process = subprocess.Popen([program], env=dict(os.environ, QT_QPA_PLATFORM="xcb", **env))
    started.append(process)
    return process


def ends_by_itself(second):
    try:
        code = second.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        second.kill()
        second.wait()
        fail("the second start kept running")
    if code != 0:
        fail(f"the second start ended with {code}")


def second_start_raises(program, first, window):
    ends_by_itself(start(program))
    wait_for("the running program's window in front", lambda: in_front(window))
    if first.poll() is not None:
        fail("the running program ended")
    if len(tray_icons()) != 1:
        fail(f"{len(tray_icons())} tray icons")


def name_owner():
    """The process that holds the program's name on the session bus."""
    reply = subprocess.run(["dbus-send", "--session", "--print-reply",
                            "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.GetConnectionUnixProcessID",
                            "string:org.mpris.MediaPlayer2.ambrio"],
                           capture_output=True, text=True, timeout=DEADLINE)
    return int(reply.stdout.split()[-1]) if reply.returncode == 0 else None


class RaiseWatch:
    """dbus-monitor on the session bus: whether anyone asked the program to come forward."""

    def __init__(self):
        self.lines = []
        rule = "type='method_call',interface='org.mpris.MediaPlayer2',member='Raise'"
        self.process = subprocess.Popen(["dbus-monitor", rule], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        # It prints its own name's loss once it is a monitor.
        wait_for("dbus-monitor watching",
                 lambda: any("member=NameLost" in line for line in self.lines))

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def asked(self):
        return any("member=Raise" in line for line in self.lines)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def without_bus_shows_window(program):
    with tempfile.TemporaryDirectory() as scratch:
        alone = start(program, DBUS_SESSION_BUS_ADDRESS=f"unix:path={scratch}/no-bus")
        wait_for("without a session bus, the window (or its end)",
                 lambda: alone.poll() is not None or main_window(alone.pid))
        if alone.poll() is not None:
            fail(f"without a session bus it ended with {alone.returncode}")
        alone.kill()
        alone.wait(DEADLINE)
    print("PASS: without a session bus, the window shows", flush=True)


def start_while_stopped(program, first):
    """Stops the running instance, starts again, and holds the instance stopped for PAUSE
    once the new start has asked it to come forward, the new start waiting throughout.
    Returns the new start, still waiting."""
    watch = RaiseWatch()
    first.send_signal(signal.SIGSTOP)
    second = start(program)
    try:
        wait_for("the second start asking the stopped instance", watch.asked)
    finally:
        watch.stop()
    # The pause is what is tested, not a wait for something.
    end = time.monotonic() + PAUSE
    while time.monotonic() < end:
        if second.poll() is not None:
            fail(f"the second start ended ({second.returncode}) without waiting for the answer")
        time.sleep(0.05)
    return second


def slow_instance_comes_forward(program, first, window):
    covering = cover()
    second = start_while_stopped(program, first)
    first.send_signal(signal.SIGCONT)
    ends_by_itself(second)
    wait_for("the slow instance's window in front", lambda: in_front(window))
    if len(tray_icons()) != 1:
        fail(f"{len(tray_icons())} tray icons")
    covering.destroy()
    print("PASS: a slow instance was waited for and came to the front", flush=True)


def hung_instance_keeps_the_name(program, first, window):
    covering = cover()
    second = start_while_stopped(program, first)
    ends_by_itself(second)
    if name_owner() != first.pid:
        fail(f"the name is held by {name_owner()}, not by the stopped instance {first.pid}")
    # The request waited for it: continued, it comes forward.
    first.send_signal(signal.SIGCONT)
    wait_for("the instance, continued, in front", lambda: in_front(window))
    if len(tray_icons()) != 1:
        fail(f"{len(tray_icons())} tray icons")
    covering.destroy()
    print("PASS: an instance that never answered kept the name; the second start ended",
          flush=True)


def killed_while_asked_leaves_the_start(program, first):
    """Returns the second start, now the instance."""
    second = start_while_stopped(program, first)
    first.send_signal(signal.SIGKILL)
    first.wait(DEADLINE)
    wait_for("the second start's own window (or its end)",
             lambda: second.poll() is not None or main_window(second.pid))
    if second.poll() is not None:
        fail(f"the second start ended with {second.returncode}")
    wait_for("its tray icon", lambda: len(tray_icons()) == 1)
    if name_owner() != second.pid:
        fail(f"the name is held by {name_owner()}, not by the new instance {second.pid}")
    print("PASS: an instance killed while asked left the second start to be the instance",
          flush=True)
    return second


def main():
    program = sys.argv[1]
    without_bus_shows_window(program)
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

        slow_instance_comes_forward(program, first, window)
        hung_instance_keeps_the_name(program, first, window)
        first = killed_while_asked_leaves_the_start(program, first)

        first.send_signal(signal.SIGKILL)
        first.wait(DEADLINE)
        first = start(program)
        wait_for("a new start after a killed one shows its window",
                 lambda: main_window(first.pid))
        if first.poll() is not None:
            fail("the new start ended")
        print("PASS: a killed instance left nothing that stops the next start", flush=True)
    finally:
        for process in started:
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.kill()
            process.wait(DEADLINE)


if __name__ == "__main__":
    main()
