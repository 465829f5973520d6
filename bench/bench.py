#!/usr/bin/python3
"""Runs every benchmark figure of Ambrio several times, with cvlc and mpv in the same run.

Runs inside a private network namespace (entered as real root) with its own X display
(tests/with-x.sh): run.sh sets that up. The tests' stream server plays every channel of
the catalogue on 127.0.0.1 ports 80, 556 and 557, as tools/loopback-servers.py does,
except that FILE_CHANNELS are served as whole files; then real servers take those ports
(tests/servers/realservers.py): VLC's stream output for time to first picture, icecast2
for time to first sound, and today's streams (HLS by ffmpeg, VLC and nginx; icecast2's Opus
and AAC) through channels redirected to them. Prints the table of medians with
min and max and writes it, with the machine and the date, to bench/RESULTS.md.

`--only sizes` (not run by default: it needs a window manager, which run.sh then starts)
gives CPU, memory and lost pictures of a live channel at four picture sizes, in the window
and full screen, beside the peers and beside another build (`--compare`).

`--only weather` (not run by default) plays a TV and a radio channel of real servers
under steady bad weather on loopback (tests/servers/weather.py: delay with jitter, loss,
a rate a little above the stream's), beside the peers and another build (`--compare`):
sound gaps, picture freezes, first picture or sound.
"""
import argparse
import datetime
import functools
import importlib.util
import os
import platform
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass

from Xlib import X, display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SERVER = os.path.join(ROOT, "tests", "servers", "streamserver.py")

# Channels by the kind of stream they play on loopback.
FILE_CHANNELS = ["pop", "smtv"]   # local http WMV
LIVE_CHANNELS = ["cartoon", "rock"]  # a live-paced ASF stream over http
MMS_CHANNELS = ["vtv1", "vtv2"]   # mms://, answered by MMS over HTTP (first second a burst)
STALL_CHANNELS = ["vtv1", "cartoon", "sgtv", "tvo", "pop", "vtc1", "age", "vov1"]
KINDS = [("local http WMV", FILE_CHANNELS), ("live ASF over http", LIVE_CHANNELS),
         ("live MMS over HTTP", MMS_CHANNELS)]

PICTURE_DEADLINE = 20.0
UNPRIVILEGED = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
CVLC_FIRST_PICTURE = "Received first picture"
MPV_FIRST_PICTURE = "first video frame after restart shown"


def log(text):
    print(text, file=sys.stderr, flush=True)


# --- Servers ---------------------------------------------------------------------------


def load_loopback_servers():
    path = os.path.join(ROOT, "tools", "loopback-servers.py")
    spec = importlib.util.spec_from_file_location("loopback_servers", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def catalogue(routes_tool):
    rows = subprocess.run([routes_tool], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in rows.splitlines():
        button, scheme, port, path, name, _ = line.split("\t")
        table[button] = dict(scheme=scheme, port=int(port), path=path, name=name)
    return table


def channel_url(entry, scheme=None):
    port = f":{entry['port']}" if entry["port"] else ""
    return f"{scheme or entry['scheme']}://127.0.0.1{port}{entry['path']}"


def start_servers(routes_tool, table, cache, scratch, size=None):
    """The tests' server on the catalogue's ports; size ("640x480"): every live channel's
    picture at that size."""
    loopback = load_loopback_servers()
    file_paths = {table[button]["path"]: button for button in FILE_CHANNELS}
    routes = []
    for route in loopback.channel_routes(routes_tool, set()):
        path, _, kind = route.partition("=")
        if path in file_paths:
            button = file_paths[path]
            route = f"{path}=file:{button}@{table[button]['name']}"
        if size:
            route = route.replace("=live:", f"=sized:{size}:")
        routes.append(route)
    ready = os.path.join(scratch, "ready")
    command = [sys.executable, SERVER, "--cache", cache, "--ready-file", ready]
    for port in loopback.PORTS:
        command += ["--listen", str(port)]
    for route in routes:
        command += ["--route", route]
    server = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 300  # the first run makes the media
    while not os.path.exists(ready):
        if server.poll() is not None or time.monotonic() > deadline:
            sys.exit("bench: the stream server did not start")
        time.sleep(0.1)
    return server


# --- Processes -------------------------------------------------------------------------


class Stamped:
    """A process whose output lines are stamped, in ms since just before it started."""

    def __init__(self, command, env=None):
        self.lines = []
        self.changed = threading.Condition()
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stdout:
            stamp = (time.monotonic() - self.start) * 1000
            with self.changed:
                self.lines.append((stamp, raw.decode("utf-8", "replace").rstrip()))
                self.changed.notify_all()

    def wait_for(self, text, deadline=PICTURE_DEADLINE, after=0.0):
        """ms of the first line containing text stamped after that many ms, or None."""
        end = time.monotonic() + deadline
        with self.changed:
            while True:
                for stamp, line in self.lines:
                    if stamp > after and text in line:
                        return stamp
                left = end - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self.reader.is_alive()):
                    return None
                self.changed.wait(min(left, 0.05))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.reader.join(timeout=5)


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_percent(pid, seconds):
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / seconds * 100


# --- Peers -----------------------------------------------------------------------------


class Peers:
    """cvlc (as nobody: it refuses root) and mpv, on an X window and the silent sound card."""

    def __init__(self, scratch, env):
        self.home = os.path.join(scratch, "nobody")
        os.makedirs(self.home, mode=0o700)
        shutil.chown(self.home, "nobody", "nogroup")
        self.env = env

    def cvlc(self, url, *extra, verbose=True):
        return UNPRIVILEGED + ["env", f"HOME={self.home}", f"XDG_RUNTIME_DIR={self.home}",
                               "cvlc", "-vv" if verbose else "-q", "--vout=xcb_x11",
                               "--no-video-title-show", *extra, url]

    def mpv(self, url, *extra, verbose=True, ao="alsa"):
        return ["mpv", "-v" if verbose else "--really-quiet", "--no-config", "--vo=x11",
                f"--ao={ao}", *extra, url]

    def first_picture(self, command, marker):
        process = Stamped(command, self.env)
        try:
            return process.wait_for(marker)
        finally:
            process.stop()

    def playing_figures(self, command, marker, cpu_for):
        """(resident MB, CPU %) while playing, after 5 s of playing."""
        process = Stamped(command, self.env)
        try:
            if process.wait_for(marker) is None:
                return None, None
            time.sleep(5)
            pid = process.process.pid
            return resident_mb(pid), cpu_percent(pid, cpu_for)
        finally:
            process.stop()


    def resident_while_playing(self, command, started, env=None, measure=resident_mb):
        """Resident MB (or another measure of the pid) after 5 s of playing, once
        started(process) has seen it start."""
        process = Stamped(command, env or self.env)
        try:
            if not started(process):
                return None
            time.sleep(5)
            return measure(process.process.pid)
        finally:
            process.stop()


CVLC_TUNED = ("--demux=avformat",)
MPV_TUNED = ("--demuxer-lavf-probesize=32", "--demuxer-lavf-analyzeduration=0", "--cache=no")


# --- The program on the X display -------------------------------------------------------


def sample(data, step=4 * 13):
    return [data[i:i + 3] for i in range(0, len(data) - 3, step)]


def uniform(pixels):
    return len(set(pixels)) <= 2


def colourful_share(pixels):
    return sum(1 for p in pixels if max(p) - min(p) > 64) / max(len(pixels), 1)


class ProgramWindow:
    """The real program as a user starts it, watched and clicked through X."""

    def __init__(self, connection, binary, env, geometry, stderr=subprocess.DEVNULL):
        self.geometry = geometry
        self.display = connection
        self.root = connection.screen().root
        while connection.pending_events():  # the windows of earlier runs
            connection.next_event()
        self.start = time.monotonic()
        self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=stderr)
        self.window = None

    def elapsed_ms(self, since=None):
        return (time.monotonic() - (self.start if since is None else since)) * 1000

    def wait_painted(self, deadline=20.0):
        """ms from process start to the main window mapped with its pictures drawn."""
        end = time.monotonic() + deadline
        while self.window is None and time.monotonic() < end:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type == X.MapNotify and self.is_main_window(event.window):
                    self.window = event.window
            time.sleep(0.001)
        if self.window is None:
            return None
        width = self.window.get_geometry().width
        height = self.window.get_geometry().height
        while time.monotonic() < end:
            band = self.window.get_image(0, height // 2 - 4, width, 8, X.ZPixmap, 0xFFFFFFFF).data
            if not uniform(sample(band)):
                return self.elapsed_ms()
            time.sleep(0.001)
        return None

    def is_main_window(self, window):
        try:
            name = window.get_wm_name()
            return name == "Ambrio" and window.get_geometry().width >= 400
        except Exception:  # the window went away already
            return False

    def media_pixels(self):
        x, y, width, height = self.geometry["Media"]
        return sample(self.window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data)

    def click(self, name):
        from Xlib.ext import xtest
        x, y, width, height = self.geometry[name]
        origin = self.root.translate_coords(self.window, 0, 0)
        xtest.fake_input(self.display, X.MotionNotify, x=origin.x + x + width // 2,
                         y=origin.y + y + height // 2)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def click_and_wait_picture(self, button):
        """ms from the click to the channel's picture on the player's area."""
        before = self.media_pixels()
        clicked = time.monotonic()
        self.click(button)
        end = clicked + PICTURE_DEADLINE
        while time.monotonic() < end:
            now = self.media_pixels()
            changed = sum(1 for a, b in zip(before, now) if a != b) / len(now)
            if changed > 0.25 and colourful_share(now) > 0.25:
                return self.elapsed_ms(clicked)
            time.sleep(0.002)
        return None

    def stop_playing(self):
        self.click("stop")
        time.sleep(1.5)

    def close(self):
        self.process.kill()
        self.process.wait()


def x_connection():
    """One connection for the whole run: Xvfb resets when its last client goes."""
    connection = xdisplay.Display()
    connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    connection.sync()
    return connection


# --- The figures -----------------------------------------------------------------------


class Results:
    def __init__(self):
        self.values = {}

    def add(self, row, column, value):
        self.values.setdefault((row, column), [])
        if value is None:
            self.values[(row, column)].append(None)
            log(f"  {row} [{column}]: FAILED")
        else:
            self.values[(row, column)].append(value)
            log(f"  {row} [{column}]: {value:.1f}")

    def cell(self, row, column):
        values = self.values.get((row, column))
        if not values:
            return "—"
        good = [v for v in values if v is not None]
        failed = len(values) - len(good)
        if not good:
            return f"failed ×{failed}"
        # CPU shares differ by tenths of a core, and memory by mapping by tenths of a MB.
        f = ".1f" if "CPU" in row or "memory by mapping" in row else ".0f"
        text = f"{statistics.median(good):{f}} ({min(good):{f}}–{max(good):{f}})"
        return text + (f", failed ×{failed}" if failed else "")


@dataclass
class Bench:
    """What every figure is taken with: the arguments, the display and its windows' places,
    the peers, the catalogue, the scratch folder and the results."""
    args: argparse.Namespace
    env: dict
    connection: object
    geometry: dict
    peers: Peers
    table: dict
    scratch: str
    results: Results

    def window(self, env=None, stderr=subprocess.DEVNULL):
        """The program started as a user starts it, on this display."""
        return ProgramWindow(self.connection, self.args.program, env or self.env, self.geometry,
                             stderr)


def picture_row(kind, how):
    return f"{how}, {kind}"


def program_figures(bench):
    """The real binary: start-up, memory, CPU, and clicks, read from the X display."""
    args, results = bench.args, bench.results
    played = {kind: channels[0] for kind, channels in KINDS}
    for run in range(args.runs):
        log(f"program run {run + 1}/{args.runs}")
        window = bench.window()
        try:
            results.add("process start to main window shown and painted (ms)", "Ambrio",
                        window.wait_painted())
            time.sleep(3)
            results.add("resident memory, idle after start-up (MB)", "Ambrio",
                        resident_mb(window.process.pid))
            for kind, button in played.items():
                results.add(picture_row(kind, "click to first picture, running program (ms)"),
                            "Ambrio", window.click_and_wait_picture(button))
                time.sleep(2)
                if kind != KINDS[-1][0]:
                    window.stop_playing()
            time.sleep(5)  # the last kind's channel plays on
            results.add("resident memory, playing 320 × 240 (MB)", "Ambrio",
                        resident_mb(window.process.pid))
            if run < args.cpu_runs:
                results.add(f"CPU while playing 320 × 240 for {args.cpu_seconds} s (% of a core)",
                            "Ambrio", cpu_percent(window.process.pid, args.cpu_seconds))
        finally:
            window.close()
        for kind, button in played.items():
            window = bench.window()
            try:
                window.wait_painted()
                from_click = window.click_and_wait_picture(button)
                results.add(picture_row(kind, "start to first picture, channel clicked at once (ms)"),
                            "Ambrio", None if from_click is None else window.elapsed_ms())
                results.add(picture_row(kind, "click to first picture, right after start (ms)"),
                            "Ambrio", from_click)
            finally:
                window.close()


def peer_url(entry):
    """The peers speak MMS over HTTP by its own scheme; the program's mms:// falls back to it."""
    return channel_url(entry, "mmsh" if entry["scheme"] == "mms" else None)


def peer_figures(bench):
    args, peers, table, results = bench.args, bench.peers, bench.table, bench.results
    for run in range(args.runs):
        log(f"peers run {run + 1}/{args.runs}")
        for kind, channels in KINDS:
            url = peer_url(table[channels[0]])
            row = picture_row(kind, "start to first picture, channel clicked at once (ms)")
            tuned = picture_row(kind, "start to first picture, peers tuned (ms)")
            results.add(row, "cvlc", peers.first_picture(peers.cvlc(url), CVLC_FIRST_PICTURE))
            results.add(tuned, "cvlc", peers.first_picture(peers.cvlc(url, *CVLC_TUNED),
                                                           CVLC_FIRST_PICTURE))
            results.add(row, "mpv", peers.first_picture(peers.mpv(url), MPV_FIRST_PICTURE))
            results.add(tuned, "mpv", peers.first_picture(peers.mpv(url, *MPV_TUNED),
                                                          MPV_FIRST_PICTURE))
        if run < args.cpu_runs:
            url = peer_url(table[KINDS[-1][1][0]])  # what the program plays on
            for column, command, marker in [("cvlc", peers.cvlc(url), CVLC_FIRST_PICTURE),
                                            ("mpv", peers.mpv(url), MPV_FIRST_PICTURE)]:
                rss, cpu = peers.playing_figures(command, marker, args.cpu_seconds)
                results.add("resident memory, playing 320 × 240 (MB)", column, rss)
                results.add(f"CPU while playing 320 × 240 for {args.cpu_seconds} s (% of a core)",
                            column, cpu)


SWITCH_ROW = "switch A → B while A plays: B's first picture (ms)"


def run_in_process(bench, *arguments):
    """ambrio_bench's RESULT and FAIL lines, split."""
    done = subprocess.run([bench.args.bench, *map(str, arguments)], env=bench.env,
                          capture_output=True, text=True, timeout=900)
    return [line.split() for line in done.stdout.splitlines()
            if line.startswith(("RESULT", "FAIL"))]


def add_in_process(bench, row, lines):
    for line in lines:
        bench.results.add(row, "Ambrio", float(line[2]) if line[0] == "RESULT" else None)


def in_process_figures(bench):
    """ambrio_bench: the main window driven from inside, timed on its own thread."""
    args = bench.args
    run = functools.partial(run_in_process, bench)
    add = functools.partial(add_in_process, bench)
    for kind, channels in KINDS:
        log(f"in-process: {kind}")
        add(picture_row(kind, "click to first picture, running program, in-process (ms)"),
            run("click", channels[0], args.runs))
        add(picture_row(kind, SWITCH_ROW), run("switch", channels[0], channels[1], args.runs))
    log("in-process: stalls")
    add("longest user-interface stall during 50 rapid switches (ms)",
        run("stalls", 50, args.switch_interval, args.runs, *STALL_CHANNELS))


def read_geometry(args, env):
    done = subprocess.run([args.bench, "geometry"], env=env, capture_output=True, text=True,
                          check=True)
    geometry = {}
    for line in done.stdout.splitlines():
        if line.startswith("GEOMETRY"):
            _, name, *numbers = line.split()
            geometry[name] = tuple(map(int, numbers))
    return geometry


# --- Real servers ----------------------------------------------------------------------

REAL_SERVERS = os.path.join(ROOT, "tests", "servers", "realservers.py")
# (kind, channel) on VLC's stream output, timed to the first picture
VLC_KINDS = [("VLC's stream output, MMS over HTTP", "vtv1"),
             ("VLC's stream output, HTTP with the ASF mux", "cartoon"),
             ("VLC's stream output, MMS framing over HTTP", "smtv")]
# (kind, channel) on icecast2, timed to the first sound
ICECAST_KINDS = [("icecast2, MP3", "pop"), ("icecast2, Ogg Vorbis", "rock")]
SOUND_LEVEL = 100  # RMS of 10 ms of 16-bit sound; the sink's silence is 0


def start_real_servers(args, scratch, server, options=None):
    """realservers.py with one kind of server, on 127.0.0.1 where the build's hosts are, or
    with its other options: (process, the ready file's addresses by name)."""
    ready = os.path.join(scratch, f"ready-{server}")
    options = options or ["--only", server, "--address", f"{server}=127.0.0.1"]
    process = subprocess.Popen([sys.executable, REAL_SERVERS, "--routes-tool", args.routes_tool,
                                "--cache", args.cache, "--ready-file", ready, *options],
                               stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 300  # the first run makes the media
    while not os.path.exists(ready):
        if process.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"bench: {server} did not start")
        time.sleep(0.1)
    with open(ready) as lines:
        fields = [line.rstrip("\n").split("\t") for line in lines]
    return process, {f[-2]: f[-1] for f in fields if len(f) == 2 or f[0] == "address"}


class SoundSink:
    """A private PulseAudio daemon with a null sink, its monitor read as it plays: stamps
    the first sound after a start, for any program pointed at it."""

    def __init__(self, scratch):
        folder = os.path.join(scratch, "pulse")
        os.makedirs(folder)
        os.chmod(folder, 0o755)  # cvlc, as nobody, connects too
        self.server = f"unix:{folder}/native"
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
        self.daemon = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=bench rate=44100 channels=2",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={folder}/native"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(f"{folder}/native"):
            if self.daemon.poll() is not None or time.monotonic() > deadline:
                sys.exit("bench: PulseAudio did not start")
            time.sleep(0.05)
        self.recorder = subprocess.Popen(
            ["parec", f"--server={self.server}", "--device=bench.monitor", "--format=s16le",
             "--rate=44100", "--channels=2", "--latency-msec=10"], stdout=subprocess.PIPE)
        self.changed = threading.Condition()
        self.heard = None
        self.blocks = []  # (time, loud) of each 10 ms
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        chunk = 44100 * 4 // 100  # 10 ms
        while True:
            data = self.recorder.stdout.read(chunk)
            if not data:
                return
            samples = memoryview(data).cast("h")
            level = (sum(v * v for v in samples) / max(len(samples), 1)) ** 0.5
            with self.changed:
                self.blocks.append((time.monotonic(), level > SOUND_LEVEL))
                if level > SOUND_LEVEL and self.heard is None:
                    self.heard = time.monotonic()
                    self.changed.notify_all()

    def environment(self, env):
        """env with this sink as the PulseAudio server."""
        return dict(env, PULSE_SERVER=self.server)

    def arm(self):
        with self.changed:
            self.heard = None

    def first_sound(self, since, deadline=PICTURE_DEADLINE):
        """ms from since to the first sound after arm(), or None."""
        end = time.monotonic() + deadline
        with self.changed:
            while self.heard is None and time.monotonic() < end:
                self.changed.wait(0.05)
            return None if self.heard is None else (self.heard - since) * 1000

    def gaps(self, since, until):
        """ms of each quiet run of GAP_MS or more between the first sound after since and
        until."""
        with self.changed:
            blocks = [loud for at, loud in self.blocks if since <= at <= until]
        if True not in blocks:
            return None
        runs, quiet = [], 0
        for loud in blocks[blocks.index(True):]:
            if not loud:
                quiet += 10
                continue
            if quiet >= GAP_MS:
                runs.append(quiet)
            quiet = 0
        return runs + ([quiet] if quiet >= GAP_MS else [])

    def close(self):
        for process in (self.recorder, self.daemon):
            process.terminate()
            process.wait()


def quiet_sink(sink):
    """Waits until the sink is silent: the last program's sound has drained."""
    time.sleep(1.0)
    sink.arm()


def real_server_figures(bench):
    """Time to first picture from VLC's server and to first sound from icecast2: Ambrio
    clicked at once after start, cvlc and mpv started with the address."""
    args = bench.args
    sink = SoundSink(bench.scratch)
    try:
        for server, kinds in (("vlc", VLC_KINDS), ("icecast", ICECAST_KINDS)):
            process, _ = start_real_servers(args, bench.scratch, server)
            try:
                for run in range(args.runs):
                    log(f"real servers ({server}) run {run + 1}/{args.runs}")
                    for kind, button in kinds:
                        if server == "vlc":
                            real_picture_run(bench, kind, button)
                        else:
                            real_sound_run(bench, sink, kind, button)
            finally:
                process.terminate()
                process.wait()
    finally:
        sink.close()


# A peer's start is its click: it is told the address on its command line.
FROM_PEERS_START = ", the peers from their start"


def real_picture_run(bench, kind, button, url=None):
    """The peers play url, the channel's own address by default."""
    rows = [picture_row(kind, f"{how} first picture{peers_from} (ms)") for how, peers_from in
            (("start to", ", channel clicked at once"), ("click to", FROM_PEERS_START))]
    peers, results = bench.peers, bench.results
    window = bench.window()
    try:
        window.wait_painted()
        from_click = window.click_and_wait_picture(button)
        results.add(rows[0], "Ambrio", None if from_click is None else window.elapsed_ms())
        results.add(rows[1], "Ambrio", from_click)
    finally:
        window.close()
    url = url or peer_url(bench.table[button])
    for column, command, marker in (("cvlc", peers.cvlc(url), CVLC_FIRST_PICTURE),
                                    ("mpv", peers.mpv(url), MPV_FIRST_PICTURE)):
        shown = peers.first_picture(command, marker)
        for row in rows:
            results.add(row, column, shown)


def sound_peers(peers, url):
    """(column, command) of each peer playing url to PulseAudio, quietly."""
    return (("cvlc", peers.cvlc(url, "--aout=pulse", verbose=False)),
            ("mpv", peers.mpv(url, verbose=False, ao="pulse")))


def real_sound_run(bench, sink, kind, button, url=None):
    """The peers play url, the channel's own address by default."""
    rows = [f"start to first sound, channel clicked at once (ms), {kind}",
            f"click to first sound{FROM_PEERS_START} (ms), {kind}"]
    env = sink.environment(bench.env)
    quiet_sink(sink)
    window = bench.window(env)
    try:
        window.wait_painted()
        clicked = time.monotonic()
        window.click(button)
        heard = sink.first_sound(window.start)
        bench.results.add(rows[0], "Ambrio", heard)
        bench.results.add(rows[1], "Ambrio", None if heard is None else
                          heard - (clicked - window.start) * 1000)
    finally:
        window.close()
    for column, command in sound_peers(bench.peers, url or channel_url(bench.table[button])):
        quiet_sink(sink)
        process = Stamped(command, env)
        try:
            heard = sink.first_sound(process.start)
            for row in rows:
                bench.results.add(row, column, heard)
        finally:
            process.stop()


# --- Today's streams -------------------------------------------------------------------

# Catalogue channels that realservers.py answers with a 302 to today's streams, since the
# program plays its catalogue's addresses alone; the peers get the stream's own address.
# (kind, channel, the stream's name in the ready file)
TODAYS_PICTURE_KINDS = [("HLS by ffmpeg and nginx, TS segments of 2 s", "vtv1", "hls-ts"),
                        ("HLS by ffmpeg and nginx, fragmented MP4 segments", "vtv3", "hls-fmp4")]
TODAYS_SWITCH = ("HLS, ffmpeg's TS segments → VLC's", ("vtv1", "hls-ts"), ("vtv2", "hls-vlc"))
TODAYS_SOUND_KINDS = [("icecast2, Opus", "qmusic", "qmusic"), ("icecast2, AAC", "pop", "aac"),
                      ("HLS of packed AAC by ffmpeg and nginx", "rock", "hls-aac")]
TODAYS_LARGE = ("HLS by ffmpeg and nginx, 1920 × 1080 H.264", "vtv4", "hls-1080")
TODAYS_KINDS = [*TODAYS_PICTURE_KINDS, (TODAYS_SWITCH[0], None, None), *TODAYS_SOUND_KINDS,
                TODAYS_LARGE]


def todays_redirects():
    moved = {button: name for _, button, name in
             [*TODAYS_PICTURE_KINDS, *TODAYS_SOUND_KINDS, TODAYS_LARGE]}
    moved.update(TODAYS_SWITCH[1:])
    return [option for button, name in moved.items()
            for option in ("--redirect", f"{button}={name}")]


def todays_streams_figures(bench):
    """HLS, Opus and AAC from real servers: first picture and first sound at start, and a
    switch between two HLS channels, beside the peers on the streams' own addresses."""
    args = bench.args
    options = ["--only", "hls", "--only", "icecast", "--only", "hd",
               "--address", "redirect=127.0.0.1", *todays_redirects()]
    process, named = start_real_servers(args, bench.scratch, "todays-streams", options)
    sink = SoundSink(os.path.join(bench.scratch, "todays-streams"))
    try:
        for run in range(args.runs):
            log(f"today's streams run {run + 1}/{args.runs}")
            for kind, button, name in TODAYS_PICTURE_KINDS:
                real_picture_run(bench, kind, button, named[name])
            for kind, button, name in TODAYS_SOUND_KINDS:
                real_sound_run(bench, sink, kind, button, named[name])
            peers_switch_run(bench, named)
            if run < args.cpu_runs:
                large_picture_cpu_run(bench, named)
        kind, (a, _), (b, _) = TODAYS_SWITCH
        log(f"today's streams: {kind}")
        add_in_process(bench, picture_row(kind, SWITCH_ROW),
                       run_in_process(bench, "switch", a, b, args.runs))
    finally:
        process.terminate()
        process.wait()
        sink.close()


def peers_switch_run(bench, named):
    """Each peer plays A then B from its own playlist, told to go to the next entry over
    its control socket once A's first picture came and A played a second, as the
    in-process switch waits: ms from the command to B's first picture."""
    kind, (_, a), (_, b) = TODAYS_SWITCH
    peers = bench.peers
    control = os.path.join(peers.home, "control")
    row = picture_row(kind, SWITCH_ROW)
    for column, command, marker, next_entry in (
            ("cvlc", peers.cvlc(named[a], "--extraintf=oldrc", "--rc-fake-tty",
                                f"--rc-unix={control}"),
             CVLC_FIRST_PICTURE, b"next\n"),
            ("mpv", peers.mpv(named[a], f"--input-ipc-server={control}"), MPV_FIRST_PICTURE,
             b'{"command": ["playlist-next"]}\n')):
        process = Stamped(command + [named[b]], peers.env)
        try:
            first = process.wait_for(marker)
            bench.results.add(row, column, None if first is None else
                              switch_on_command(process, control, next_entry, marker))
        finally:
            process.stop()
            if os.path.exists(control):
                os.remove(control)


def large_picture_cpu_run(bench, named):
    """CPU while playing the 1920 × 1080 stream, after 5 s of playing, as the others."""
    kind, button, name = TODAYS_LARGE
    args, peers, results = bench.args, bench.peers, bench.results
    row = f"CPU while playing for {args.cpu_seconds} s (% of a core), {kind}"
    window = bench.window()
    try:
        window.wait_painted()
        shown = window.click_and_wait_picture(button) is not None
        time.sleep(5)
        results.add(row, "Ambrio", cpu_percent(window.process.pid, args.cpu_seconds)
                    if shown else None)
    finally:
        window.close()
    url = named[name]
    for column, command, marker in (("cvlc", peers.cvlc(url), CVLC_FIRST_PICTURE),
                                    ("mpv", peers.mpv(url), MPV_FIRST_PICTURE)):
        results.add(row, column, peers.playing_figures(command, marker, args.cpu_seconds)[1])


def switch_on_command(process, control, command, marker):
    time.sleep(1)
    with socket.socket(socket.AF_UNIX) as connection:
        connection.connect(control)
        sent = (time.monotonic() - process.start) * 1000
        connection.sendall(command)
        shown = process.wait_for(marker, after=sent)
    return None if shown is None else shown - sent


# --- Memory per stream kind -------------------------------------------------------------

MEMORY_ROW = "resident memory, playing (MB)"
MEMORY_PICTURE = ("live ASF over http", LIVE_CHANNELS[0])  # on the tests' server
MEMORY_SOUND = ICECAST_KINDS[0]  # icecast2, MP3


# Where a player's memory goes: the first group whose pattern a mapping's name matches.
MAPPING_GROUPS = [
    ("Qt", re.compile(r"/libQt6")),
    ("libVLC and its modules", re.compile(r"/libvlc|/vlc/plugins/")),
    ("FFmpeg's libraries", re.compile(r"/lib(avcodec|avformat|avutil|swscale|swresample)")),
    ("the player's own code", re.compile(r"/(ambrio|vlc|mpv)$")),
    ("OpenGL: Mesa and LLVM", re.compile(r"/(libGL|libEGL|libgbm|libglapi|libLLVM|dri/)")),
    ("ICU", re.compile(r"/libicu")),
    ("X11 and xcb", re.compile(r"/lib(X|xcb|xkb)")),
    ("other libraries", re.compile(r"\.so[.0-9]*$")),
    ("fonts and locale data", re.compile(r"\.(ttf|otf|pfb|cache-\d+)$|/locale")),
    ("shared memory (pictures)", re.compile(r"^/(SYSV|memfd:|dev/shm/)")),
    ("heap and other anonymous memory", re.compile(r"^(\[heap\]|\[anon.*\])?$")),
    ("stacks and the rest", re.compile(r"")),
]


def memory_by_group(pid):
    """Resident and proportional MB by group of mappings (MAPPING_GROUPS), from
    /proc/PID/smaps: {("resident", group): MB, ("proportional", group): MB}."""
    figures = {(kind, name): 0.0 for kind in ("resident", "proportional")
               for name, _ in MAPPING_GROUPS}
    group = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split(None, 5)
            if re.match(r"[0-9a-f]+-[0-9a-f]+$", fields[0]):
                name = fields[5].strip() if len(fields) > 5 else ""
                group = next(g for g, pattern in MAPPING_GROUPS if pattern.search(name))
            elif fields[0] in ("Rss:", "Pss:"):
                kind = "resident" if fields[0] == "Rss:" else "proportional"
                figures[(kind, group)] += int(fields[1]) / 1024
    return figures


def memory_picture_figures(bench):
    """Resident memory 5 s into a live http ASF channel, beside the peers on its address,
    and in the first run where the proportional memory goes."""
    args, peers, results = bench.args, bench.peers, bench.results
    kind, button = MEMORY_PICTURE
    row = f"{MEMORY_ROW}, {kind}"

    def add(column, figures):
        resident, groups = figures or (None, {})
        results.add(row, column, resident)
        for (memory, group), mb in groups.items():
            results.add(f"{memory} memory by mapping, playing {kind}: {group} (MB)", column, mb)

    def measure(pid, run):
        return resident_mb(pid), memory_by_group(pid) if run == 0 else {}

    for run in range(args.runs):
        log(f"memory ({kind}) run {run + 1}/{args.runs}")
        window = bench.window()
        try:
            window.wait_painted()
            shown = window.click_and_wait_picture(button) is not None
            time.sleep(5)
            add("Ambrio", measure(window.process.pid, run) if shown else None)
        finally:
            window.close()
        url = peer_url(bench.table[button])
        for column, command, marker in (("cvlc", peers.cvlc(url), CVLC_FIRST_PICTURE),
                                        ("mpv", peers.mpv(url), MPV_FIRST_PICTURE)):
            add(column, peers.resident_while_playing(
                command, lambda process, marker=marker: process.wait_for(marker) is not None,
                measure=lambda pid: measure(pid, run)))


def memory_sound_figures(bench):
    """Resident memory 5 s into the first sound of icecast2's MP3 mount, beside the peers."""
    args, peers, results = bench.args, bench.peers, bench.results
    kind, button = MEMORY_SOUND
    row = f"{MEMORY_ROW}, {kind}"
    scratch = os.path.join(bench.scratch, "memory")  # apart from the real-server figures' sink
    os.makedirs(scratch, mode=0o755)
    sink = SoundSink(scratch)
    sound_env = sink.environment(bench.env)
    process, _ = start_real_servers(args, scratch, "icecast")
    try:
        for run in range(args.runs):
            log(f"memory ({kind}) run {run + 1}/{args.runs}")
            quiet_sink(sink)
            window = bench.window(sound_env)
            try:
                window.wait_painted()
                window.click(button)
                heard = sink.first_sound(window.start) is not None
                time.sleep(5)
                results.add(row, "Ambrio", resident_mb(window.process.pid) if heard else None)
            finally:
                window.close()
            for column, command in sound_peers(peers, channel_url(bench.table[button])):
                quiet_sink(sink)
                results.add(row, column, peers.resident_while_playing(
                    command, lambda process: sink.first_sound(process.start) is not None,
                    sound_env))
    finally:
        process.terminate()
        process.wait()
        sink.close()


# --- CPU and memory by picture size ------------------------------------------------------

SIZES = ["320x240", "640x480", "1280x720", "1920x1080"]
SIZE_CHANNEL = LIVE_CHANNELS[0]  # a live ASF channel over http, served at each size
SIZE_WARM_UP = 5  # s of playing before the figures
PICTURE_COUNTS = re.compile(r"ambrio pictures: shown (\d+) lost (\d+)")
# cvlc's verbose log: a picture dropped by the video output, or by the decoder.
CVLC_LOST = ("picture is too late to be displayed", "dropping frame")


def size_row(what, size, full):
    width, height = size.split("x")
    return f"{what}, {width} × {height} {'full screen' if full else 'in the window'}"


def x_server_pid():
    """The Xvfb that serves this run's display."""
    wanted = os.environ["DISPLAY"].split(".")[0]
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
        except OSError:
            continue
        if argv[0].endswith(b"Xvfb") and wanted.encode() in argv[1:2]:
            return int(pid)
    return None


def window_by_name(name, deadline=PICTURE_DEADLINE, by="--name"):
    """A shown top-level window with this exact title (or class), found through the window
    manager."""
    done = subprocess.run(["timeout", str(deadline), "xdotool", "search", "--sync",
                           "--onlyvisible", by, f"^{name}$"], capture_output=True,
                          text=True)
    ids = done.stdout.split()
    return int(ids[0]) if ids else None


class Playing:
    """Figures of one process over one measuring period: CPU of it and of the X server,
    resident and proportional memory at its end, and pictures lost meanwhile."""

    def __init__(self, pid, lost_so_far):
        self.pid, self.lost_so_far = pid, lost_so_far
        self.x_pid = x_server_pid()

    def measure(self, seconds):
        lost = self.lost_so_far()
        cpu, x_cpu = cpu_seconds(self.pid), cpu_seconds(self.x_pid)
        time.sleep(seconds)
        cpu, x_cpu = [(cpu_seconds(p) - before) / seconds * 100
                      for p, before in ((self.pid, cpu), (self.x_pid, x_cpu))]
        later = self.lost_so_far()
        return dict(cpu=cpu, x_cpu=x_cpu, rss=resident_mb(self.pid), pss=proportional_mb(self.pid),
                    lost=None if lost is None or later is None else later - lost)


def proportional_mb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Pss:"):
                return int(line.split()[1]) / 1024
    return None


def add_playing(results, size, full, column, figures):
    if figures is None:
        figures = dict.fromkeys(["cpu", "x_cpu", "rss", "pss", "lost"])
    for what, key in (("CPU (% of a core)", "cpu"), ("X server's CPU (% of a core)", "x_cpu"),
                      ("resident memory (MB)", "rss"), ("proportional memory (MB)", "pss"),
                      ("pictures lost while measured", "lost")):
        if figures[key] is not None or all(v is None for v in figures.values()):  # failed
            results.add(size_row(what, size, full), column, figures[key])


def program_at_size(bench, program, env, full):
    """The program clicked to the sized channel; full screen by its key (F11)."""
    from Xlib.ext import xtest
    counts = tempfile.TemporaryFile(mode="w+")
    window = ProgramWindow(bench.connection, program, dict(env, AMBRIO_PICTURE_COUNTS="1"),
                           bench.geometry, counts)

    def lost_so_far():
        counts.seek(0)
        found = PICTURE_COUNTS.findall(counts.read())
        return int(found[-1][1]) if found else None

    try:
        found = window_by_name("Ambrio")
        if found is None:
            return None
        window.window = bench.connection.create_resource_object("window", found)
        if window.click_and_wait_picture(SIZE_CHANNEL) is None:
            return None
        if full:
            window.window.set_input_focus(X.RevertToParent, X.CurrentTime)
            key = bench.connection.keysym_to_keycode(0xFFC8)  # F11
            xtest.fake_input(bench.connection, X.KeyPress, key)
            xtest.fake_input(bench.connection, X.KeyRelease, key)
            bench.connection.sync()
        time.sleep(SIZE_WARM_UP)
        return Playing(window.process.pid, lost_so_far).measure(bench.args.cpu_seconds)
    finally:
        window.close()
        counts.close()


def peer_at_size(command, env, marker, lost_so_far_of, args):
    process = Stamped(command, env)
    try:
        if process.wait_for(marker) is None:
            return None
        time.sleep(SIZE_WARM_UP)
        return Playing(process.process.pid, lost_so_far_of(process)).measure(args.cpu_seconds)
    finally:
        process.stop()


def cvlc_lost(process):
    return lambda: sum(1 for _, line in list(process.lines) if any(t in line for t in CVLC_LOST))


def mpv_lost(socket_path):
    def query():
        import json
        import socket
        lost = 0
        for name in ("frame-drop-count", "decoder-frame-drop-count"):
            with socket.socket(socket.AF_UNIX) as connection:
                connection.settimeout(5)
                connection.connect(socket_path)
                connection.sendall(json.dumps({"command": ["get_property", name]}).encode()
                                   + b"\n")
                answer = json.loads(connection.makefile().readline())
            if answer.get("error") != "success":
                return None
            lost += answer["data"]
        return lost
    return lambda process: query


def size_figures(bench):
    """CPU, memory and lost pictures by picture size, in the window and full screen, beside
    the peers, all three playing sound to a private PulseAudio null sink; the X server's CPU
    too, as it scales and draws for all three."""
    args, peers, results = bench.args, bench.peers, bench.results
    programs = [("Ambrio", args.program)] + ([("Ambrio before", args.compare)] if args.compare
                                             else [])
    scratch = os.path.join(bench.scratch, "sizes")
    os.makedirs(scratch, mode=0o755)
    sink = SoundSink(scratch)
    env = sink.environment(bench.env)
    socket_path = os.path.join(scratch, "mpv-socket")
    try:
        for size in args.sizes:
            os.makedirs(os.path.join(scratch, size))
            server = start_servers(args.routes_tool, bench.table, args.cache,
                                   os.path.join(scratch, size), size)
            try:
                url = peer_url(bench.table[SIZE_CHANNEL])
                for run, full in ((run, full) for run in range(args.cpu_runs)
                                  for full in (False, True)):
                    log(f"size {size}, {'full screen' if full else 'window'}, run {run + 1}")
                    for column, program in programs:
                        add_playing(results, size, full, column,
                                    program_at_size(bench, program, env, full))
                    cvlc = peers.cvlc(url, "--aout=pulse", *(("--fullscreen",) if full else ()))
                    add_playing(results, size, full, "cvlc",
                                peer_at_size(cvlc, env, CVLC_FIRST_PICTURE, cvlc_lost, args))
                    mpv = peers.mpv(url, f"--input-ipc-server={socket_path}",
                                    *(("--fs",) if full else ()), ao="pulse")
                    add_playing(results, size, full, "mpv", peer_at_size(
                        mpv, env, MPV_FIRST_PICTURE, mpv_lost(socket_path), args))
            finally:
                server.terminate()
                server.wait()
    finally:
        sink.close()



# --- Weather ---------------------------------------------------------------------------

WEATHER = os.path.join(ROOT, "tests", "servers", "weather.py")
# (kind, server, channel, its stream's rate in kbit/s with its framing)
WEATHER_KINDS = [("TV, VLC's stream output, MMS over HTTP", "vlc", "vtv1", 400),
                 ("radio, icecast2, MP3", "icecast", "pop", 128)]
WEATHER_SECONDS = 12  # played after the first picture (TV) or sound (radio)
GAP_MS = 50  # shorter quiet runs are no gap: the TV file's clip joins are 16 ms of silence


def weathers(rate):
    """(name, weather.py's arguments) of each steady weather, as tst_weather makes it."""
    return [("200 ± 50 ms each way", ["--delay", "200", "--jitter", "50"]),
            ("2 % loss", ["--loss", "2"]),
            ("1.2 × the stream's rate", ["--rate", str(rate * 6 // 5)])]


def start_weather(scratch, arguments):
    ready = os.path.join(scratch, "weather-ready")
    if os.path.exists(ready):
        os.remove(ready)
    process = subprocess.Popen([sys.executable, WEATHER, "--port", "80", *arguments,
                                "--ready-file", ready], stdout=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 20
    while not os.path.exists(ready):
        if process.poll() is not None or time.monotonic() > deadline:
            sys.exit("bench: weather.py did not start")
        time.sleep(0.05)
    return process


def stop_weather(process):
    """What the weather did: its last line, "delayed N dropped N shaped N"."""
    process.terminate()
    out, _ = process.communicate()
    return out.strip().splitlines()[-1]


def watch_pictures(pixels, since, seconds):
    """(ms from since to the first picture, the longest the picture stood still from the
    second picture on) over seconds after the first, from a poll of pixels()."""
    changes, last = [], None
    end = time.monotonic() + PICTURE_DEADLINE
    while time.monotonic() < end:
        try:
            now = pixels()
        except Exception:  # the window is not there yet, or went away
            now = None
        if now and now != last and colourful_share(now) > 0.25:
            changes.append(time.monotonic())
            last = now
            if len(changes) == 1:
                end = changes[0] + seconds
        time.sleep(0.005)
    if not changes:
        return None, None
    stills = [b - a for a, b in zip(changes[1:], changes[2:])] + [end - changes[-1]]
    return (changes[0] - since) * 1000, max(stills) * 1000


def window_pixels(connection, found):
    window = connection.create_resource_object("window", found)

    def pixels():
        geometry = window.get_geometry()
        return sample(window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                       0xFFFFFFFF).data)
    return pixels


def weather_run(bench, sink, row, tv, player, start):
    """One player under the weather: start() starts it and gives (its start, the poll of
    its pictures, a stop); the figures go to the row's results."""
    results = bench.results
    sink.arm()
    since, pixels, stop = start()
    try:
        if tv:
            first, still = watch_pictures(pixels, since, WEATHER_SECONDS)
            results.add(f"start to first picture (ms), {row}", player, first)
            results.add(f"longest picture freeze (ms), {row}", player, still)
        else:
            heard = sink.first_sound(since)
            results.add(f"start to first sound (ms), {row}", player, heard)
            if heard is not None:
                time.sleep(WEATHER_SECONDS)
        gaps = sink.gaps(since, time.monotonic())
        results.add(f"sound gaps ≥ {GAP_MS} ms (count), {row}", player,
                    None if gaps is None else len(gaps))
        results.add(f"sound gaps ≥ {GAP_MS} ms (ms in all), {row}", player,
                    None if gaps is None else sum(gaps))
    finally:
        stop()
    quiet_sink(sink)


def weather_players(bench, env, button, url):
    """(column, start) of each player: the program (and the one compared), cvlc, mpv."""
    programs = [("Ambrio", bench.args.program)] + (
        [("Ambrio before", bench.args.compare)] if bench.args.compare else [])

    def program(binary):
        def start():
            window = ProgramWindow(bench.connection, binary, env, bench.geometry)
            window.wait_painted()
            window.click(button)
            return window.start, window.media_pixels, window.close
        return start

    def peer(command, search):
        def start():
            process = Stamped(command, env)
            found = window_by_name(*search) if search else None
            pixels = window_pixels(bench.connection, found) if found else lambda: None
            return process.start, pixels, process.stop
        return start

    peers = bench.peers
    tv = button == WEATHER_KINDS[0][2]
    return [(column, program(binary)) for column, binary in programs] + [
        ("cvlc", peer(peers.cvlc(url, "--aout=pulse", verbose=False),
                      ("vlc", PICTURE_DEADLINE, "--class") if tv else None)),
        ("mpv", peer(peers.mpv(url, "--title=bench-mpv", verbose=False, ao="pulse"),
                     ("bench-mpv",) if tv else None))]


def weather_figures(bench):
    """Sound gaps, picture freezes and the first picture or sound of a TV and a radio
    channel under steady weather on loopback (tests/servers/weather.py), each player in a
    fresh process."""
    args = bench.args
    scratch = os.path.join(bench.scratch, "weather")
    os.makedirs(scratch, mode=0o755)
    sink = SoundSink(scratch)
    env = sink.environment(bench.env)
    try:
        for kind, server, button, rate in WEATHER_KINDS:
            if args.weather_kind and not kind.startswith(args.weather_kind):
                continue
            process, _ = start_real_servers(args, scratch, server)
            try:
                url = peer_url(bench.table[button])
                for name, arguments in weathers(rate):
                    row = f"{kind}, {name}"
                    weather = start_weather(scratch, arguments)
                    try:
                        for run in range(args.runs):
                            log(f"weather: {row}, run {run + 1}/{args.runs}")
                            for column, start in weather_players(bench, env, button, url):
                                weather_run(bench, sink, row, button == "vtv1", column, start)
                    finally:
                        log(f"  weather: {stop_weather(weather)}")
            finally:
                process.terminate()
                process.wait()
    finally:
        sink.close()


# --- The table -------------------------------------------------------------------------

GOALS = {
    "process start to main window shown and painted (ms)": "≤ 150",
    "resident memory, idle after start-up (MB)": "≤ 45",
    "longest user-interface stall during 50 rapid switches (ms)": "≤ 50",
}
# By the start of a row's name: a running program's click or switch, a start with a channel
# clicked at once, the memory and CPU while playing.
GOAL_BY_START = [
    ("click to first picture", "≤ 60"),
    ("switch", "≤ 60"),
    ("start to first sound", "≤ cvlc, mpv"),
    ("start to first picture", "≤ cvlc"),
    ("resident memory, playing", "≤ 55"),
    ("CPU", "≤ cvlc"),
]


def goal(row):
    if row in GOALS:
        return GOALS[row]
    for start, aim in GOAL_BY_START:
        if row.startswith(start):
            return aim
    return ""


def rows_in_order(results):
    seen = []
    for row, _ in results.values:
        if row not in seen:
            seen.append(row)
    kinds = [kind for kind, _ in KINDS + VLC_KINDS + ICECAST_KINDS] + \
        [kind for kind, _, _ in TODAYS_KINDS]
    first = [r for r in seen if not any(r.endswith(kind) for kind in kinds)]
    per_kind = [r for kind in kinds for r in seen if r.endswith(kind)]
    return first + per_kind


def table_text(results):
    compared = any(column == "Ambrio before" for _, column in results.values)
    columns = ["Ambrio"] + (["Ambrio before"] if compared else []) + ["cvlc", "mpv"]
    lines = ["| Figure | " + " | ".join(columns) + " | Goal |",
             "|---|" + "---|" * len(columns) + "---|"]
    for row in rows_in_order(results):
        cells = [results.cell(row, column) for column in columns]
        lines.append(f"| {row} | " + " | ".join(cells) + f" | {goal(row)} |")
    return "\n".join(lines)


def machine_text():
    with open("/proc/meminfo") as meminfo:
        total_kb = int(meminfo.readline().split()[1])
    model = ""
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return (f"{os.cpu_count()} cores ({model}), {total_kb / 1024 / 1024:.1f} GiB memory, "
            f"{platform.system()} {platform.release()}")


def write_results(path, results, args):
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    text = f"""# Benchmark results

Measured by `bash bench/run.sh` on {now}, {args.runs} runs of each figure
({args.cpu_runs} of the CPU figure): median (min–max).

Machine: {machine_text()}.

{table_text(results)}

How each figure is taken:
- Ambrio's pictures "running program" are clicks in the main window after start-up; the
  in-process ones are clicked and timed on its user-interface thread (bench/ambrio_bench:
  the player's open state 13, then its next paint), the others come from outside, through
  X: a synthetic click on the button, then the first sample of the player's area that
  shows the stream's coloured picture. "Start" is the process start, before exec.
- cvlc and mpv start from the command line with the same address and report their first
  picture in their verbose logs ("{CVLC_FIRST_PICTURE}", "{MPV_FIRST_PICTURE}"),
  stamped as they arrive; their figures include their own start-up. Both draw on X
  without OpenGL (cvlc `--vout=xcb_x11`, mpv `--vo=x11`) and play sound to a null ALSA
  device, as Ambrio does here. For mms channels they get the `mmsh://` address; Ambrio is
  given the channel's `mms://` one. Tuned: cvlc `{" ".join(CVLC_TUNED)}`, mpv
  `{" ".join(MPV_TUNED)}`.
- Memory is the resident set (VmRSS); CPU is user and system time over the period, in
  percent of one core, after 5 s of playing. "Playing 320 × 240" is the last channel the
  running program was clicked to (MMS over HTTP) and the peers on its address; the
  per-kind memory rows are 5 s after the first picture of {MEMORY_PICTURE[1]} on the tests'
  server and after the first sound of icecast2's MP3 mount, each in a fresh process. In
  the first run of the first, the resident and proportional memory by mapping
  (/proc/PID/smaps) say where it goes: libraries by family, the heap and other anonymous
  memory, the rest. A library's proportional share falls when other processes map it too.
- Streams: 320 × 240, 25 fps WMV2 and WMAv2 ASF made by ffmpeg (a 3.1 s preroll in the
  header), from tests/servers/streamserver.py on 127.0.0.1 inside a private network
  namespace: whole files ({", ".join(FILE_CHANNELS)}), live-paced http
  ({", ".join(LIVE_CHANNELS)}), MMS over HTTP with the first second as a burst
  ({", ".join(MMS_CHANNELS)}).
- By picture size (`--only sizes`): {SIZE_CHANNEL}'s live stream at each size, WMV2 25 fps,
  each player in a fresh process, sound to a private PulseAudio null sink, full screen by
  F11 (Ambrio) or `--fullscreen` / `--fs` on a 1920 × 1080 screen under openbox; figures
  after {SIZE_WARM_UP} s of playing. Lost pictures: Ambrio's own count
  (AMBRIO_PICTURE_COUNTS), cvlc's log lines of pictures too late or dropped, mpv's
  frame-drop-count and decoder-frame-drop-count. The X server's CPU is Xvfb's meanwhile.
- Real servers (tests/servers/realservers.py, each in turn on 127.0.0.1): VLC 3's stream
  output looping a 320 × 240, 25 fps WMV2 and WMAv2 file with a key frame every 2 s (its
  header says 2000 ms of preroll, presentation times equal send times), on
  {", ".join(b for _, b in VLC_KINDS)}; icecast2 fed live by ffmpeg (a 440 Hz tone, MP3
  128 kb/s and Ogg Vorbis 96 kb/s), on {", ".join(b for _, b in ICECAST_KINDS)}. First
  sound: the first 10 ms with an RMS over {SOUND_LEVEL} on the monitor of a private
  PulseAudio null sink all three play to, from the process start; Ambrio's channel is
  clicked as soon as its window is painted.
- Today's streams (tests/servers/realservers.py `--only hls --only icecast --only hd`):
  catalogue channels on 127.0.0.1 answer with a 302 (nginx) to the stream, which the peers
  are given straight: {"; ".join(f"{kind}: {button} → {name}" for kind, button, name in
  TODAYS_KINDS if button)}. HLS segments are 2 s, 6 in the window. The switch is Ambrio's
  in-process one ({TODAYS_SWITCH[1][0]} → {TODAYS_SWITCH[2][0]}, 1 s after A's first
  picture); the peers get both addresses as a playlist and are told to go to the next entry
  over their control socket (cvlc's `oldrc` `next`, mpv's IPC `playlist-next`) 1 s after
  A's first picture, timed from that command to B's first picture in their logs. CPU is
  over {args.cpu_seconds} s, 5 s after the first picture, in the first {args.cpu_runs} runs.
- Real servers' rows come twice: from the process start with the channel clicked as soon
  as the window is painted (Ambrio's figure then holds its own start-up), and from the
  click. A peer, told the address on its command line, has its start for a click in both.
  Ambrio's picture is seen on the screen; the peers' is stamped by their log as the
  decoder hands it on, before they show it.
"""
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the ambrio binary, loopback hosts")
    parser.add_argument("--bench", required=True, help="the ambrio_bench binary")
    parser.add_argument("--routes-tool", required=True, help="the catalogue-routes binary")
    parser.add_argument("--cache", required=True, help="folder for the generated media")
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu-runs", type=int, default=3)
    parser.add_argument("--cpu-seconds", type=int, default=30)
    parser.add_argument("--compare", help="another ambrio binary, beside it in --only sizes")
    parser.add_argument("--weather-kind", choices=["TV", "radio"],
                        help="the one kind of channel of --only weather")
    parser.add_argument("--sizes", nargs="+", default=SIZES, help="the sizes of --only sizes")
    parser.add_argument("--switch-interval", type=int, default=100, help="ms between switches")
    parser.add_argument("--only", choices=["program", "peers", "in-process", "real-servers",
                                           "memory", "todays-streams", "sizes", "weather"],
                        action="append")
    args = parser.parse_args()

    table = catalogue(args.routes_tool)
    results = Results()
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        alsa = os.path.join(scratch, "asound.conf")
        with open(alsa, "w") as out:
            out.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", ALSA_CONFIG_PATH=alsa)
        bench = Bench(args=args, env=env, connection=x_connection(),
                      geometry=read_geometry(args, env), peers=Peers(scratch, env), table=table,
                      scratch=scratch, results=results)
        parts = args.only or ["in-process", "program", "peers", "real-servers", "memory",
                              "todays-streams"]
        server = start_servers(args.routes_tool, table, args.cache, scratch)
        try:
            if "in-process" in parts:
                in_process_figures(bench)
            if "program" in parts:
                program_figures(bench)
            if "peers" in parts:
                peer_figures(bench)
            if "memory" in parts:
                memory_picture_figures(bench)
        finally:
            server.terminate()
            server.wait()
        if "real-servers" in parts:  # on the same ports: after the tests' server
            real_server_figures(bench)
        if "memory" in parts:
            memory_sound_figures(bench)
        if "todays-streams" in parts:
            todays_streams_figures(bench)
        if "sizes" in parts:  # on the catalogue's ports, a server for each size
            size_figures(bench)
        if "weather" in parts:  # on the catalogue's ports, weather on port 80
            weather_figures(bench)
    print(table_text(results))
    write_results(args.results, results, args)


if __name__ == "__main__":
    main()
