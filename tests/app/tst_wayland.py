#!/usr/bin/python3
"""The program itself in a Wayland session. Without any X server it starts on Wayland by
itself, shows its window there and puts its icon in the notification area through
StatusNotifierItem, menu and all. Where an X server is reachable too (DISPLAY set when
this test starts), it keeps to X11.

usage: tst_wayland.py path/to/ambrio   (inside a D-Bus session: dbus-run-session)

Runs a headless Wayland compositor (weston, without XWayland) and the tests' own
StatusNotifierWatcher. The program is started without QT_QPA_PLATFORM.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import fail, wait_for  # noqa: E402

DEADLINE = 30  # seconds, for anything the compositor or the program must do
WATCHER = Path(__file__).resolve().parent.parent / "tray" / "sniwatcher.py"

processes = []




def read_line(pipe, what):
    """The next line from a child's output, within the deadline."""
    if not select.select([pipe], [], [], DEADLINE)[0]:
        fail(what)
    return pipe.readline().split()


def start(arguments, **options):
    process = subprocess.Popen(arguments, **options)
    processes.append(process)
    return process


def item_menu(service, path):
    """The item's Menu property, as a desktop's host reads it."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    reply = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                          GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 10000)
    return reply.unpack()[0]


def main(program, scratch):
    runtime = scratch / "run"
    runtime.mkdir(mode=0o700)
    x11 = "DISPLAY" in os.environ
    env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
    env.update(XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(scratch / "config"))

    socket = "ambrio-wayland"
    compositor_env = {k: v for k, v in env.items() if k != "DISPLAY"}
    compositor = start(["weston", "--backend=headless-backend.so", f"--socket={socket}",
                        "--idle-time=0"], env=compositor_env, stdout=subprocess.DEVNULL,
                       stderr=open(scratch / "weston.log", "w"))
    wait_for("the compositor's socket", lambda: (runtime / socket).exists() or compositor.poll() is not None)
    if compositor.poll() is not None:
        fail("weston did not start: " + (scratch / "weston.log").read_text())

    watcher = start(["/usr/bin/python3", str(WATCHER)], stdout=subprocess.PIPE, text=True, bufsize=1)
    if read_line(watcher.stdout, "the watcher did not start") != ["ready"]:
        fail("the watcher did not start")

    # The client's side of the Wayland protocol, as the library logs it.
    protocol = scratch / "protocol.log"
    env.update(WAYLAND_DISPLAY=socket, WAYLAND_DEBUG="client", QT_FONT_DPI="96")
    ambrio = start([program], env=env, stderr=open(protocol, "w"))

    registered = read_line(watcher.stdout, "no item registered in time")
    if registered[:1] != ["registered"]:
        fail(f"no item registered: {registered}")
    service, path = registered[1], registered[2]
    menu = item_menu(service, path)
    if menu in ("", "/", "/NO_DBUSMENU"):
        fail(f"the item has no menu: {menu}")

    def window_shown():
        text = protocol.read_text(errors="replace")
        return 'set_title("Ambrio")' in text and ".ack_configure(" in text and ".attach(wl_buffer@" in text

    if not x11:
        wait_for("the main window on the compositor", window_shown)
    plugin = "libqxcb" if x11 else "libqwayland"
    if plugin not in Path(f"/proc/{ambrio.pid}/maps").read_text():
        fail(f"the program does not run on the platform of {plugin}")
    if ambrio.poll() is not None:
        fail(f"the program ended with {ambrio.returncode}")
    print("PASS: started with", plugin, "item", service, path, "with menu", menu)


scratch_dir = Path(tempfile.mkdtemp())
try:
    main(sys.argv[1], scratch_dir)
finally:
    for p in reversed(processes):
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(scratch_dir, ignore_errors=True)
