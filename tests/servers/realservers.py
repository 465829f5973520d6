#!/usr/bin/python3
"""Serves channels of the catalogue from real stream servers of the system, on loopback.

Run inside a private network namespace (netns-run.sh): the servers take the catalogue's
own ports and paths. Each kind of server has its own loopback address, as each channel
host is its own machine, because all three need port 80:
  vlc      VLC's stream output looping a test file (a key frame every 2 s):
           vtv1, vtc1 MMS over HTTP (mux asfh), cartoon plain HTTP (mux asf),
           smtv MMS framing over plain HTTP (mux asfh on access http)
  web      nginx serving the playlists: sgtv (.asx naming vtv1, video/x-ms-asf),
           fashtiontv (.asx naming cartoon, application/octet-stream),
           tvo (PlayList.aspx naming vtv1, a text/html page), age (.asx naming pop,
           text/plain)
  icecast  icecast2 fed by ffmpeg: pop (MP3 mount), rock (Ogg Vorbis mount, with no burst
           on connecting, as a mount whose source has just started: its pages of a
           second of sound each come only as they are made), aac (AAC-LC in ADTS on /aac,
           a mount of no catalogue channel)
The servers run as nobody when started as root (cvlc and icecast2 refuse root). Once every
channel answers, the ready file gets one "BUTTON<TAB>ADDRESS" line per channel and
"frames<TAB>PATH": ffmpeg's own decode of the TV file (raw RGB24 frames, 320x240), made
once into --cache with the media. SIGTERM stops every server.
"""
import argparse
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from urllib.parse import unquote

ADDRESSES = {"vlc": "127.0.0.1", "web": "127.0.0.2", "icecast": "127.0.0.3"}
READY_DEADLINE = 60.0
SOURCE_PASSWORD = "loopback-source"

TV_MEDIA = "realtv-v2.asf"
TV_FRAMES = "realtv-v2.rgb"
TV_SIZE = (320, 240)

# button: how VLC's stream output serves it (access, mux)
VLC_CHANNELS = {
    "vtv1": ("mmsh", "asfh"),
    "vtc1": ("mmsh", "asfh"),
    "cartoon": ("http{mime=video/x-ms-asf}", "asf"),
    "smtv": ("http{mime=video/x-ms-asf}", "asfh"),
}
# button: (content type, the channel whose stream it names)
PLAYLISTS = {
    "sgtv": ("video/x-ms-asf", "vtv1"),
    "fashtiontv": ("application/octet-stream", "cartoon"),
    "tvo": ("text/html; charset=utf-8", "vtv1"),
    "age": ("text/plain", "pop"),
}
# button: (ffmpeg encoder and muxer arguments, content type)
ICECAST_CHANNELS = {
    "pop": (["-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"], "audio/mpeg"),
    "rock": (["-c:a", "libvorbis", "-b:a", "96k", "-f", "ogg"], "application/ogg"),
    "aac": (["-c:a", "aac", "-b:a", "96k", "-f", "adts"], "audio/aac"),
}
# Served beside the catalogue's channels, as its rows would name them: no channel sends AAC.
OTHER_CHANNELS = {"aac": dict(scheme="http", port=0, path="/aac")}
SERVER_OF = {**{b: "vlc" for b in VLC_CHANNELS}, **{b: "web" for b in PLAYLISTS},
             **{b: "icecast" for b in ICECAST_CHANNELS}}


def log(text):
    print(f"realservers: {text}", file=sys.stderr, flush=True)


def catalogue(routes_tool):
    rows = subprocess.run([routes_tool], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in rows.splitlines():
        button, scheme, port, path, _name, _description = line.split("\t")
        table[button] = dict(scheme=scheme, port=int(port), path=path)
    return table


def make_media(cache):
    """The TV file and its frames as ffmpeg decodes them, made once: (media, frames).

    A 10 s clip, repeated for 10 minutes without decoding again: every frame served is one
    of the clip's. VLC's HTTP output with the ASF mux sends nothing more once its input
    loops, so the file outlasts any run.
    """
    media = os.path.join(cache, TV_MEDIA)
    frames = os.path.join(cache, TV_FRAMES)
    if os.path.exists(media) and os.path.exists(frames):
        return media, frames
    quiet = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    size = f"{TV_SIZE[0]}x{TV_SIZE[1]}"
    clip = media + ".clip"
    subprocess.run(quiet + ["-f", "lavfi", "-i", f"testsrc=size={size}:rate=25",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                            "-t", "10", "-c:v", "wmv2", "-b:v", "300k", "-g", "50",
                            "-c:a", "wmav2", "-b:a", "64k", "-ac", "2", "-f", "asf", clip],
                   check=True)
    subprocess.run(quiet + ["-i", clip, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24",
                            frames + ".part"], check=True)
    subprocess.run(quiet + ["-stream_loop", "59", "-i", clip, "-c", "copy", "-f", "asf",
                            media + ".part"], check=True)
    os.remove(clip)
    os.replace(frames + ".part", frames)
    os.replace(media + ".part", media)
    return media, frames


class Servers:
    def __init__(self, scratch, table):
        self.scratch = scratch
        self.table = table
        self.processes = []
        self.as_nobody = os.geteuid() == 0
        if self.as_nobody:  # netns-run.sh lets nobody take port 80
            os.chmod(scratch, 0o755)

    def folder(self, name):
        path = os.path.join(self.scratch, name)
        os.makedirs(path)
        if self.as_nobody:
            shutil.chown(path, "nobody", "nogroup")
        return path

    def start(self, name, command, unprivileged, env=None):
        if unprivileged and self.as_nobody:
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        out = open(os.path.join(self.scratch, f"{name}.log"), "wb")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self.processes.append((name, process))
        return process

    def stop(self):
        for _, process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
        for _, process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def check_alive(self):
        for name, process in self.processes:
            if process.poll() is not None:
                with open(os.path.join(self.scratch, f"{name}.log"), "rb") as out:
                    tail = out.read()[-2000:].decode("utf-8", "replace")
                sys.exit(f"realservers: {name} ended with {process.returncode}:\n{tail}")

    def url(self, button, scheme=None):
        entry = self.table[button]
        port = f":{entry['port']}" if entry["port"] else ""
        host = ADDRESSES[SERVER_OF[button]]
        return f"{scheme or entry['scheme']}://{host}{port}{entry['path']}"

    # --- VLC's stream output ---

    def start_vlc(self, media):
        outputs = []
        for button, (access, mux) in VLC_CHANNELS.items():
            entry = self.table[button]
            outputs.append(f"dst=std{{access={access},mux={mux},"
                           f"dst={ADDRESSES['vlc']}:{entry['port'] or 80}{entry['path']}}}")
        home = self.folder("vlc-home")
        self.start("vlc", ["env", f"HOME={home}", "cvlc", "-q", "--no-video-title-show",
                           "--loop", "--sout-keep", media,
                           "--sout", "#duplicate{" + ",".join(outputs) + "}"], True)

    # --- icecast2 and its sources ---

    def start_icecast(self):
        logs = self.folder("icecast-logs")
        unburst = self.table["rock"]["path"]
        config = os.path.join(self.scratch, "icecast.xml")
        with open(config, "w") as out:
            out.write(f"""<icecast>
  <limits><sources>8</sources><clients>64</clients></limits>
  <authentication>
    <source-password>{SOURCE_PASSWORD}</source-password>
    <admin-user>admin</admin-user><admin-password>{SOURCE_PASSWORD}</admin-password>
  </authentication>
  <hostname>{ADDRESSES['icecast']}</hostname>
  <listen-socket><port>80</port><bind-address>{ADDRESSES['icecast']}</bind-address></listen-socket>
  <paths>
    <basedir>/usr/share/icecast2</basedir><logdir>{logs}</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <mount type="normal"><mount-name>{unburst}</mount-name><burst-size>0</burst-size></mount>
</icecast>
""")
        os.chmod(config, 0o644)
        self.start("icecast2", ["icecast2", "-c", config], True)

    def start_sources(self):
        for button, (encoding, content_type) in ICECAST_CHANNELS.items():
            target = (f"icecast://source:{SOURCE_PASSWORD}@{ADDRESSES['icecast']}:80"
                      f"{self.table[button]['path']}")
            self.start(f"source-{button}",
                       ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                        "-ac", "2", *encoding, "-content_type", content_type, target], False)

    # --- nginx with the playlists ---

    def playlist(self, button):
        content_type, target = PLAYLISTS[button]
        address = self.url(target)
        if button == "tvo":  # a page as such sites made it
            body = ("\ufeff\r\n<ASX VERSION=\"3.0\">\r\n<TITLE>Tuoi tre & TV</TITLE>\r\n"
                    f"<ENTRY><REF HREF=\"{address}\" /></ENTRY>\r\n</ASX>\r\n")
        else:
            body = (f"<asx version=\"3.0\">\n<title>{button}</title>\n"
                    f"<entry><ref href=\"{address}\"/></entry>\n</asx>\n")
        return content_type, body.encode("utf-8")

    def start_web(self):
        root = self.folder("web")
        locations = []
        for button in PLAYLISTS:
            content_type, body = self.playlist(button)
            path, _, query = self.table[button]["path"].partition("?")
            name = f"{button}.playlist"
            with open(os.path.join(root, name), "wb") as out:
                out.write(body)
            match = f"if ($args != \"{query}\") {{ return 404; }}" if query else ""
            # The catalogue's paths are as sent (escaped); nginx matches the decoded one.
            decoded = unquote(path)
            locations.append(f"    location = \"{decoded}\" {{ {match} default_type \"{content_type}\";"
                             f" types {{ }} try_files /{name} =404; }}")
        config = os.path.join(self.scratch, "nginx.conf")
        temp = self.folder("nginx-temp")
        with open(config, "w") as out:
            out.write(f"""daemon off;
worker_processes 1;
pid {self.scratch}/nginx.pid;
error_log {self.scratch}/nginx-error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {temp}/body; proxy_temp_path {temp}/proxy;
  fastcgi_temp_path {temp}/fastcgi; uwsgi_temp_path {temp}/uwsgi; scgi_temp_path {temp}/scgi;
  server {{
    listen {ADDRESSES['web']}:80;
    root {root};
{chr(10).join(locations)}
    location / {{ return 404; }}
  }}
}}
""")
        self.start("nginx", ["nginx", "-c", config], False)


def answers(url, headers=b""):
    """True once the server sends a status line 200 for the address over http."""
    scheme, _, rest = url.partition("://")
    hostport, _, path = rest.partition("/")
    host, _, port = hostport.partition(":")
    try:
        with socket.create_connection((host, int(port or 80)), timeout=2) as connection:
            connection.sendall(f"GET /{path} HTTP/1.0\r\nHost: {hostport}\r\n".encode() +
                               headers + b"\r\n")
            return connection.recv(64).startswith((b"HTTP/1.0 200", b"HTTP/1.1 200"))
    except OSError:
        return False


def wait_ready(servers, buttons):
    """Every channel answers: the streams with their data, the playlists with 200."""
    end = time.monotonic() + READY_DEADLINE
    waiting = list(buttons)
    while waiting:
        servers.check_alive()
        waiting = [b for b in waiting if not answers(servers.url(b, "http"),
                                                     b"User-Agent: NSPlayer/7.0\r\n")]
        if waiting and time.monotonic() > end:
            sys.exit(f"realservers: no answer from {', '.join(waiting)} in {READY_DEADLINE:.0f} s")
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--routes-tool", required=True, help="the built catalogue-routes program")
    parser.add_argument("--cache", required=True, help="folder for the media, made once")
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--only", choices=sorted(set(SERVER_OF.values())), action="append",
                        help="start only these servers")
    parser.add_argument("--address", action="append", default=[], metavar="SERVER=IP",
                        help="another loopback address for a server")
    args = parser.parse_args()
    for setting in args.address:
        server, _, address = setting.partition("=")
        ADDRESSES[server] = address
    kinds = args.only or ["vlc", "icecast", "web"]

    os.makedirs(args.cache, exist_ok=True)
    media, frames = make_media(args.cache)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    scratch = tempfile.mkdtemp(prefix="realservers-")
    servers = Servers(scratch, {**catalogue(args.routes_tool), **OTHER_CHANNELS})
    try:
        if "vlc" in kinds:
            if servers.as_nobody:
                os.chmod(media, 0o644)
            servers.start_vlc(media)
        if "icecast" in kinds:
            servers.start_icecast()
            wait_ready_socket(servers, ADDRESSES["icecast"])
            servers.start_sources()
        if "web" in kinds:
            servers.start_web()
        buttons = [b for b, kind in SERVER_OF.items() if kind in kinds]
        wait_ready(servers, buttons)
        with open(args.ready_file + ".part", "w") as out:
            for button in buttons:
                out.write(f"{button}\t{servers.url(button)}\n")
            out.write(f"frames\t{frames}\n")
        os.replace(args.ready_file + ".part", args.ready_file)
        log("ready")
        while True:
            servers.check_alive()
            time.sleep(0.5)
    finally:
        servers.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def wait_ready_socket(servers, host, port=80):
    end = time.monotonic() + READY_DEADLINE
    while True:
        servers.check_alive()
        try:
            socket.create_connection((host, port), timeout=1).close()
            return
        except OSError:
            if time.monotonic() > end:
                sys.exit(f"realservers: nothing listens on {host}:{port}")
            time.sleep(0.05)


if __name__ == "__main__":
    main()
