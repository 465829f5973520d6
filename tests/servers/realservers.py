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
           text/plain), hiphop (an M3U naming qmusic, audio/x-mpegurl), voavn (a PLS
           naming jazz, audio/x-scpls)
  icecast  icecast2 fed by ffmpeg: pop (MP3 mount), rock (Ogg Vorbis mount, with no burst
           on connecting, as a mount whose source has just started: its pages of a
           second of sound each come only as they are made), aac (AAC-LC in ADTS on /aac,
           a mount of no catalogue channel); and by an HTTP PUT of chained Ogg songs of
           their own titles, each page when its granule position says: qmusic (Opus),
           jazz (FLAC in Ogg), vorbischain (Vorbis, a mount of no catalogue channel). The
           admin, to change the title of an MP3 or AAC mount, is named by an
           "address<TAB>admin<TAB>URL" line.
The servers run as nobody when started as root (cvlc and icecast2 refuse root). Once every
channel answers, the ready file gets one "BUTTON<TAB>ADDRESS" line per channel and
"frames<TAB>PATH": ffmpeg's own decode of the TV file (raw RGB24 frames, 320x240), made
once into --cache with the media. SIGTERM stops every server.

Servers in front of those (front: nginx as a reverse proxy answering in chunks, also over
https with a test authority of its own; keepalive: lighttpd; proxy: tinyproxy), and the
servers of today's video containers (containers: ffmpeg's own listener and nginx, with a
clip of H.264 and AAC of their own), of HLS (hls; hd, a 1920x1080 stream, only when named),
and channels moved elsewhere (--redirect) add their own addresses and files to the ready
file, as their sections below say.
"""
import argparse
import base64
import http.client
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import unquote

ADDRESSES = {"vlc": "127.0.0.1", "web": "127.0.0.2", "icecast": "127.0.0.3",
             "front": "127.0.0.4", "keepalive": "127.0.0.5", "proxy": "127.0.0.6",
             "containers": "127.0.0.12", "hls": "127.0.0.7", "redirect": "127.0.0.13",
             "hd": "127.0.0.14"}
READY_DEADLINE = 60.0
SOURCE_PASSWORD = "loopback-source"
# How VLC's streams start once it sends them: MMS framing's header chunk, or the ASF
# header object.
ASF_STARTS = (b"$H", bytes.fromhex("3026b2758e66cf11"))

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
    "hiphop": ("audio/x-mpegurl", "qmusic"),
    "voavn": ("audio/x-scpls", "jazz"),
}
# button: (ffmpeg encoder and muxer arguments, content type)
ICECAST_CHANNELS = {
    "pop": (["-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"], "audio/mpeg"),
    "rock": (["-c:a", "libvorbis", "-b:a", "96k", "-f", "ogg"], "application/ogg"),
    "aac": (["-c:a", "aac", "-b:a", "96k", "-f", "adts"], "audio/aac"),
}
# button: (ffmpeg encoder arguments, the codec's granule rate, the songs' titles): chained Ogg
# songs of SONG_SECONDS each, sent by PUT_SOURCE
OGG_CHAIN_CHANNELS = {
    "qmusic": (["-c:a", "libopus", "-b:a", "96k"], 48000, ["Opus One", "Opus Two"]),
    "jazz": (["-c:a", "flac"], 44100, ["Band - Flac One", "Flac Two"]),
    "vorbischain": (["-c:a", "libvorbis", "-b:a", "96k"], 44100, ["Vorbis One", "Vorbis Two"]),
}
SONG_SECONDS = 8
# Served beside the catalogue's channels, as its rows would name them: no channel sends AAC,
# nor chained Vorbis.
OTHER_CHANNELS = {"aac": dict(scheme="http", port=0, path="/aac"),
                  "vorbischain": dict(scheme="http", port=0, path="/vorbischain")}
SERVER_OF = {**{b: "vlc" for b in VLC_CHANNELS}, **{b: "web" for b in PLAYLISTS},
             **{b: "icecast" for b in [*ICECAST_CHANNELS, *OGG_CHAIN_CHANNELS]}}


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


def make_songs(cache, button):
    """The channel's chained Ogg file: one song, one chain, for each of its titles."""
    encoding, _, titles = OGG_CHAIN_CHANNELS[button]
    path = os.path.join(cache, f"songs-{button}-v1.ogg")
    if not os.path.exists(path):
        songs = b""
        for title in titles:
            song = subprocess.run(
                ["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                 "-i", f"sine=frequency=440:sample_rate=44100:duration={SONG_SECONDS}",
                 "-ac", "2", "-metadata", f"title={title}", *encoding, "-f", "ogg", "-"],
                check=True, capture_output=True).stdout
            songs += song
        with open(path + ".part", "wb") as out:
            out.write(songs)
        os.replace(path + ".part", path)
    with open(path, "rb") as f:
        return f.read()


def ogg_pages(data):
    """(page, granule, first page of its stream) for each page of data."""
    at = 0
    while at + 27 <= len(data):
        segments = data[at + 26]
        size = 27 + segments + sum(data[at + 27:at + 27 + segments])
        yield data[at:at + size], int.from_bytes(data[at + 6:at + 14], "little", signed=True), \
            bool(data[at + 5] & 0x02)
        at += size


def put_source(path, data, rate):
    """Sends the chained Ogg file to icecast2's mount with an HTTP PUT, looping, each page
    when its granule position says (each chain's from 0, after the chain before)."""
    start = time.monotonic()
    chain_start = last_end = 0.0
    auth = base64.b64encode(f"source:{SOURCE_PASSWORD}".encode()).decode()
    connection = http.client.HTTPConnection(ADDRESSES["icecast"], 80)
    connection.putrequest("PUT", path, skip_accept_encoding=True)
    for name, value in [("Authorization", f"Basic {auth}"), ("Content-Type", "audio/ogg"),
                        ("Ice-Public", "0")]:
        connection.putheader(name, value)
    connection.endheaders()
    while True:
        for page, granule, first in ogg_pages(data):
            if first:
                chain_start = last_end
            if granule > 0:
                last_end = chain_start + granule / rate
            delay = start + (chain_start + max(granule, 0) / rate) - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            connection.send(page)


def asx(title, address):
    return (f"<asx version=\"3.0\">\n<title>{title}</title>\n"
            f"<entry><ref href=\"{address}\"/></entry>\n</asx>\n")


def nginx_head(servers, name):
    """The start of an nginx configuration of its own: files in the scratch folder, up to
    the http block's first line."""
    temp = servers.folder(f"{name}-temp")
    return f"""daemon off;
worker_processes 1;
pid {servers.scratch}/{name}.pid;
error_log {servers.scratch}/{name}-error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {temp}/body; proxy_temp_path {temp}/proxy;
  fastcgi_temp_path {temp}/fastcgi; uwsgi_temp_path {temp}/uwsgi; scgi_temp_path {temp}/scgi;"""


class Servers:
    def __init__(self, scratch, table):
        self.scratch = scratch
        self.table = table
        self.processes = []
        self.commands = {}  # by name, to start one again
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
        self.commands[name] = (command, unprivileged, env)
        out = open(os.path.join(self.scratch, f"{name}.log"), "ab")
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

    def start_again(self, name):
        """Stops the server as its operator would (ffmpeg's HLS muxer ends its playlist
        then), and starts it again with the same command."""
        process = next(p for n, p in self.processes if n == name)
        os.killpg(process.pid, signal.SIGTERM)
        process.wait()
        self.processes.remove((name, process))
        self.start(name, *self.commands[name])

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

    def start_chained_sources(self, cache):
        for button, (_, rate, _) in OGG_CHAIN_CHANNELS.items():
            songs = make_songs(cache, button)
            threading.Thread(target=put_source, daemon=True,
                             args=(self.table[button]["path"], songs, rate)).start()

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
        elif content_type == "audio/x-mpegurl":
            body = f"#EXTM3U\r\n#EXTINF:-1,{button}\r\n{address}\r\n"
        elif content_type == "audio/x-scpls":
            body = f"[playlist]\r\nNumberOfEntries=1\r\nFile1={address}\r\nTitle1={button}\r\n"
        else:
            body = asx(button, address)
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
        with open(config, "w") as out:
            out.write(f"""{nginx_head(self, "nginx")}
  server {{
    listen {ADDRESSES['web']}:80;
    root {root};
{chr(10).join(locations)}
    location / {{ return 404; }}
  }}
}}
""")
        self.start("nginx", ["nginx", "-c", config], False)


def answers(url, headers=b"", body_start=()):
    """True once the server sends a status line 200 for the address over http, and a body
    that starts with one of body_start where that names any."""
    scheme, _, rest = url.partition("://")
    hostport, _, path = rest.partition("/")
    host, _, port = hostport.partition(":")
    needed = max((len(start) for start in body_start), default=0)
    try:
        with socket.create_connection((host, int(port or 80)), timeout=2) as connection:
            connection.sendall(f"GET /{path} HTTP/1.0\r\nHost: {hostport}\r\n".encode() +
                               headers + b"\r\n")
            answer = b""
            while b"\r\n\r\n" not in answer or len(answer.partition(b"\r\n\r\n")[2]) < needed:
                more = connection.recv(4096)
                if not more:
                    break
                answer += more
    except OSError:
        return False
    head, _, body = answer.partition(b"\r\n\r\n")
    return head.startswith((b"HTTP/1.0 200", b"HTTP/1.1 200")) and \
        (not body_start or body.startswith(body_start))


def wait_ready(servers, buttons):
    """Every channel answers: VLC's streams with their header, the others with 200.

    VLC's stream output answers 200 as soon as it listens, with nothing to send before its
    muxer has made the stream's header (a second or more after it starts, longer on a busy
    machine): a player asking then is refused."""
    urls = [servers.url(b, "http") for b in buttons]
    wait_ready_urls(servers, urls, {servers.url(b, "http"): ASF_STARTS
                                    for b in buttons if SERVER_OF[b] == "vlc"})


def wait_ready_urls(servers, urls, body_starts=None):
    """Waits for each address to answer 200, with a body starting as body_starts has it for
    the address where it names one."""
    end = time.monotonic() + READY_DEADLINE
    waiting = list(urls)
    while waiting:
        servers.check_alive()
        waiting = [u for u in waiting if not answers(u, b"User-Agent: NSPlayer/7.0\r\n",
                                                     (body_starts or {}).get(u, ()))]
        if waiting and time.monotonic() > end:
            sys.exit(f"realservers: no answer from {', '.join(waiting)} in {READY_DEADLINE:.0f} s")
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--routes-tool", required=True, help="the built catalogue-routes program")
    parser.add_argument("--cache", required=True, help="folder for the media, made once")
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--only", choices=sorted(set(SERVER_OF.values()) | set(FRONT_KINDS) |
                                                 {"containers", "hd"} | set(PRODUCER_KINDS)),
                        action="append",
                        help="start only these servers")
    parser.add_argument("--address", action="append", default=[], metavar="SERVER=IP",
                        help="another loopback address for a server")
    parser.add_argument("--redirect", action="append", default=[], metavar="BUTTON=NAME",
                        help="answer the channel's path with a 302 to the address NAME")
    args = parser.parse_args()
    for setting in args.address:
        server, _, address = setting.partition("=")
        ADDRESSES[server] = address
    kinds = args.only or (["vlc", "icecast", "web"] + FRONT_KINDS + ["containers"]
                          + PRODUCER_KINDS)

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
            servers.start_chained_sources(args.cache)
        if "web" in kinds:
            servers.start_web()
        buttons = [b for b, kind in SERVER_OF.items() if kind in kinds]
        wait_ready(servers, buttons)
        front_lines = start_front_servers(servers, kinds)
        if "containers" in kinds:
            front_lines += ready_containers(servers, args.cache)
        if "hls" in kinds:
            front_lines += ready_hls(servers, media)
        if "hd" in kinds:
            front_lines += ready_hd(servers, args.cache)
        if args.redirect:
            named = {button: servers.url(button) for button in buttons}
            named.update(line.split("\t")[1:] for line in front_lines
                         if line.startswith("address\t"))
            front_lines += ready_redirects(servers, args.redirect, named)
        with open(args.ready_file + ".part", "w") as out:
            for button in buttons:
                out.write(f"{button}\t{servers.url(button)}\n")
            out.write("".join(f"{line}\n" for line in front_lines))
            if "icecast" in kinds:
                out.write(f"address\tadmin\thttp://admin:{SOURCE_PASSWORD}@"
                          f"{ADDRESSES['icecast']}/admin/metadata\n")
            out.write(f"frames\t{frames}\n")
        os.replace(args.ready_file + ".part", args.ready_file)
        log("ready")
        while True:
            servers.check_alive()
            if "hls" in kinds:
                restart_hls_when_asked(servers)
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


# --- Servers in front of the others, as sites put them --------------------------------
#
# front      nginx as a reverse proxy without buffering, speaking HTTP/1.1 to the servers
#            behind it, whose streams have no Content-Length, so it answers in chunks:
#            VLC's MMS over HTTP and plain ASF, icecast2's MP3 mount; over http and over
#            https (a certificate of a test authority made here), with an .asx over https
#            naming the MMS stream over https
# keepalive  lighttpd serving an .asx over HTTP/1.1 with Content-Length, keeping the
#            connection open long after it
# proxy      tinyproxy, an HTTP proxy logging each request it forwards
# The ready file gets their addresses as "address<TAB>NAME<TAB>URL" and their files (the
# test authority's certificate, the proxy's log) as "file<TAB>NAME<TAB>PATH".

FRONT_KINDS = ["front", "keepalive", "proxy"]
# name: (path on the front, the channel whose stream is behind it)
FRONT_ROUTES = {"mmsh": ("/vlc/mmsh", "vtv1"), "asf": ("/vlc/asf", "cartoon"),
                "mp3": ("/icecast/mp3", "pop")}
FRONT_ASX = "/tv.asx"
KEEPALIVE_ASX = "/keepalive.asx"
KEEPALIVE_IDLE_SECONDS = 120  # far longer than a test waits for a picture
PROXY_PORT = 8888


def front_url(path, scheme="http"):
    return f"{scheme}://{ADDRESSES['front']}{path}"


def front_addresses():
    named = {f"chunked-{name}": front_url(path) for name, (path, _) in FRONT_ROUTES.items()}
    named["https-mp3"] = front_url(FRONT_ROUTES["mp3"][0], "https")
    named["https-asx"] = front_url(FRONT_ASX, "https")
    return named


def make_test_authority(servers):
    """A certificate authority of this run and the front's certificate from it, for its
    loopback address: (authority's certificate, front's certificate, front's key)."""
    folder = servers.folder("tls")
    ca, ca_key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca.key")
    cert, key = os.path.join(folder, "front.pem"), os.path.join(folder, "front.key")
    quiet = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"]
    subprocess.run(["openssl", "req", "-x509", *new_key, "-keyout", ca_key, "-out", ca,
                    "-subj", "/CN=Loopback test authority",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", "-x509", *new_key, "-keyout", key, "-out", cert,
                    "-CA", ca, "-CAkey", ca_key, "-subj", f"/CN={ADDRESSES['front']}",
                    "-addext", f"subjectAltName=IP:{ADDRESSES['front']}",
                    "-addext", "basicConstraints=critical,CA:FALSE",
                    "-addext", "extendedKeyUsage=serverAuth"], **quiet)
    os.chmod(ca, 0o644)
    return ca, cert, key


def start_front(servers, cert, key):
    root = servers.folder("front")
    with open(os.path.join(root, FRONT_ASX.lstrip("/")), "wb") as out:
        out.write(asx("https", front_url(FRONT_ROUTES["mmsh"][0], "https")).encode())
    routes = [f"    location = {path} {{ proxy_pass {servers.url(button, 'http')}; }}"
              for path, button in FRONT_ROUTES.values()]
    config = os.path.join(servers.scratch, "front.conf")
    with open(config, "w") as out:
        out.write(f"""{nginx_head(servers, "front")}
  proxy_http_version 1.1;
  proxy_buffering off;
  server {{
    listen {ADDRESSES['front']}:80;
    listen {ADDRESSES['front']}:443 ssl;
    ssl_certificate {cert}; ssl_certificate_key {key};
    root {root};
    location = {FRONT_ASX} {{ default_type video/x-ms-asf; types {{ }} }}
{chr(10).join(routes)}
    location / {{ return 404; }}
  }}
}}
""")
    servers.start("front", ["nginx", "-c", config], False)


def keepalive_url():
    return f"http://{ADDRESSES['keepalive']}{KEEPALIVE_ASX}"


def start_keepalive(servers):
    root = servers.folder("keepalive")
    path = os.path.join(root, KEEPALIVE_ASX.lstrip("/"))
    with open(path, "wb") as out:
        out.write(asx("keep-alive", servers.url("vtv1")).encode())
    os.chmod(path, 0o644)
    config = os.path.join(servers.scratch, "lighttpd.conf")
    with open(config, "w") as out:
        out.write(f"""server.document-root = "{root}"
server.bind = "{ADDRESSES['keepalive']}"
server.port = 80
server.max-keep-alive-idle = {KEEPALIVE_IDLE_SECONDS}
server.max-keep-alive-requests = 100
mimetype.assign = (".asx" => "video/x-ms-asf")
""")
    os.chmod(config, 0o644)
    servers.start("lighttpd", ["lighttpd", "-D", "-f", config], True)


def start_proxy(servers):
    """tinyproxy on its own port: (its address, its log)."""
    folder = servers.folder("proxy")
    log_file = os.path.join(folder, "tinyproxy.log")
    config = os.path.join(servers.scratch, "tinyproxy.conf")
    with open(config, "w") as out:
        out.write(f"""Port {PROXY_PORT}
Listen {ADDRESSES['proxy']}
Timeout 600
MaxClients 20
Allow 127.0.0.0/8
LogFile "{log_file}"
LogLevel Info
""")
    os.chmod(config, 0o644)
    servers.start("tinyproxy", ["tinyproxy", "-d", "-c", config], True)
    return f"http://{ADDRESSES['proxy']}:{PROXY_PORT}", log_file


def read_head(connection):
    head = b""
    while b"\r\n\r\n" not in head:
        data = connection.recv(4096)
        if not data:
            break
        head += data
    head, _, body = head.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    fields = {name.strip().lower(): value.strip()
              for name, _, value in (line.partition(":") for line in lines[1:])}
    return lines[0], fields, body


def read_exactly(connection, size):
    data = b""
    while len(data) < size:
        more = connection.recv(size - len(data))
        if not more:
            break
        data += more
    return data


def ask(connection, url):
    _scheme, _, rest = url.partition("://")
    hostport, _, path = rest.partition("/")
    connection.sendall(f"GET /{path} HTTP/1.1\r\nHost: {hostport}\r\n"
                       "User-Agent: NSPlayer/7.0\r\n\r\n".encode())
    return read_head(connection)


def check_chunked(url):
    """The front answers an HTTP/1.1 client in chunks, as these servers are meant to."""
    host = url.partition("://")[2].partition("/")[0]
    with socket.create_connection((host, 80), timeout=5) as connection:
        status, fields, _ = ask(connection, url)
    if not status.startswith("HTTP/1.1 200") or fields.get("transfer-encoding") != "chunked" \
            or "content-length" in fields:
        sys.exit(f"realservers: {url} is not answered in chunks: {status} {fields}")


def check_keepalive(url):
    """Two answers with Content-Length on one connection: it stays open after the first."""
    host = url.partition("://")[2].partition("/")[0]
    with socket.create_connection((host, 80), timeout=5) as connection:
        for _ in range(2):
            status, fields, body = ask(connection, url)
            length = int(fields.get("content-length", "-1"))
            body += read_exactly(connection, length - len(body))
            if not status.startswith("HTTP/1.1 200") or len(body) != length or \
                    fields.get("connection", "").lower() == "close":
                sys.exit(f"realservers: {url} does not keep its connection: {status} {fields}")


def start_front_servers(servers, kinds):
    """Starts those of kinds among FRONT_KINDS, once the servers behind them answer: the
    lines they add to the ready file."""
    starts = {"front": ready_front, "keepalive": ready_keepalive, "proxy": ready_proxy}
    return [line for kind in FRONT_KINDS if kind in kinds for line in starts[kind](servers)]


def ready_front(servers):
    ca, cert, key = make_test_authority(servers)
    start_front(servers, cert, key)
    named = front_addresses()
    wait_ready_socket(servers, ADDRESSES["front"], 443)
    wait_ready_urls(servers, [url for url in named.values() if url.startswith("http:")])
    for name in FRONT_ROUTES:
        check_chunked(named[f"chunked-{name}"])
    return [f"address\t{name}\t{url}" for name, url in named.items()] + \
        [f"file\ttest-authority\t{ca}"]


def ready_keepalive(servers):
    start_keepalive(servers)
    wait_ready_urls(servers, [keepalive_url()])
    check_keepalive(keepalive_url())
    return [f"address\tkeepalive-asx\t{keepalive_url()}"]


def ready_proxy(servers):
    proxy, log_file = start_proxy(servers)
    wait_ready_socket(servers, ADDRESSES["proxy"], PROXY_PORT)
    return [f"address\tproxy\t{proxy}", f"file\tproxy-log\t{log_file}"]


# --- Today's video containers -------------------------------------------------------
#
# containers  a clip of its own, H.264 and AAC-LC, looped live by ffmpeg's own HTTP
#             listener as MPEG-TS and as fragmented MP4 (one listener at a time, started
#             again after each), and served by nginx whole as an MP4 whose index comes
#             first (+faststart)
# The ready file gets their addresses, and ffmpeg's own decode of the clip's picture (raw
# RGB24 frames, 320x240) as "frames<TAB>h264<TAB>PATH".

CONTAINER_MEDIA = "realtv-h264.mp4"
CONTAINER_FRAMES = "realtv-h264.rgb"
# name: (port, path, ffmpeg's muxer and its options)
CONTAINER_LISTENERS = {
    "ts-ffmpeg": (8081, "/live.ts", ["-f", "mpegts"]),
    "fmp4-ffmpeg": (8082, "/live.mp4",
                    ["-movflags", "frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"]),
}
INDEX_FIRST_PATH = "/indexfirst.mp4"


def make_container_media(cache):
    """The clip (10 s, a key frame every second) with its index first, and its picture as
    ffmpeg decodes it, made once: (media, frames)."""
    media = os.path.join(cache, CONTAINER_MEDIA)
    frames = os.path.join(cache, CONTAINER_FRAMES)
    if os.path.exists(media) and os.path.exists(frames):
        return media, frames
    quiet = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    size = f"{TV_SIZE[0]}x{TV_SIZE[1]}"
    subprocess.run(quiet + ["-f", "lavfi", "-i", f"testsrc=size={size}:rate=25",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                            "-t", "10", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p",
                            "-c:a", "aac", "-b:a", "96k", "-ac", "2",
                            "-movflags", "+faststart", "-f", "mp4", media + ".part"], check=True)
    subprocess.run(quiet + ["-i", media + ".part", "-map", "0:v", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", frames + ".part"], check=True)
    os.replace(frames + ".part", frames)
    os.replace(media + ".part", media)
    return media, frames


def wait_listening(servers, port):
    """Waits until a socket listens on the port, without connecting: ffmpeg's listener
    serves the first connection only."""
    end = time.monotonic() + READY_DEADLINE
    while True:
        servers.check_alive()
        with open("/proc/net/tcp") as table:  # local address, and state 0A: listening
            if any(fields[1].endswith(f":{port:04X}") and fields[3] == "0A"
                   for fields in (line.split() for line in table.readlines()[1:])):
                return
        if time.monotonic() > end:
            sys.exit(f"realservers: nothing listens on port {port}")
        time.sleep(0.05)


def container_url(port, path):
    return f"http://{ADDRESSES['containers']}:{port}{path}"


def start_containers(servers, media):
    for name, (port, path, muxing) in CONTAINER_LISTENERS.items():
        listen = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1",
                  "-i", media, "-c", "copy", *muxing, "-listen", "1", container_url(port, path)]
        # Once its listener leaves, ffmpeg ends: the next one finds it started again.
        servers.start(name, ["sh", "-c", 'while :; do "$@"; sleep 0.1; done', "sh", *listen],
                      False)
    root = servers.folder("containers")
    shutil.copy(media, os.path.join(root, INDEX_FIRST_PATH.lstrip("/")))
    os.chmod(os.path.join(root, INDEX_FIRST_PATH.lstrip("/")), 0o644)
    config = os.path.join(servers.scratch, "containers.conf")
    with open(config, "w") as out:
        out.write(f"""{nginx_head(servers, "containers")}
  server {{
    listen {ADDRESSES['containers']}:80;
    root {root};
    location = {INDEX_FIRST_PATH} {{ default_type video/mp4; types {{ }} }}
    location / {{ return 404; }}
  }}
}}
""")
    servers.start("containers-nginx", ["nginx", "-c", config], False)


def ready_containers(servers, cache):
    media, frames = make_container_media(cache)
    start_containers(servers, media)
    named = {name: container_url(port, path)
             for name, (port, path, _) in CONTAINER_LISTENERS.items()}
    named["mp4-nginx"] = container_url(80, INDEX_FIRST_PATH)
    for port, _, _ in CONTAINER_LISTENERS.values():
        wait_listening(servers, port)
    wait_ready_urls(servers, [named["mp4-nginx"]])
    return [f"address\t{name}\t{url}" for name, url in named.items()] + \
        [f"frames\th264\t{frames}"]


# --- HLS producers, writing into folders that nginx serves --------------------------------
#
# hls        ffmpeg's HLS muxer looping the TV clip, H.264 encoded losslessly from the ASF
#            file's own decode (so that its pictures are the frames file's), AAC sound, a
#            key frame every 2 s; nginx on its own address serves each folder:
#            hls-ts (live: TS segments of 2 s, a window of 6), hls-vod (the clip on demand),
#            hls-aes (live, AES-128 with the key on nginx and no IV: the sequence number's),
#            hls-fmp4 (live, fragmented MP4 segments after an init section),
#            hls-restart (live as hls-ts; killed and started again whenever the test makes
#            the file named by "file<TAB>hls-restart<TAB>PATH", which is removed once the
#            new muxer runs: its numbers and segment names start again from 0),
#            hls-jump (on demand: 4 s of the clip from 100 s on, a discontinuity, then the
#            clip from 0 s: its times jump back as an encoder's that started again),
#            hls-jump-fmp4 (the same in fragmented MP4, each part after its own init
#            section);
#            and radio by ffmpeg's segment muxer, live: hls-aac, the tone in packed AAC
#            segments (ADTS), hls-mp3 in packed MP3 (each after its muxer's information
#            frame); hls-vlc, the clip by VLC's livehttp access (live, TS
#            segments of 2 s, a window of 6), as an unprivileged user; hls-gst, the clip by
#            GStreamer's hlssink2 (likewise), its elementary streams from ffmpeg's loop

PRODUCER_KINDS = ["hls"]
HLS_MEDIA = "realtv-v2-h264.mp4"
HLS_LIVE = ["-hls_time", "2", "-hls_list_size", "6", "-hls_flags", "delete_segments"]
HLS_STREAMS = {
    "hls-ts": (True, HLS_LIVE),
    "hls-vod": (False, ["-hls_time", "2", "-hls_playlist_type", "vod"]),
    "hls-aes": (True, HLS_LIVE + ["-hls_key_info_file", "{folder}/../aes.keyinfo"]),
    "hls-fmp4": (True, HLS_LIVE + ["-hls_segment_type", "fmp4"]),
    "hls-restart": (True, HLS_LIVE),
}
HLS_RESTART_FLAG = "hls-restart.flag"


HLS_RADIO = {
    "hls-aac": (["-c:a", "aac", "-b:a", "96k"], "adts", "aac"),
    "hls-mp3": (["-c:a", "libmp3lame", "-b:a", "128k"], "mp3", "mp3"),
}


def make_hls_media(cache, media):
    """The clip as H.264 without loss, from the ASF file's first 10 s, made once."""
    path = os.path.join(cache, HLS_MEDIA)
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", media,
                        "-t", "10", "-c:v", "libx264", "-qp", "0", "-preset", "veryfast",
                        "-g", "50", "-keyint_min", "50", "-sc_threshold", "0",
                        "-c:a", "aac", "-b:a", "96k", "-ac", "2", path + ".part.mp4"], check=True)
        os.replace(path + ".part.mp4", path)
    return path


def hls_url(name, file="live.m3u8"):
    return f"http://{ADDRESSES['hls']}/{name}/{file}"


def start_hls(servers, clip):
    root = servers.folder("hls")
    with open(os.path.join(root, "key.bin"), "wb") as out:
        out.write(os.urandom(16))
    with open(os.path.join(root, "aes.keyinfo"), "w") as out:
        out.write(f"http://{ADDRESSES['hls']}/key.bin\n{root}/key.bin\n")
    for name, (live, arguments) in HLS_STREAMS.items():
        folder = os.path.join(root, name)
        os.makedirs(folder)
        command = ["ffmpeg", "-hide_banner", "-loglevel", "error",
                   *(["-re", "-stream_loop", "-1"] if live else []),
                   "-i", clip, "-c", "copy", "-f", "hls",
                   *[a.replace("{folder}", folder) for a in arguments],
                   "-hls_segment_filename",
                   f"{folder}/seg%05d." + ("m4s" if "fmp4" in arguments else "ts"),
                   f"{folder}/live.m3u8"]
        if live:
            servers.start(name, command, False)
        else:  # written whole before it is served
            subprocess.run(command, check=True)
    write_jump(os.path.join(root, "hls-jump"), clip)
    write_jump(os.path.join(root, "hls-jump-fmp4"), clip, "fmp4")
    for name, (encoding, muxer, extension) in HLS_RADIO.items():
        folder = os.path.join(root, name)
        os.makedirs(folder)
        servers.start(name, ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re",
                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                             "-ac", "2", *encoding, "-f", "segment", "-segment_time", "2",
                             "-segment_format", muxer, "-segment_list", f"{folder}/live.m3u8",
                             "-segment_list_type", "m3u8", "-segment_list_size", "6",
                             "-segment_list_flags", "+live", "-segment_wrap", "20",
                             f"{folder}/seg%03d.{extension}"], False)
    start_vlc_hls(servers, clip)
    start_gstreamer_hls(os.path.join(root, "hls-gst"), servers, clip)
    start_hls_nginx(servers, "hls-nginx", ADDRESSES["hls"], root)


def start_hls_nginx(servers, name, address, root):
    config = os.path.join(servers.scratch, f"{name}.conf")
    with open(config, "w") as out:
        out.write(f"""{nginx_head(servers, name)}
  types {{ application/vnd.apple.mpegurl m3u8; video/mp2t ts; video/iso.segment m4s;
          video/mp4 mp4; application/octet-stream bin; audio/aac aac; audio/mpeg mp3; }}
  server {{
    listen {address}:80;
    root {root};
    add_header Cache-Control no-cache;
  }}
}}
""")
    servers.start(name, ["nginx", "-c", config], False)


def start_vlc_hls(servers, clip):
    folder = servers.folder("hls/hls-vlc")
    home = servers.folder("hls-vlc-home")
    segments = "seg-######.ts"
    access = (f"livehttp{{seglen=2,delsegs=true,numsegs=6,index={folder}/live.m3u8,"
              f"index-url=http://{ADDRESSES['hls']}/hls-vlc/{segments},ratecontrol=true}}")
    # --sout-keep: without it VLC starts its output again at each loop of the clip, and the
    # playlist again at sequence 1 with a segment or two.
    servers.start("hls-vlc", ["env", f"HOME={home}", "cvlc", "-q", "--loop", "--sout-keep",
                              clip, "--sout",
                              f"#std{{access={access},mux=ts{{use-key-frames}},"
                              f"dst={folder}/{segments}}}"], True)


def start_gstreamer_hls(folder, servers, clip):
    os.makedirs(folder)
    source = (f"ffmpeg -hide_banner -loglevel error -re -stream_loop -1 -i '{clip}' -c copy "
              "-f mpegts -")
    sink = (f"gst-launch-1.0 -q fdsrc fd=0 ! tsdemux name=d d. ! h264parse ! queue ! hls.video "
            f"d. ! aacparse ! queue ! hls.audio hlssink2 name=hls location='{folder}/seg%05d.ts' "
            f"playlist-location='{folder}/live.m3u8' target-duration=2 max-files=6 "
            f"playlist-length=6")
    servers.start("hls-gst", ["sh", "-c", f"{source} | {sink}"], False)


def write_jump(folder, clip, segment_type="mpegts"):
    """4 s of the clip timed from 100 s on (fragmented MP4 from 0 s: ffmpeg's mp4 muxer
    starts its times there), a discontinuity, and the clip from 0 s, on demand; fragmented
    MP4 with an init section of each part's own."""
    os.makedirs(folder)
    extension = "ts" if segment_type == "mpegts" else "m4s"
    parts = []
    for name, offset, seconds in (("a", "100", "4"), ("b", "0", "10")):
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", clip,
                        "-t", seconds, "-c", "copy", "-output_ts_offset", offset, "-f", "hls",
                        "-hls_time", "2", "-hls_playlist_type", "vod",
                        "-hls_segment_type", segment_type,
                        "-hls_fmp4_init_filename", f"{name}-init.mp4",
                        "-hls_segment_filename", f"{folder}/{name}%03d.{extension}",
                        f"{folder}/{name}.m3u8"], check=True)
        with open(f"{folder}/{name}.m3u8") as part:
            parts.append([line for line in part.read().splitlines()
                          if line.startswith(("#EXTINF", "#EXT-X-MAP"))
                          or line.endswith(f".{extension}")])
    with open(f"{folder}/live.m3u8", "w") as out:
        out.write("\n".join(["#EXTM3U", "#EXT-X-TARGETDURATION:2", *parts[0],
                             "#EXT-X-DISCONTINUITY", *parts[1], "#EXT-X-ENDLIST"]) + "\n")


def wait_windows(servers, names, segments=4, served="hls"):
    """Each live playlist names that many segments, as a listener finds a stream that runs:
    one that has just started has too few to start three from its end."""
    end = time.monotonic() + READY_DEADLINE
    folder = os.path.join(servers.scratch, served)
    while True:
        servers.check_alive()
        short = []
        for name in names:
            with open(os.path.join(folder, name, "live.m3u8")) as playlist:
                if playlist.read().count("#EXTINF") < segments:
                    short.append(name)
        if not short:
            return
        if time.monotonic() > end:
            sys.exit(f"realservers: too few segments in {', '.join(short)}")
        time.sleep(0.2)


def ready_hls(servers, media):
    start_hls(servers, make_hls_media(os.path.dirname(media), media))
    wait_ready_socket(servers, ADDRESSES["hls"])
    names = [*HLS_STREAMS, "hls-jump", "hls-jump-fmp4", *HLS_RADIO, "hls-vlc", "hls-gst"]
    wait_ready_urls(servers, [hls_url(name) for name in names])
    live = [name for name, (is_live, _) in HLS_STREAMS.items() if is_live]
    wait_windows(servers, live + list(HLS_RADIO) + ["hls-vlc", "hls-gst"])
    flag = os.path.join(servers.scratch, HLS_RESTART_FLAG)
    return [f"address\t{name}\t{hls_url(name)}" for name in names] + \
        [f"file\thls-restart\t{flag}"]


def restart_hls_when_asked(servers):
    flag = os.path.join(servers.scratch, HLS_RESTART_FLAG)
    if os.path.exists(flag):
        log("hls-restart started again")
        servers.start_again("hls-restart")
        os.remove(flag)



# --- A large picture ------------------------------------------------------------------
#
# hd         a 1920x1080 clip of its own (H.264, 25 fps, a key frame every 2 s, AAC-LC),
#            looped live by ffmpeg's HLS muxer as hls-ts is, served by nginx on its own
#            address: "address<TAB>hls-1080<TAB>URL". Started only when --only names it.

HD_MEDIA = "realtv-1080-h264.mp4"


def make_hd_media(cache):
    """The clip, made once."""
    path = os.path.join(cache, HD_MEDIA)
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                        "-t", "10", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "6M",
                        "-pix_fmt", "yuv420p", "-g", "50", "-keyint_min", "50",
                        "-sc_threshold", "0", "-c:a", "aac", "-b:a", "96k", "-ac", "2",
                        path + ".part.mp4"], check=True)
        os.replace(path + ".part.mp4", path)
    return path


def ready_hd(servers, cache):
    clip = make_hd_media(cache)
    root = servers.folder("hd")
    folder = os.path.join(root, "hls-1080")
    os.makedirs(folder)
    servers.start("hls-1080", ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re",
                               "-stream_loop", "-1", "-i", clip, "-c", "copy", "-f", "hls",
                               *HLS_LIVE, "-hls_segment_filename", f"{folder}/seg%05d.ts",
                               f"{folder}/live.m3u8"], False)
    start_hls_nginx(servers, "hd-nginx", ADDRESSES["hd"], root)
    url = f"http://{ADDRESSES['hd']}/hls-1080/live.m3u8"
    wait_ready_socket(servers, ADDRESSES["hd"])
    wait_ready_urls(servers, [url])
    wait_windows(servers, ["hls-1080"], served="hd")
    return [f"address\thls-1080\t{url}"]


# --- Channels moved elsewhere ----------------------------------------------------------
#
# redirect   nginx on its own address answering a channel's path, on its port, with a 302
#            to another address of the ready file (--redirect BUTTON=NAME: a channel's, or
#            an "address" line's such as an HLS playlist), as a site whose stream moved; the
#            ready file gets "address<TAB>redirect-BUTTON<TAB>URL" for each


def redirect_url(entry):
    port = f":{entry['port']}" if entry["port"] else ""
    return f"http://{ADDRESSES['redirect']}{port}{entry['path']}"


def ready_redirects(servers, settings, named):
    """Starts nginx with each BUTTON=NAME setting's 302 and waits for them: the lines they
    add to the ready file."""
    by_port = {}
    for setting in settings:
        button, _, name = setting.partition("=")
        if button not in servers.table or name not in named:
            sys.exit(f"realservers: cannot redirect {setting}: no such channel or address")
        entry = servers.table[button]
        path = unquote(entry["path"].partition("?")[0])
        by_port.setdefault(entry["port"] or 80, []).append(
            f"    location = \"{path}\" {{ return 302 {named[name]}; }}")
    blocks = [f"""  server {{
    listen {ADDRESSES['redirect']}:{port};
{chr(10).join(locations)}
    location / {{ return 404; }}
  }}""" for port, locations in by_port.items()]
    config = os.path.join(servers.scratch, "redirect.conf")
    with open(config, "w") as out:
        out.write(f"{nginx_head(servers, 'redirect')}\n{chr(10).join(blocks)}\n}}\n")
    servers.start("redirect", ["nginx", "-c", config], False)
    for port in by_port:
        wait_ready_socket(servers, ADDRESSES["redirect"], port)
    buttons = [setting.partition("=")[0] for setting in settings]
    return [f"address\tredirect-{b}\t{redirect_url(servers.table[b])}" for b in buttons]


if __name__ == "__main__":
    main()
