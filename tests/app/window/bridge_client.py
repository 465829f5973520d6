#!/usr/bin/python3
"""A small screen-reader client: drives the real program through the accessibility bridge
(AT-SPI), the way assistive technology does.

usage: bridge_client.py PROGRAM

Run under a private X display and D-Bus session (tests/with-x.sh), inside a network
namespace with loopback only, since pressing a channel makes the player look up its host.
It never calls Properties.GetAll on the program's objects: Qt 6.4 crashes on it.
"""
import os
import subprocess
import sys
import time

import pyatspi

# A few channels, as the catalogue names and describes them.
CHANNELS = {
    "VTV3": "Kenh The thao, Giai tri va Thong tin kinh te (VTV3)",
    "infoTV": "Kenh thong tin kinh te, tai chinh, va thi truong chung khoan (infoTV)",
    "Fashion TV": "Kenh truyen hinh ve thoi trang (FashtionTV)",
    "Yan": "Dai phat thanh Yan (Yeu Am Nhac)",
}
KEYS = ["Play", "Stop", "Full screen", "Volume down", "Volume up", "Picture on/off"]
LINKS = ["Open the web site", "Open the web site in the file browser", "About", "About"]
# What the keys' and the links' tooltips say, as the bridge reads them: as their descriptions.
SITE = os.environ["AMBRIO_SITE_ADDRESS"]
TOOLTIPS = {
    "Play": "Play",
    "Stop": "Stop",
    "Full screen": "Full screen",
    "Volume down": "Volume down",
    "Volume up": "Volume up",
    "Picture on/off": "Picture on or off",
    "Open the web site": f"Open {SITE}",
    "Open the web site in the file browser": f"Open {SITE} in the file browser",
}
CHANNEL_COUNT = 41


def wait_for(what, probe, timeout=30.0):
    """Polls probe until it gives a true value; fails after the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(root, predicate):
    return pyatspi.findAllDescendants(root, predicate)


def buttons(app):
    return descendants(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)


def button(app, name):
    found = [b for b in buttons(app) if b.name == name]
    assert len(found) == 1, f"{len(found)} buttons named {name!r}"
    return found[0]


def label(app, description):
    found = descendants(app, lambda a: a.getRole() == pyatspi.ROLE_LABEL
                        and a.description == description)
    assert len(found) == 1, f"{len(found)} labels described {description!r}"
    return found[0]


def press(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    assert "Press" in names, f"{accessible.name!r} offers {names}"
    action.doAction(names.index("Press"))


def sensitive(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def check(app):
    everything = buttons(app)
    assert len(everything) == CHANNEL_COUNT + len(KEYS) + len(LINKS), \
        f"{len(everything)} push buttons: {sorted(b.name for b in everything)}"
    names = [b.name for b in everything]
    for name in KEYS + LINKS:
        assert name in names, f"no button named {name!r}"
    assert names.count("About") == 2
    for name, description in CHANNELS.items():
        assert button(app, name).description == description, name
    for name, tooltip in TOOLTIPS.items():
        assert button(app, name).description == tooltip, \
            f"{name!r} reads {button(app, name).description!r}"
    assert [b.description for b in everything if b.name == "About"] == ["About Orvenda"] * 2

    # Whether the bridge reports the program's own text: the channel's description in
    # the status line, found by its description "Channel".
    status2 = label(app, "Channel")
    for name, description in CHANNELS.items():
        press(button(app, name))
        wait_for(f"status2 to show {description!r}", lambda: status2.name == description)
        print(f"pressed {name}: status2 reads {status2.name!r}")

    # The site's click area lies under the player's picture: out of reach until the
    # picture is switched off, then back out of reach when it is switched on again.
    site = button(app, "Open the web site")
    assert not sensitive(site), "the site link is reachable under the player's picture"
    press(button(app, "Picture on/off"))
    wait_for("the site link to be reachable", lambda: sensitive(site))
    press(button(app, "Picture on/off"))
    wait_for("the site link to be covered again", lambda: not sensitive(site))

    status = label(app, "Player status")
    press(button(app, "Volume up"))
    wait_for("the volume in the status line", lambda: status.name.startswith("Volume : "))
    print(f"pressed Volume up: status reads {status.name!r}")


def main():
    program = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program on the accessibility bus", lambda: application(process.pid))
        wait_for("the main window's buttons",
                 lambda: len(buttons(app)) >= CHANNEL_COUNT + len(KEYS) + len(LINKS))
        check(app)
        assert process.poll() is None, f"the program ended with {process.returncode}"
    finally:
        process.terminate()
        process.wait(timeout=10)
    print("accessibility bridge: all checks passed")


if __name__ == "__main__":
    main()
