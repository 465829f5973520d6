#!/usr/bin/python3
"""Proves every route kind of streamserver.py with a real client, and that libVLC plays.

Run by hand, as root (about a minute): /usr/bin/python3 tests/servers/selfcheck.py
Clients: ffprobe/ffmpeg for the media, raw sockets and curl for the rest, and cvlc
(libVLC 3) run as nobody, since it refuses root. The mms:// address without a port is
played inside a private network namespace (netns-run.sh), where port 80 is free.
Prints PASS or FAIL per check and the measured times; exits 1 if anything failed.
"""

import argparse
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import streamserver  # noqa: E402  (for the media's own packet times)

SERVER = os.path.join(HERE, "streamserver.py")
NETNS_RUN = os.path.join(HERE, "netns-run.sh")
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
             "env", "HOME=/tmp"]
ASF_HEADER_GUID = bytes.fromhex("3026b2758e66cf11a6d900aa0062ce6c")
MMS_TCP_HELLO = bytes.fromhex("01000000cefa0bb0") + bytes(40)  # start of an MMS command

ROUTES = [
    "/media/file.asf=file:a", "/label.asf=file:b@Channel Two", "/live=live:a",
    "/wide.asf=aspect:2/1:a",
    "/radio=radio:a",
    "/mmsh=mmsh:a", "/list.asx=asx:http://{host}:{port}/media/file.asf|"
    "mmsh://{host}:{port}/mmsh?a=1&b=2", "/PlayList.aspx?id=7=aspx:http://{host}:{port}/live",
    "/empty.asx=emptyasx", "/missing=status:404", "/broken=status:500", "/silent=silent",
    "/close=close", "/garbage=garbage", "/truncated=truncated:a", "/bigheader=bigheader",
    "/slow=slow:a", "/loop1=redirect:/loop2", "/loop2=redirect:/loop1",
    "/moved=redirect:/media/file.asf", "/drop=drop:a:3:after=2", "/stall=stall:a:2",
    "/bigasx=bigasx:100000:http://{host}:{port}/live", "/a%20b/?X=1=status:204",
    "/entries.asx=asx:http://{host}:{port}/media/file.asf|http://{host}:{port}/label.asf",
    "/entries.aspx=aspx:http://{host}:{port}/media/file.asf|http://{host}:{port}/label.asf",
    "/tagged=id3:300000", "/oggstreams=oggstreams:3", "/asfstreams=asfstreams:a:5",
    "/jump-ahead=jump:a:ahead", "/jump-back=jump:a:back", "/jump-wrap=jump:a:wrap",
    "/jump-mmsh=jump:a:ahead:mmsh", "/loop=loop:a",
    "/chunked.asx=chunked+asx:http://{host}:{port}/live", "/chunkext=chunkext+live:a",
    "/gzip.asx=gzip+asx:http://{host}:{port}/live",
    "/deflate.aspx=deflate+aspx:http://{host}:{port}/live",
    "/kept.asx=keepalive+asx:http://{host}:{port}/live", "/continue=continue+status:204",
    "/packets=keepalive+packets:a:5", "/burst=soundburst:mp3:2",
    "/pad.asx=gzip+padasx:64:http://{host}:{port}/live", "/rel=redirect:307:sub/x",
]

CHECKS = []
TIMES = []


def check(function):
    CHECKS.append(function)
    return function


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


# --- The server under test -------------------------------------------------------------


class Server:
    def __init__(self, cache, routes, listen=(0, 0), extra=()):
        self.folder = tempfile.mkdtemp(prefix="streamserver-check-")
        self.log_path = os.path.join(self.folder, "requests.log")
        self.ready_path = os.path.join(self.folder, "ready")
        command = [SERVER, "--cache", cache, "--log", self.log_path,
                   "--ready-file", self.ready_path, *extra]
        command += [arg for port in listen for arg in ("--listen", str(port))]
        command += [arg for route in routes for arg in ("--route", route)]
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready = self.process.stdout.readline().decode()
        self.ready_after = time.monotonic() - self.started
        expect(ready.startswith("READY "), f"no READY line: {ready!r} "
               f"{self.process.stderr.read().decode() if not ready else ''}")
        self.ports = [int(port) for port in ready.split()[1:]]
        self.port = self.ports[0]

    def requests(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("latin-1").splitlines()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=5)


# --- Clients ---------------------------------------------------------------------------


def open_request(port, path, headers=(), method="GET"):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    lines = [f"{method} {path} HTTP/1.0", f"Host: 127.0.0.1:{port}", *headers, "", ""]
    sock.sendall("\r\n".join(lines).encode("latin-1"))
    return sock


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        expect(chunk, f"connection closed inside the response head: {data[:200]!r}")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), []).append(value.strip())
    return int(lines[0].split()[1]), headers, rest


def read_all(sock, rest=b""):
    while chunk := sock.recv(65536):
        rest += chunk
    return rest


def fetch(port, path, headers=(), method="GET"):
    with open_request(port, path, headers, method) as sock:
        status, response_headers, rest = read_head(sock)
        return status, response_headers, read_all(sock, rest)


def read_for(sock, seconds, rest=b"", limit=16 << 20):
    """Bytes read within seconds (up to limit), with the time each arrived, and whether
    EOF came."""
    start, arrivals = time.monotonic(), [(0.0, rest)] if rest else []
    received = len(rest)
    while (left := start + seconds - time.monotonic()) > 0 and received < limit:
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            return arrivals, True
        arrivals.append((time.monotonic() - start, chunk))
        received += len(chunk)
    return arrivals, False


def run(command, timeout=60):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout)


def ffprobe_streams(url):
    out = run(["ffprobe", "-v", "error", "-show_entries",
               "stream=codec_name,width,height,r_frame_rate", "-of", "csv=p=0", url]).stdout
    return sorted(line for line in out.splitlines() if line)


def gray_frame(url, seconds=1):
    return subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", url, "-frames:v",
                           "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                          capture_output=True, check=True, timeout=30).stdout


def mean_difference(a, b, first_row, last_row):
    rows = slice(first_row * 320, last_row * 320)
    return sum(abs(x - y) for x, y in zip(a[rows], b[rows])) / (len(a[rows]) or 1)


def media(cache, label="Ambrio test"):
    with open(streamserver.media_path(cache, label), "rb") as media_file:
        return streamserver.AsfMedia(media_file.read())


# --- Checks ----------------------------------------------------------------------------


@check
def aspect_is_the_pixels_shape(server, cache):
    for path, shape in [("/wide.asf", "320,240,2:1"), ("/media/file.asf", "320,240,1:1")]:
        out = run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                   "stream=width,height,sample_aspect_ratio", "-of", "csv=p=0",
                   f"http://127.0.0.1:{server.port}{path}"]).stdout.strip()
        expect(out == shape, f"{path}: {out}")


@check
def ready_line_and_file(server, cache):
    with open(server.ready_path) as ready:
        expect(ready.read() == "".join(f"{port}\n" for port in server.ports),
               "ready file does not list the READY ports")
    expect(len(server.ports) == 2 and 0 not in server.ports, f"ports {server.ports}")
    TIMES.append(("server ready (media cached)", server.ready_after))


@check
def media_generation_is_quick(server, cache):
    with tempfile.TemporaryDirectory() as fresh:
        cold = Server(fresh, ["/x=file:x@Fresh one", "/y=live:y@Fresh two",
                              "/z=mmsh:z@Fresh three"], listen=[0])
        cold.stop()
        expect(cold.ready_after < 3, f"three new media took {cold.ready_after:.1f} s")
        TIMES.append(("server ready, three media generated", cold.ready_after))


@check
def file_is_the_media_with_ranges(server, cache):
    url = f"http://127.0.0.1:{server.port}/media/file.asf"
    streams = ffprobe_streams(url)
    expect(streams == ["wmav2,0/0", "wmv2,320,240,25/1"], f"streams {streams}")
    duration = float(run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                          "-of", "csv=p=0", url]).stdout)
    expect(9.9 < duration < 10.2, f"duration {duration}")
    status, headers, whole = fetch(server.port, "/media/file.asf")
    expect(status == 200 and headers["content-type"] == ["video/x-ms-asf"]
           and headers["content-length"] == [str(len(whole))], f"{status} {headers}")
    expect(whole == media(cache).file, "body is not the cached media file")
    for range_header, code, expected in [("bytes=100-199", 206, whole[100:200]),
                                         ("bytes=-10", 206, whole[-10:]),
                                         (f"bytes={len(whole) - 5}-", 206, whole[-5:]),
                                         (f"bytes={len(whole)}-", 416, b"")]:
        status, headers, body = fetch(server.port, "/media/file.asf", [f"Range: {range_header}"])
        expect((status, body) == (code, expected), f"Range {range_header}: {status}, "
               f"{len(body)} bytes")
    status, headers, body = fetch(server.port, "/media/file.asf", method="HEAD")
    expect(status == 200 and body == b"" and headers["content-length"] == [str(len(whole))],
           "HEAD")


@check
def label_is_drawn_per_route(server, cache):
    plain = gray_frame(f"http://127.0.0.1:{server.port}/media/file.asf")
    labelled = gray_frame(f"http://127.0.0.1:{server.port}/label.asf")
    above, label = mean_difference(plain, labelled, 0, 150), mean_difference(plain, labelled,
                                                                              195, 230)
    expect(above < 2 and label > 10, f"picture difference above {above:.1f}, label {label:.1f}")


@check
def live_is_paced_and_loops(server, cache):
    asf = media(cache)
    with open_request(server.port, "/live") as sock:
        status, headers, rest = read_head(sock)
        expect(status == 200 and "content-length" not in headers, f"{status} {headers}")
        arrivals, eof = read_for(sock, 3, rest)
    data = b"".join(chunk for _, chunk in arrivals)
    expect(data.startswith(asf.live_header), "the stream does not start with the live header")
    sent = (len(data) - len(asf.live_header)) // len(asf.packets[0])
    due = sum(1 for t in asf.send_times if t - asf.send_times[0] <= 3000)
    expect(not eof and due - 3 <= sent <= due, f"{sent} packets in 3 s, {due} due")
    early = sum(len(chunk) for t, chunk in arrivals if t < 1) - len(asf.live_header)
    expect(early // len(asf.packets[0]) <= sum(1 for t in asf.send_times if t < 1100),
           "the first second came as a burst")
    # ffprobe over the loop: every stream's timestamps keep going up, without a gap.
    started = time.monotonic()
    out = run(["ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts_time",
               "-of", "csv=p=0", "-read_intervals", "%+11.5",
               f"http://127.0.0.1:{server.port}/live"]).stdout
    TIMES.append(("ffprobe reading 11.5 s of live", time.monotonic() - started))
    last = {}
    for line in out.splitlines():
        stream, pts = line.split(",")[:2]
        pts = float(pts)
        expect(pts > last.get(stream, -1) and pts - last.get(stream, pts) < 0.2,
               f"stream {stream} goes from {last.get(stream)} to {pts}")
        last[stream] = pts
    expect(min(last.values()) > 11, f"stopped at {last}")


@check
def radio_is_the_tone_alone(server, cache):
    streams = ffprobe_streams(f"http://127.0.0.1:{server.port}/radio")
    expect(streams == ["wmav2,0/0"], f"{streams}")


@check
def id3_puts_its_tag_before_the_frames(server, cache):
    with open_request(server.port, "/tagged") as sock:
        status, headers, rest = read_head(sock)
        arrivals, _ = read_for(sock, 1, rest)
    body = b"".join(chunk for _, chunk in arrivals)
    expect(status == 200 and headers["content-type"] == ["audio/mpeg"], f"{status} {headers}")
    expect(body[:10] == b"ID3\x04\x00\x00\x00\x12\x27\x60" and not any(body[10:300010]),
           f"tag head {body[:10]!r}")
    expect(body[300010:300012] == b"\xff\xfb", f"after the tag: {body[300010:300014]!r}")


@check
def oggstreams_begins_more_streams(server, cache):
    with open_request(server.port, "/oggstreams") as sock:
        status, headers, rest = read_head(sock)
        arrivals, _ = read_for(sock, 2, rest)  # the first page after them is 4 KB
    expect(status == 200 and headers["content-type"] == ["application/ogg"], f"{status}")
    body, pages = b"".join(chunk for _, chunk in arrivals), []
    while len(pages) < 5:
        size = streamserver.ogg_page_size(body)
        page, body = body[:size], body[size:]
        expect(streamserver.ogg_checksum(page) == int.from_bytes(page[22:26], "little"),
               f"page {len(pages)}: wrong checksum")
        pages.append(page)
    first_pages = [page[14:18] for page in pages if page[5] & 0x02]
    expect(len(first_pages) == 4 and len(set(first_pages)) == 4 and not pages[4][5] & 0x02,
           f"flags {[page[5] for page in pages]}, serials {first_pages}")


@check
def asfstreams_declares_more_streams(server, cache):
    streams = ffprobe_streams(f"http://127.0.0.1:{server.port}/asfstreams")
    expect(streams == ["wmav2,0/0"] * 6 + ["wmv2,320,240,25/1"], f"streams {streams}")


def mms_chunks(data):
    """(type, sequence, payload) of each complete chunk, and the bytes left over."""
    chunks, pos = [], 0
    while len(data) - pos >= 12:
        size = int.from_bytes(data[pos + 2:pos + 4], "little")
        if len(data) - pos < 4 + size:
            break
        sequence = int.from_bytes(data[pos + 4:pos + 8], "little")
        chunks.append((data[pos:pos + 2], sequence, data[pos + 12:pos + 4 + size]))
        pos += 4 + size
    return chunks, data[pos:]


@check
def mmsh_answers_describe_and_play(server, cache):
    asf = media(cache)
    agent = "User-Agent: NSPlayer/7.10.0.3059"
    status, headers, body = fetch(server.port, "/mmsh", [
        agent, "Pragma: no-cache,rate=1.000000,stream-time=0,stream-offset=0:0,"
        "request-context=1,max-duration=0"])
    expect(status == 200 and headers["content-type"] == ["application/vnd.ms.wms-hdr.asfv1"]
           and any('features="broadcast"' in p for p in headers["pragma"]), f"{headers}")
    chunks, left = mms_chunks(body)
    expect([c[:2] for c in chunks] == [(b"$H", 0)] and not left, "describe: not one $H chunk")
    expect(chunks[0][2] == asf.live_header and asf.live_header.startswith(ASF_HEADER_GUID),
           "the $H chunk is not the ASF header")
    with open_request(server.port, "/mmsh", [
            agent, "Pragma: no-cache,rate=1.000000,request-context=2", "Pragma: xPlayStrm=1",
            "Pragma: stream-switch-count=2", "Pragma: stream-switch-entry=ffff:1:0 ffff:2:0 "]
    ) as sock:
        status, headers, rest = read_head(sock)
        expect(headers["content-type"] == ["application/x-mms-framed"], f"{headers}")
        burst, _ = read_for(sock, 0.5, rest)
        more, _ = read_for(sock, 2)
    chunks, _ = mms_chunks(b"".join(chunk for _, chunk in burst))
    expect(chunks[0][:2] == (b"$H", 0), "play does not start with the header")
    data = chunks[1:]
    expect([c[:2] for c in data] == [(b"$D", i) for i in range(len(data))],
           "data chunks are not $D with sequence 0, 1, 2...")
    expect(all(payload == asf.packets[i] for i, (_, _, payload) in enumerate(data)),
           "data chunks are not the media's packets")
    in_first_second = sum(1 for t in asf.send_times if t < 1000)
    expect(len(data) >= in_first_second, f"burst of {len(data)}, first second has "
           f"{in_first_second}")
    total, _ = mms_chunks(b"".join(chunk for _, chunk in burst + more))
    due = sum(1 for t in asf.send_times if t < 3600)
    expect(len(total) - 1 <= due, f"{len(total) - 1} packets by 2.5 s, due {due}")
    status, headers, body = fetch(server.port, "/mmsh", ["User-Agent: Mozilla/5.0"])
    expect(body == f"[Reference]\r\nRef1=http://127.0.0.1:{server.port}/mmsh\r\n".encode(),
           f"plain GET: {body!r}")
    started = time.monotonic()
    result = run(["ffmpeg", "-v", "error", "-nostdin", "-t", "4", "-i",
                  f"mmsh://127.0.0.1:{server.port}/mmsh", "-f", "null", "-"])
    TIMES.append(("ffmpeg decoding 4 s from mmsh://", time.monotonic() - started))
    expect(result.returncode == 0 and not result.stderr, f"ffmpeg: {result.stderr}")


def moved_by(asf, index, packet):
    """How far the times of the media's packet index moved in packet; None if they moved
    apart or anything else changed."""
    original, restored, moves = asf.packets[index], bytearray(packet), set()
    for at in asf.offsets[index]:
        moved = struct.unpack_from("<I", packet, at)[0] - struct.unpack_from("<I", original, at)[0]
        moves.add(moved % (1 << 32))
        restored[at:at + 4] = original[at:at + 4]
    return moves.pop() if len(moves) == 1 and restored == original else None


def jump_packets(server, asf, path, seconds=2.5):
    """The media packets of seconds of path, plain or (a path ending in mmsh) MMS framed."""
    framed = path.endswith("mmsh")
    headers = ["User-Agent: NSPlayer/7.10.0.3059", "Pragma: xPlayStrm=1"] if framed else []
    with open_request(server.port, path, headers) as sock:
        _, _, rest = read_head(sock)
        arrivals, _ = read_for(sock, seconds, rest)
    data = b"".join(chunk for _, chunk in arrivals)
    if framed:
        return [payload for kind, _, payload in mms_chunks(data)[0] if kind == b"$D"]
    body, size = data[len(asf.live_header):], len(asf.packets[0])
    return [body[at:at + size] for at in range(0, len(body) - size + 1, size)]


@check
def jump_moves_the_times_at_one_and_a_half_seconds(server, cache):
    asf, hour = media(cache), 3600 * 1000
    jump_at = sum(1 for t in asf.send_times if t - asf.send_times[0] < 1500)
    for path, before, after in [("/jump-ahead", 0, 3 * hour), ("/jump-back", hour, 0),
                                ("/jump-mmsh", 0, 3 * hour)]:
        packets = jump_packets(server, asf, path)
        moves = [moved_by(asf, index, packet) for index, packet in enumerate(packets)]
        due = [before] * jump_at + [after] * (len(packets) - jump_at)
        expect(len(packets) > jump_at + 10 and moves == due,
               f"{path}: {len(packets)} packets moved by {sorted(set(moves), key=str)}")
    # Moved as a whole, so that the presentation times pass 2^32 ms at 1.5 s.
    packets = jump_packets(server, asf, "/jump-wrap")
    moves = {moved_by(asf, index, packet) for index, packet in enumerate(packets)}
    wrapped = next(index for index, packet in enumerate(packets) if any(
        struct.unpack_from("<I", packet, at)[0] < 1 << 31 for at in asf.offsets[index][1:]))
    wrapped_at = asf.send_times[wrapped] - asf.send_times[0]
    expect(len(moves) == 1 and None not in moves and 1400 <= wrapped_at <= 1500,
           f"wrap: moved by {moves}, the first wrapped at {wrapped_at} ms")


@check
def loop_starts_the_times_again_each_round(server, cache):
    asf = media(cache)
    packets = jump_packets(server, asf, "/loop", seconds=11.5)
    count = len(asf.packets)
    moves = {moved_by(asf, index % count, packet) for index, packet in enumerate(packets)}
    expect(len(packets) > count + 10 and moves == {0},
           f"/loop: {len(packets)} packets of {count} a round, moved by {moves}")


def asx_refs(body):
    root = ElementTree.fromstring(body)
    return [ref.get("href") for ref in root.iter("ref")]


@check
def playlists(server, cache):
    base = f"http://127.0.0.1:{server.port}"
    status, headers, body = fetch(server.port, "/list.asx")
    expect(headers["content-type"] == ["video/x-ms-asf"], f"{headers}")
    expect(asx_refs(body) == [f"{base}/media/file.asf",
                              f"mmsh://127.0.0.1:{server.port}/mmsh?a=1&b=2"], f"{body!r}")
    status, headers, body = fetch(server.port, "/PlayList.aspx?id=7")
    expect(headers["content-type"] == ["text/html; charset=utf-8"], f"{headers}")
    expect(body.startswith(b'\xef\xbb\xbf\r\n<ASX VERSION="3.0">'), f"{body[:40]!r}")
    expect(re.search(rb"<TITLE>[^<]* & [^<]*</TITLE>", body), "no bare & in TITLE")
    expect(f'<ENTRY><REF HREF="{base}/live"/></ENTRY>'.encode() in body, f"{body!r}")
    status, headers, body = fetch(server.port, "/empty.asx")
    expect(status == 200 and asx_refs(body) == [], f"{body!r}")
    status, headers, body = fetch(server.port, "/bigasx")
    expect(asx_refs(body) == [f"{base}/live"] * 100000, "bigasx entries")


@check
def status_and_exact_paths(server, cache):
    before = len(server.requests())
    cases = [("/missing", 404), ("/broken", 500), ("/a%20b/?X=1", 204), ("/a%20b?X=1", 404),
             ("/a%20b/", 404), ("/A%20b/?X=1", 404), ("/nothing", 404)]
    for path, code in cases:
        status, headers, body = fetch(server.port, path)
        expect((status, body) == (code, b""), f"{path}: {status} {body!r}")
    logged = server.requests()[before:]
    expect(logged == [f"REQUEST {server.port} GET {path}" for path, _ in cases],
           f"log {logged}")
    status, _, _ = fetch(server.port, "/a b/?X=1")  # not a request line: refused, not logged
    expect(status == 400 and len(server.requests()) == before + len(cases), "bad request line")
    status, _, _ = fetch(server.ports[1], "/missing")
    expect(server.requests()[-1] == f"REQUEST {server.ports[1]} GET /missing" and status == 404,
           "second port")


@check
def silent_and_close(server, cache):
    with open_request(server.port, "/silent") as sock:
        arrivals, eof = read_for(sock, 2)
        expect(not arrivals and not eof, "silent answered or closed")
    with open_request(server.port, "/close") as sock:
        started = time.monotonic()
        expect(read_all(sock) == b"" and time.monotonic() - started < 1, "close sent bytes")


@check
def garbage_truncated_bigheader(server, cache):
    first, second = fetch(server.port, "/garbage"), fetch(server.port, "/garbage")
    expect(first[0] == 200 and len(first[2]) == 65536 and first[2] == second[2]
           and first[1]["content-type"] == ["video/x-ms-asf"], "garbage")
    header = media(cache).header
    status, headers, body = fetch(server.port, "/truncated")
    expect(status == 200 and 0 < len(body) < len(header) and header.startswith(body),
           f"truncated: {len(body)} of {len(header)} header bytes")
    with open_request(server.port, "/bigheader") as sock:
        arrivals, eof = read_for(sock, 3)
    head = b"".join(chunk for _, chunk in arrivals)
    ended = b"\r\n\r\n" in head
    expect(len(head) >= 1 << 20 and not ended and not eof,
           f"bigheader: {len(head)} bytes, head ended {ended}, eof {eof}")
    curl = run(["curl", "-s", "-m", "10", "-o", "/dev/null",
                f"http://127.0.0.1:{server.port}/bigheader"])
    expect(curl.returncode != 0, "curl accepted the big header")


@check
def slow_and_redirects(server, cache):
    with open_request(server.port, "/slow") as sock:
        status, headers, rest = read_head(sock)
        arrivals, _ = read_for(sock, seconds, rest)
    data = b"".join(chunk for _, chunk in arrivals)
    expect(headers["content-length"] == [str(len(media(cache).file))] and
           data == media(cache).file[:len(data)] and 2 <= len(data) <= 4,
           f"slow: {len(data)} bytes in 2.5 s")
    status, headers, _ = fetch(server.port, "/loop1")
    expect(status == 302 and headers["location"] == [
        f"http://127.0.0.1:{server.port}/loop2"], f"{status} {headers}")
    curl = run(["curl", "-s", "-L", "--max-redirs", "20", "-o", "/dev/null", "-w",
                "%{num_redirects}", f"http://127.0.0.1:{server.port}/loop1"])
    expect(curl.returncode == 47 and curl.stdout == "20", f"loop: {curl}")
    curl = run(["curl", "-s", "-L", "-o", "/dev/null", "-w", "%{http_code} %{size_download}",
                f"http://127.0.0.1:{server.port}/moved"])
    expect(curl.stdout == f"200 {len(media(cache).file)}", f"moved: {curl.stdout}")


@check
def manners_shape_any_answer(server, cache):
    base = f"http://127.0.0.1:{server.port}"
    playlist = streamserver.asx_document([f"{base}/live"])
    raw = subprocess.run(["curl", "-s", "--raw", f"{base}/chunked.asx"], capture_output=True,
                         timeout=10).stdout
    expect(raw.startswith(b"40\r\n<asx") and raw.endswith(b"\r\n0\r\n\r\n"), f"{raw!r}")
    with open_request(server.port, "/chunkext") as sock:
        _, headers, rest = read_head(sock)
        arrivals, _ = read_for(sock, 0.5, rest)
    chunked = b"".join(chunk for _, chunk in arrivals)
    expect(headers["transfer-encoding"] == ["chunked"] and
           chunked.startswith(b'40;ambrio=1;note="a b"\r\n' + ASF_HEADER_GUID),
           f"{chunked[:40]!r}")
    for path, document in (("/chunked.asx", playlist), ("/gzip.asx", playlist),
                           ("/deflate.aspx", streamserver.aspx_document([f"{base}/live"]))):
        body = subprocess.run(["curl", "-s", "--compressed", base + path], capture_output=True,
                              timeout=10).stdout
        expect(body == document, f"{path}: {body!r}")
    curl = run(["curl", "-sv", f"{base}/kept.asx", f"{base}/kept.asx"])
    expect(curl.stdout == playlist.decode() * 2 and
           "Re-using existing connection" in curl.stderr, f"kept: {curl.stderr[-300:]}")
    with open_request(server.port, "/continue") as sock:
        answer = read_all(sock)
    expect(answer.startswith(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 "), f"{answer!r}")


@check
def sized_answers(server, cache):
    with open_request(server.port, "/packets") as sock:  # kept open after it
        _, headers, body = read_head(sock)
        expected = media(cache).live_header + b"".join(media(cache).packets[:5])
        while len(body) < len(expected) and (chunk := sock.recv(65536)):
            body += chunk
        arrivals, eof = read_for(sock, 0.5)
    expect(body == expected and headers["content-length"] == [str(len(body))] and
           not arrivals and not eof, f"packets: {len(body)} bytes, then {arrivals} {eof}")
    _, _, body = fetch(server.port, "/burst")
    expect(body == streamserver.sound_file(cache, "mp3") * 2, f"burst: {len(body)} bytes")
    _, headers, body = fetch(server.port, "/pad.asx")
    document = streamserver.asx_document([f"http://127.0.0.1:{server.port}/live"])
    expect(headers["content-encoding"] == ["gzip"] and len(body) < 128 * 1024 and
           zlib.decompress(body, wbits=31) == document + b" " * (64 << 20),
           f"pad: {len(body)} bytes compressed")
    status, headers, _ = fetch(server.port, "/rel")
    expect(status == 307 and headers["location"] == ["sub/x"], f"{status} {headers}")


@check
def drop_refuses_then_plays_again(server, cache):
    with open_request(server.port, "/drop") as sock:
        started = time.monotonic()
        read_head(sock)
        arrivals, eof = read_for(sock, 10)
        dropped_after = time.monotonic() - started
    expect(eof and 2.7 < dropped_after < 3.6, f"dropped after {dropped_after:.1f} s")
    for refused in range(2):
        with open_request(server.port, "/drop") as sock:
            expect(read_all(sock) == b"", f"request {refused + 1} after the drop was answered")
    with open_request(server.port, "/drop") as sock:
        status, _, _ = read_head(sock)
        expect(status == 200, "no stream after the refusals")


@check
def stall_keeps_the_connection(server, cache):
    with open_request(server.port, "/stall") as sock:
        read_head(sock)
        arrivals, eof = read_for(sock, 4.5)
    last = arrivals[-1][0]
    expect(not eof and 1.7 < last < 2.3, f"last byte at {last:.1f} s, eof {eof}")


@check
def mms_tcp_hello_gets_400_at_once(server, cache):
    with socket.create_connection(("127.0.0.1", server.port), timeout=5) as sock:
        started = time.monotonic()
        sock.sendall(MMS_TCP_HELLO)
        answer = read_all(sock)
        expect(answer.startswith(b"HTTP/1.0 400 ") and time.monotonic() - started < 0.5,
               f"{answer!r}")
    expect(not any("\x01" in line for line in server.requests()), "the hello was logged")


@check
def options_are_checked(server, cache):
    for extra, message in [(["--host", "192.0.2.1"], "not a loopback address"),
                           (["--route", "/x=unknown"], "names no known kind"),
                           (["--route", "/x=status:999"], "no HTTP status"),
                           (["--route", "/x=bigasx:many:http://h/"], "invalid literal"),
                           (["--route", "/x=stall:a"], "could not convert"),
                           (["--route", "/x=aspect:wide:a"], "is not WIDTH/HEIGHT"),
                           (["--route", "/x=file:a", "--route", "/x=live:a"], "two routes")]:
        result = run([SERVER, "--cache", cache, "--listen", "0", *extra], timeout=10)
        expect(result.returncode != 0 and message in result.stderr, f"{extra}: {result}")
    ipv6 = Server(cache, ["/x=status:404"], listen=[0], extra=["--host", "::1"])
    with socket.create_connection(("::1", ipv6.port), timeout=5) as sock:
        sock.sendall(b"GET /x HTTP/1.0\r\n\r\n")
        expect(read_all(sock).startswith(b"HTTP/1.0 404"), "no answer on ::1")
    ipv6.stop()


@check
def sigterm_ends_at_once(server, cache):
    victim = Server(cache, ["/silent=silent"], listen=[0])
    with open_request(victim.port, "/silent") as sock:
        time.sleep(0.2)  # let the server take the request
        started = time.monotonic()
        code = victim.stop()
        stopped = time.monotonic() - started
        errors = victim.process.stderr.read()
        expect(code == 0 and stopped < 1 and read_all(sock) == b"" and not errors,
               f"exit {code} after {stopped:.2f} s, stderr {errors!r}")
    try:
        socket.create_connection(("127.0.0.1", victim.port), timeout=2).close()
        raise AssertionError("the port still listens")
    except ConnectionRefusedError:
        pass


# --- libVLC ----------------------------------------------------------------------------


def play_with_vlc(url, pictures=1, deadline=25, options=()):
    """Runs cvlc on url until it shows `pictures` first pictures; returns its timed log."""
    command = [*AS_NOBODY, "cvlc", "--intf", "dummy", "--vout", "dummy", "--aout", "dummy",
               "--play-and-exit", "-vv", *options, url]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    started, log = time.monotonic(), []

    def collect():
        for line in process.stdout:
            log.append((time.monotonic() - started, line.decode(errors="replace").rstrip()))

    reader = threading.Thread(target=collect, daemon=True)
    reader.start()
    while time.monotonic() - started < deadline and process.poll() is None:
        if sum("Received first picture" in line for _, line in log) >= pictures:
            break
        time.sleep(0.05)
    process.kill()
    process.wait()
    reader.join(timeout=5)
    return log


def first(log, pattern, after=0.0):
    return next((t for t, line in log if t >= after and re.search(pattern, line)), None)


def vlc_times(log, what):
    """Times from libVLC creating the input to its first ES and its first picture."""
    opened = first(log, r"Creating an input for '(?!Media Library)")
    es = first(log, r"looking for (video|audio) decoder module")
    picture = first(log, r"Received first picture")
    expect(None not in (opened, es, picture),
           f"{what}: no picture; last lines:\n" + "\n".join(line for _, line in log[-15:]))
    TIMES.append((f"cvlc {what}: first ES", es - opened))
    TIMES.append((f"cvlc {what}: first picture", picture - opened))


def fallback_time(log, what):
    """Time libVLC spent on MMS over TCP and UDP before asking for MMS over HTTP."""
    opened = first(log, r"Creating an input for '(?!Media Library)")
    tcp_failed = first(log, r"access_mms .*(failed to receive command|connect)")
    mmsh = first(log, r"access_mms .*sending request")
    expect(None not in (tcp_failed, mmsh), f"{what}: no MMS-over-TCP try, then MMS over HTTP")
    TIMES.append((f"cvlc {what}: MMS over TCP and UDP given up", mmsh - opened))


@check
def vlc_plays_http_file(server, cache):
    log = play_with_vlc(f"http://127.0.0.1:{server.port}/media/file.asf")
    vlc_times(log, "http://.../file")


@check
def vlc_plays_live_http(server, cache):
    log = play_with_vlc(f"http://127.0.0.1:{server.port}/live")
    vlc_times(log, "http://.../live (paced, no burst)")


@check
def vlc_plays_mmsh(server, cache):
    before = len(server.requests())
    log = play_with_vlc(f"mmsh://127.0.0.1:{server.port}/mmsh")
    vlc_times(log, "mmsh://")
    expect(server.requests()[before:before + 2] == [f"REQUEST {server.port} GET /mmsh"] * 2,
           "mmsh: not a describe and a play request")


@check
def vlc_plays_mms_with_port(server, cache):
    log = play_with_vlc(f"mms://127.0.0.1:{server.port}/mmsh")
    vlc_times(log, "mms://127.0.0.1:PORT/ (TCP, UDP, then HTTP)")
    fallback_time(log, "mms://127.0.0.1:PORT/")


@check
def vlc_follows_reference_from_plain_http(server, cache):
    log = play_with_vlc(f"http://127.0.0.1:{server.port}/mmsh")
    vlc_times(log, "http:// on the mmsh route ([Reference])")


@check
def vlc_plays_asx_entries(server, cache):
    before = len(server.requests())
    log = play_with_vlc(f"http://127.0.0.1:{server.port}/entries.asx", pictures=2,
                        options=["--run-time=2"])
    vlc_times(log, "asx (first entry)")
    second = first(log, r"Received first picture", after=first(log, r"Received first picture")
                   + 0.01)
    expect(second is not None, "the second entry showed no picture")
    paths = [line.split()[3] for line in server.requests()[before:]]
    expect(paths[:3] == ["/entries.asx", "/media/file.asf", "/label.asf"], f"asked {paths}")


@check
def vlc_on_aspx(server, cache):
    """Only reported: whether libVLC's own playlist reader takes the web-page form."""
    before = len(server.requests())
    log = play_with_vlc(f"http://127.0.0.1:{server.port}/entries.aspx", deadline=8)
    paths = [line.split()[3] for line in server.requests()[before:]]
    pictures = sum("Received first picture" in line for _, line in log)
    TIMES.append((f"cvlc on the aspx page asked {paths}, pictures: {pictures}", 0.0))


@check
def vlc_plays_mms_without_port(server, cache):
    if os.geteuid() != 0:
        raise AssertionError("needs root for port 80 in the namespace")
    result = run([NETNS_RUN, sys.executable, __file__, "--cache", cache, "--inside-netns"],
                 timeout=90)
    print(result.stdout, end="")
    expect(result.returncode == 0, f"inside the namespace: {result.stderr}")


def play_mms_on_port_80(cache):
    """Inside netns-run.sh: mms:// without a port tries 1755 (refused), then HTTP on 80."""
    server = Server(cache, ["/mmsh=mmsh:a"], listen=[80])
    try:
        log = play_with_vlc("mms://127.0.0.1/mmsh")
        vlc_times(log, "mms://127.0.0.1/ (1755 refused, then HTTP on 80)")
        fallback_time(log, "mms://127.0.0.1/")
        expect(server.requests() == ["REQUEST 80 GET /mmsh"] * 2, f"{server.requests()}")
    finally:
        server.stop()
    for what, seconds in TIMES:
        print(f"  time: {what}: {seconds:.2f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cache", default=os.path.join(tempfile.gettempdir(),
                                                         "ambrio-streamserver-cache"))
    parser.add_argument("checks", nargs="*", help="run only these checks")
    parser.add_argument("--inside-netns", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    os.makedirs(options.cache, exist_ok=True)
    os.chmod(options.cache, 0o755)
    if options.inside_netns:
        play_mms_on_port_80(options.cache)
        return
    server = Server(options.cache, ROUTES)
    failures = 0
    try:
        for function in CHECKS:
            if options.checks and function.__name__ not in options.checks:
                continue
            try:
                function(server, options.cache)
                print(f"PASS {function.__name__}", flush=True)
            except Exception as error:  # report every check, whatever breaks
                failures += 1
                print(f"FAIL {function.__name__}: {error}", flush=True)
    finally:
        server.stop()
    for what, seconds in TIMES:
        print(f"  time: {what}: {seconds:.2f} s")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
