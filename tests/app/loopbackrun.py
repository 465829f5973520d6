"""The loopback build of the program, run against the tests' servers for every channel,
and seen through the accessibility bus. Shared by the end-to-end scripts, which run
inside a private network namespace with their own X display and D-Bus session."""
import argparse
import contextlib
import os
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import waiting  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LOOPBACK = os.path.join(HERE, "..", "..", "tools", "loopback-servers.py")
DEADLINE = 60


def arguments():
    """What every loopback run is given: the program, the routes tool and the media cache."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--routes-tool", required=True)
    parser.add_argument("--cache", required=True)
    return parser.parse_args()


def wait_for(what, predicate, deadline=DEADLINE):
    return waiting.wait_for(what, predicate, deadline, poll=0.1)


def catalogue(routes_tool):
    """The channels in the catalogue's order, each a dict with its button's name."""
    rows = subprocess.run([routes_tool], check=True, capture_output=True, text=True).stdout
    channels = []
    for line in rows.splitlines():
        button, scheme, port, path, short_name, description = line.split("\t")
        channels.append(dict(button=button, scheme=scheme, port=int(port), path=path,
                             name=short_name, description=description))
    return channels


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


@contextlib.contextmanager
def running(program, routes_tool, cache):
    """Starts the servers and the program; yields the program's process, the request log's
    path and the program on the accessibility bus."""
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "requests.log")
        ready = os.path.join(scratch, "ready")
        servers = subprocess.Popen([sys.executable, LOOPBACK, "--routes-tool", routes_tool,
                                    "--cache", cache, "--log", log, "--ready-file", ready],
                                   stdout=subprocess.DEVNULL)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   ALSA_CONFIG_PATH=silent_alsa(scratch))
        process = subprocess.Popen([program], env=env)
        try:
            wait_for("the stream servers", lambda: os.path.exists(ready))
            app = wait_for("the program on the accessibility bus", find_application)
            yield process, log, app
        finally:
            if process.poll() is None:
                process.kill()
            servers.terminate()
            process.wait()
            servers.wait()
