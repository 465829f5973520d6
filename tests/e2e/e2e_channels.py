#!/usr/bin/python3
"""Tunes one channel of each kind with a real click and checks that it plays.

Runs inside a private network namespace with its own X display and D-Bus session
(netns-run.sh and with-x.sh). For each channel: a click on its button shows the
channel's description in the channel line, the server sees a request for exactly that
channel's path, and the player reaches "Playing".
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
LOOPBACK = os.path.join(HERE, "..", "..", "tools", "loopback-servers.py")

# One channel of each kind: mms, mms with a port, http media, .asx, PlayList.aspx.
CHANNELS = ["vtv1", "vtc3", "pop", "sgtv", "tvo"]
DEADLINE = 60


def wait_for(what, predicate, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    sys.exit(f"FAIL: timed out waiting for {what}")


def catalogue(routes_tool):
    rows = subprocess.run([routes_tool], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in rows.splitlines():
        button, scheme, port, path, short_name, description = line.split("\t")
        table[button] = dict(scheme=scheme, port=int(port), path=path, name=short_name,
                             description=description)
    return table


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "ambrio":
            return app
    return None


def find(app, predicate):
    return pyatspi.findDescendant(app, predicate, True)


def click(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def silent_alsa(folder):
    path = os.path.join(folder, "asound.conf")
    with open(path, "w") as f:
        f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--routes-tool", required=True)
    parser.add_argument("--cache", required=True)
    args = parser.parse_args()
    table = catalogue(args.routes_tool)

    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "requests.log")
        ready = os.path.join(scratch, "ready")
        servers = subprocess.Popen([sys.executable, LOOPBACK, "--routes-tool", args.routes_tool,
                                    "--cache", args.cache, "--log", log, "--ready-file", ready],
                                   stdout=subprocess.DEVNULL)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   ALSA_CONFIG_PATH=silent_alsa(scratch))
        program = subprocess.Popen([args.program], env=env)
        try:
            wait_for("the stream servers", lambda: os.path.exists(ready))
            app = wait_for("the program on the accessibility bus", find_application)
            channel_line = wait_for("the channel line", lambda: find(app, lambda a: a.description == "Channel"))
            status_line = wait_for("the status line", lambda: find(app, lambda a: a.description == "Player status"))
            for button in CHANNELS:
                entry = table[button]
                target = wait_for(f"the {button} button",
                                  lambda: find(app, lambda a: a.name == entry["name"] and
                                               a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
                mark = os.path.getsize(log) if os.path.exists(log) else 0
                click(target)
                wait_for(f"{button}'s description", lambda: channel_line.name == entry["description"])
                port = entry["port"] or 80

                def requested():
                    with open(log) as f:
                        f.seek(mark)
                        return any(line.split()[1:4] == [str(port), "GET", entry["path"]]
                                   for line in f if line.startswith("REQUEST"))
                wait_for(f"a request for {entry['path']} on port {port}", requested)
                wait_for(f"{button} playing (status now {status_line.name!r})",
                         lambda: status_line.name == "Playing")
                print(f"PASS: {button} ({entry['scheme']}, {entry['path']}) plays", flush=True)
        finally:
            program.kill()
            servers.terminate()
            program.wait()
            servers.wait()
    print(f"{len(CHANNELS)} passed, 0 failed")


if __name__ == "__main__":
    main()
