#!/usr/bin/python3
"""The titles radio streams name, as the desktop's media controls see them: the loopback
build of the program plays icecast2's mounts (realservers.py's icecast2 alone, on
127.0.0.1, where the loopback build finds every channel), and playerctl, a real MPRIS
client, reads the bus while icecast2's admin changes the MP3 mount's title and the Opus
mount's chained songs change theirs. A stop leaves the channel's description alone.

Runs inside a private network namespace with its own X display, window manager and D-Bus
session (netns-run.sh and with-x.sh).
"""
import base64
import os
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

import pyatspi
from gi.repository import Gio
from loopbackrun import (arguments, catalogue, click, find, find_application, silent_alsa,
                         wait_for)
from tst_mpris import PLAYER, Follower, check, failures, get, playerctl

HERE = os.path.dirname(os.path.abspath(__file__))
REALSERVERS = os.path.join(HERE, "..", "servers", "realservers.py")
LINE = "{{artist}}|{{title}}|{{album}}"


def set_title(admin, mount, song):
    """icecast2's admin, as a source client sets an MP3 mount's title."""
    address = urllib.parse.urlsplit(admin)
    query = urllib.parse.urlencode({"mount": mount, "mode": "updinfo", "song": song})
    request = urllib.request.Request(f"http://{address.hostname}{address.path}?{query}")
    credentials = f"{address.username}:{address.password}".encode()
    request.add_header("Authorization", "Basic " + base64.b64encode(credentials).decode())
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.status


def shown():
    return playerctl("metadata", "--format", LINE)


def main():
    args = arguments()
    table = {entry["button"]: entry for entry in catalogue(args.routes_tool)}
    pop, qmusic = table["pop"], table["qmusic"]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    with tempfile.TemporaryDirectory() as scratch:
        ready = os.path.join(scratch, "ready")
        servers = subprocess.Popen([sys.executable, REALSERVERS, "--routes-tool", args.routes_tool,
                                    "--cache", args.cache, "--ready-file", ready, "--only", "icecast",
                                    "--address", "icecast=127.0.0.1"])
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   ALSA_CONFIG_PATH=silent_alsa(scratch))
        process = None
        try:
            wait_for("icecast2 and its sources", lambda: os.path.exists(ready), deadline=180)
            with open(ready) as f:
                admin = next(line.split("\t")[2].strip() for line in f
                             if line.startswith("address\tadmin\t"))
            process = subprocess.Popen([args.program], env=env)
            app = wait_for("the program on the accessibility bus", find_application)
            wait_for("the player on the bus", lambda: "ambrio" in playerctl("--list-all").split())
            lines = Follower(["playerctl", "-p", "ambrio", "--follow", "metadata", "--format", LINE])

            def tune(entry):
                button = wait_for(f"the {entry['button']} button",
                                  lambda: find(app, lambda a: a.name == entry["name"] and
                                               a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
                click(button)
                wait_for(f"{entry['button']} playing", lambda: playerctl("status") == "Playing")

            tune(pop)
            check("MP3, before any title: the description", shown(), f"|{pop['description']}|")
            for song, expected in [("Band - First", f"Band|First|{pop['description']}"),
                                   ("Second Song", f"|Second Song|{pop['description']}")]:
                check(f"icecast2's admin takes {song!r}", set_title(admin, pop["path"], song), 200)
                wait_for(f"MP3: {expected!r} on the bus (now {shown()!r})",
                         lambda: shown() == expected)
                print(f"PASS: MP3: {expected!r}", flush=True)
            check("no artist in a title without one", "xesam:artist" in get(bus, PLAYER, "Metadata"),
                  False)

            tune(qmusic)
            for song in ("Opus One", "Opus Two"):
                expected = f"|{song}|{qmusic['description']}"
                wait_for(f"Opus: {expected!r} on the bus (now {shown()!r})",
                         lambda: shown() == expected)
                print(f"PASS: Opus: {expected!r}", flush=True)

            playerctl("stop")
            wait_for("stop: the description again", lambda: shown() == f"|{qmusic['description']}|")
            check("stop: no album", "xesam:album" in get(bus, PLAYER, "Metadata"), False)
            wait_for("every change announced", lambda: lines.saw(
                f"Band|First|{pop['description']}", f"|Second Song|{pop['description']}",
                f"|Opus One|{qmusic['description']}", f"|Opus Two|{qmusic['description']}",
                f"|{qmusic['description']}|"))
            lines.stop()
        finally:
            if process and process.poll() is None:
                process.kill()
                process.wait()
            servers.terminate()
            servers.wait()

    if failures:
        sys.exit(f"{len(failures)} failed")
    print("all passed")


if __name__ == "__main__":
    main()
