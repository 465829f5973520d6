#!/usr/bin/python3
"""Tunes one channel of each kind with a real click and checks that it plays.

Runs inside a private network namespace with its own X display and D-Bus session
(netns-run.sh and with-x.sh). For each channel: a click on its button shows the
channel's description in the channel line, the server sees a request for exactly that
channel's path, and the player reaches "Playing".
"""
import os

import pyatspi
from loopbackrun import arguments, catalogue, click, find, running, wait_for

# One channel of each kind: mms, mms with a port, http media, .asx, PlayList.aspx.
CHANNELS = ["vtv1", "vtc3", "pop", "sgtv", "tvo"]


def main():
    args = arguments()
    table = {entry["button"]: entry for entry in catalogue(args.routes_tool)}

    with running(args.program, args.routes_tool, args.cache) as (_, log, app):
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
    print(f"{len(CHANNELS)} passed, 0 failed")


if __name__ == "__main__":
    main()
