#!/usr/bin/python3
"""The desktop's media controls: playerctl (a real MPRIS client) and plain D-Bus calls
drive the loopback build of the program on the session bus, and the window and the
stream servers show what each request did.

Runs inside a private network namespace with its own X display, window manager, tray and
D-Bus session (netns-run.sh and with-x.sh).
"""
import hashlib
import os
import subprocess
import sys
import threading
import xml.etree.ElementTree as ElementTree

import pyatspi
from gi.repository import Gio, GLib
from loopbackrun import arguments, catalogue, click, find, running, wait_for

NAME = "org.mpris.MediaPlayer2.ambrio"
PATH = "/org/mpris/MediaPlayer2"
ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")

# What the player says it can and cannot do: a live channel has no position, pause,
# rate, shuffle or loop. Whether it can play depends on a chosen channel (below).
CAPABILITIES = [
    (ROOT, "Identity", "Ambrio"),
    (ROOT, "DesktopEntry", "ambrio"),
    (ROOT, "CanRaise", True),
    (ROOT, "CanQuit", True),
    (ROOT, "HasTrackList", False),
    (PLAYER, "CanPause", False),
    (PLAYER, "CanSeek", False),
    (PLAYER, "CanGoNext", True),
    (PLAYER, "CanGoPrevious", True),
    (PLAYER, "CanControl", True),
    (PLAYER, "Rate", 1.0),
    (PLAYER, "MinimumRate", 1.0),
    (PLAYER, "MaximumRate", 1.0),
]
ABSENT = ["Shuffle", "LoopStatus"]

failures = []


def check(what, actual, expected):
    if actual == expected:
        print(f"PASS: {what}", flush=True)
    else:
        failures.append(what)
        print(f"FAIL: {what}: {actual!r}, expected {expected!r}", flush=True)


def playerctl(*args):
    run = subprocess.run(["playerctl", "-p", "ambrio", *args], capture_output=True, text=True,
                         timeout=30)
    return run.stdout.strip()


class Follower:
    """A client that prints a line for each change the player announces."""

    def __init__(self, command):
        self.lines = []
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def saw(self, *sequence):
        """True when the lines hold this sequence, in order, other lines between allowed."""
        rest = iter(self.lines)
        return all(any(line == wanted for line in rest) for wanted in sequence)

    def saw_containing(self, text):
        return any(text in line for line in self.lines)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def follow(*args):
    """`playerctl --follow`: the values of one field, a line for each change."""
    return Follower(["playerctl", "-p", "ambrio", "--follow", *args])


def monitor():
    """`gdbus monitor`: every signal of the player's object, a line each."""
    signals = Follower(["gdbus", "monitor", "--session", "--dest", NAME, "--object-path", PATH])
    wait_for("gdbus monitor following the player", lambda: signals.saw_containing("is owned by"))
    return signals


def get(bus, interface, name):
    reply = bus.call_sync(NAME, PATH, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (interface, name)), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack()[0]


def has_property(bus, name):
    try:
        get(bus, PLAYER, name)
        return True
    except GLib.Error:
        return False


def call(bus, interface, method):
    """The reply comes once the program has handled the request (Quit's before it asks)."""
    bus.call_sync(NAME, PATH, interface, method, None, None, Gio.DBusCallFlags.NONE, 10000, None)


def set_volume(bus, volume):
    bus.call_sync(NAME, PATH, "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", (PLAYER, "Volume", GLib.Variant("d", volume))), None,
                  Gio.DBusCallFlags.NONE, 10000, None)


def player_signals():
    """The player interface's signals as gdbus introspection shows them, each with its
    arguments' names and types."""
    xml = subprocess.run(["gdbus", "introspect", "--session", "--dest", NAME, "--object-path", PATH,
                          "--xml"], check=True, capture_output=True, text=True, timeout=30).stdout
    interface = ElementTree.fromstring(xml).find(f"interface[@name='{PLAYER}']")
    return {signal.get("name"): [(a.get("name"), a.get("type")) for a in signal.findall("arg")]
            for signal in interface.findall("signal")}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def logo_file(url):
    """The SHA-256 of a file: URL's file, or None for another kind of address."""
    return digest(url[len("file://"):]) if url.startswith("file:///") else None


def source_logo(name):
    return digest(os.path.join(ASSETS, "channels", name))


def main():
    args = arguments()
    channels = catalogue(args.routes_tool)
    first, second, last = channels[0], channels[1], channels[-1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    # Where an installed program's logos lie from it: share/ambrio/logos beside its bin/.
    logos = os.path.normpath(os.path.join(os.path.dirname(os.path.realpath(args.program)), "..",
                                          "share", "ambrio", "logos"))

    with running(args.program, args.routes_tool, args.cache) as (process, log, app):
        channel_line = wait_for("the channel line", lambda: find(app, lambda a: a.description == "Channel"))
        status_line = wait_for("the status line", lambda: find(app, lambda a: a.description == "Player status"))
        wait_for("the player on the bus", lambda: "ambrio" in playerctl("--list-all").split())
        statuses, titles = follow("status"), follow("metadata", "xesam:title")
        volumes = follow("volume")
        signals = monitor()

        for interface, name, expected in CAPABILITIES:
            check(f"{name} is {expected!r}", get(bus, interface, name), expected)
        for name in ABSENT:
            check(f"no {name}", has_property(bus, name), False)
        check("nothing chosen: stopped", playerctl("status"), "Stopped")
        # Read from the bus: playerctl shows no metadata of a player that cannot play.
        check("nothing chosen: no track", get(bus, PLAYER, "Metadata"),
              {"mpris:trackid": "/org/mpris/MediaPlayer2/TrackList/NoTrack"})
        check("the start volume", playerctl("volume"), "0.500000")
        check("Seeked(x) is declared", player_signals(), {"Seeked": [("Position", "x")]})

        # Play, like the window's play key, has nothing to play before a channel is chosen
        # (the status line says "Ready"), and the player says so.
        check("nothing chosen: CanPlay is False", get(bus, PLAYER, "CanPlay"), False)
        for method in ("Play", "PlayPause"):
            call(bus, PLAYER, method)
            check(f"nothing chosen: {method} plays nothing",
                  (status_line.name, playerctl("status")), ("Ready", "Stopped"))

        def requests_for(channel):
            with open(log) as f:
                return sum(1 for line in f
                           if line.split()[:4] == ["REQUEST", str(channel["port"] or 80), "GET", channel["path"]])

        def tunes(command, channel):
            before = requests_for(channel)
            playerctl(command)
            wait_for(f"{command} shows {channel['button']}'s description",
                     lambda: channel_line.name == channel["description"])
            wait_for(f"{command} asks the server for {channel['path']}",
                     lambda: requests_for(channel) > before)
            check(f"{command}: the title is {channel['button']}'s description",
                  playerctl("metadata", "xesam:title"), channel["description"])
            check(f"{command}: the track is {channel['button']}", playerctl("metadata", "mpris:trackid"),
                  f"'/ambrio/track/{channel['button']}'")
            # The logo lies beside the built program, as an installed one does.
            art = get(bus, PLAYER, "Metadata").get("mpris:artUrl", "")
            check(f"{command}: the art is the logo file beside the program ({art})", art,
                  "file://" + os.path.join(logos, f"{channel['button']}.gif"))
            check(f"{command}: the art is {channel['button']}'s logo", logo_file(art),
                  source_logo(f"{channel['button']}.gif"))

        # From nothing chosen, next tunes the first channel; round the ends both ways.
        for command, channel in [("next", first), ("next", second), ("previous", first),
                                 ("previous", last), ("next", first)]:
            tunes(command, channel)
        wait_for("the first channel playing", lambda: playerctl("status") == "Playing")
        check("the status line says so", status_line.name, "Playing")
        check("a channel chosen: CanPlay is True", get(bus, PLAYER, "CanPlay"), True)
        wait_for("CanPlay's change announced", lambda: signals.saw_containing("'CanPlay': <true>"))
        check("CanPlay announced once", sum("'CanPlay'" in line for line in signals.lines), 1)

        playerctl("stop")
        wait_for("stop stops", lambda: playerctl("status") == "Stopped")
        check("stop: the status line", status_line.name, "Stopped")
        check("stop keeps the channel line", channel_line.name, first["description"])
        playerctl("play")
        wait_for("play plays again", lambda: playerctl("status") == "Playing")
        wait_for("play: the status line", lambda: status_line.name == "Playing")
        playerctl("play-pause")
        wait_for("play-pause stops", lambda: playerctl("status") == "Stopped")
        playerctl("play-pause")
        wait_for("play-pause plays", lambda: playerctl("status") == "Playing")

        # The volume keys' steps, and their read-out.
        for asked, shown, read in [("0.6", "Volume : 60", "0.600000"), ("0.2", "Volume : 20", "0.200000"),
                                   ("0.74", "Volume : 70", "0.700000"), ("1.5", "Volume : 100", "1.000000")]:
            playerctl("volume", asked)
            wait_for(f"volume {asked}: {shown!r} (the line shows {status_line.name!r})",
                     lambda: status_line.name == shown)
            check(f"volume {asked} reads back", playerctl("volume"), read)

        # Every change was announced as it happened.
        wait_for("the status changes announced",
                 lambda: statuses.saw("Stopped", "Playing", "Stopped", "Playing", "Stopped", "Playing"))
        wait_for("the title changes announced",
                 lambda: titles.saw(first["description"], second["description"], first["description"],
                                    last["description"], first["description"]))
        wait_for("the volume changes announced",
                 lambda: volumes.saw("0.500000", "0.600000", "0.200000", "0.700000", "1.000000"))
        for follower in (statuses, titles, volumes, signals):
            follower.stop()

        # Quit asks, as every way out does: No keeps the program, Yes ends it.
        for answer in ("No", "Yes"):
            call(bus, ROOT, "Quit")
            box = wait_for("the question", lambda: find(app, lambda a: a.name == "Want to quit?"))
            button = wait_for(f"its {answer} button", lambda: find(box, lambda a: a.name == answer and
                                                                   a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
            if answer == "No":
                # The remote waits behind the question, as the window does.
                call(bus, PLAYER, "Next")
                call(bus, PLAYER, "Stop")
                set_volume(bus, 0.3)
                check("behind the question: Next, Stop and Volume change nothing",
                      (channel_line.name, status_line.name, get(bus, PLAYER, "PlaybackStatus"),
                       get(bus, PLAYER, "Volume"), get(bus, PLAYER, "Metadata")["xesam:title"]),
                      (first["description"], "Volume : 100", "Playing", 1.0, first["description"]))
            click(button)
            if answer == "No":
                wait_for("the question gone", lambda: not find(app, lambda a: a.name == "Want to quit?"))
                check("No: still running", (process.poll(), playerctl("status")), (None, "Playing"))
        wait_for("Yes ends the program", lambda: process.poll() is not None)
        check("it ended normally", process.returncode, 0)
        wait_for("its name gone from the bus", lambda: "ambrio" not in playerctl("--list-all").split())

    if failures:
        sys.exit(f"{len(failures)} failed")
    print("all passed")


if __name__ == "__main__":
    main()
