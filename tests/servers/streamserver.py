#!/usr/bin/python3
"""Stream servers on loopback for Ambrio's tests.

Serves generated ASF test media (whole, live, or as MMS over HTTP), radio's sound
formats, H.264 and AAC in MPEG-TS and MP4, playlists and misbehaving answers on the given
loopback ports, and logs every request it sees so a
test can check which paths the player asked for. Standard library only; see README.md.
"""

import argparse
import asyncio
import codecs
import hashlib
import html
import http
import ipaddress
import itertools
import os
import random
import re
import signal
import struct
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
MEDIA_SECONDS = 10
ASF_TYPE = "video/x-ms-asf"
MAX_REQUEST_HEAD = 64 * 1024
MMS_BURST_SECONDS = 1.0
HOUR_MS = 3600 * 1000
TIME_RANGE_MS = 1 << 32  # ASF times are 32-bit milliseconds
CHUNK_SIZE = 64  # of a chunked answer's chunks, so that a playlist spans several
CHUNK_EXTENSION = ';ambrio=1;note="a b"'
# The route manners (PATH=MANNER+...+KIND:ARG): how any kind's answer goes on the wire.
MANNERS = ("chunked", "chunkext", "continue", "keepalive", "gzip", "deflate")
ZLIB_WBITS = {"gzip": 31, "deflate": 15}  # HTTP's deflate is the zlib format

# ASF object identifiers, as they are stored (little-endian GUID layout).
FILE_PROPERTIES_GUID = bytes.fromhex("a1dcab8c47a9cf118ee400c00c205365")
STREAM_PROPERTIES_GUID = bytes.fromhex("9107dcb7b7a9cf118ee600c00c205365")
AUDIO_STREAM_GUID = bytes.fromhex("409e69f84d5bcf11a8fd00805f5c442b")
ASF_BROADCAST_FLAG = 0x01
DATA_OBJECT_HEAD = 50  # GUID, size, file id, packet count, reserved


# --- Test media ------------------------------------------------------------------------


def ffmpeg_command(label_file, output, sound_only=False, aspect=None, size=None):
    """The ffmpeg run that makes the test media, with the label read from label_file.

    sound_only leaves the picture out, as a radio channel sends it; aspect ("2/1") gives
    the picture's pixels that shape, width to height, where they are otherwise square;
    size ("640x480") is the picture's, 320x240 where not given.
    """
    picture = (
        f"testsrc2=size={size or '320x240'}:rate=25:duration={MEDIA_SECONDS},"
        f"drawtext=fontfile={FONT}:textfile={label_file}:expansion=none:fontsize=24"
        ":fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6:x=(w-tw)/2:y=h-th-20"
        + (f",setsar={aspect}" if aspect else "")
    )
    tone = f"sine=frequency=440:sample_rate=44100:duration={MEDIA_SECONDS}"
    video = [] if sound_only else ["-f", "lavfi", "-i", picture]
    video_codec = [] if sound_only else ["-c:v", "wmv2", "-b:v", "400k", "-g", "25"]
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            *video, "-f", "lavfi", "-i", tone, *video_codec,
            "-c:a", "wmav2", "-b:a", "64k", "-ac", "2", "-f", "asf", output]


def media_path(cache_dir, label, sound_only=False, aspect=None, size=None):
    """The cache file for label, named after everything that makes it."""
    recipe = "\0".join(ffmpeg_command("LABEL", "OUTPUT", sound_only, aspect, size) + [label])
    key = hashlib.sha256(recipe.encode()).hexdigest()[:16]
    return os.path.join(cache_dir, f"media-{key}.asf")


def generate_media(cache_dir, label, sound_only=False, aspect=None, size=None):
    """Returns the cached media file for label, generating it with ffmpeg when missing.

    Files are written under a private name and renamed, so servers sharing a cache folder
    never read half a file. ffmpeg runs in the cache folder so that the filter graph only
    names a plain relative file, whatever characters the folder's path holds.
    """
    path = media_path(cache_dir, label, sound_only, aspect, size)
    if os.path.exists(path):
        return path
    os.makedirs(cache_dir, exist_ok=True)
    stem = f"{os.path.basename(path)}.{os.getpid()}"
    label_file, partial = f"{stem}.txt", f"{stem}.part"
    with open(os.path.join(cache_dir, label_file), "w", encoding="utf-8") as out:
        out.write(label)
    try:
        subprocess.run(ffmpeg_command(label_file, partial, sound_only, aspect, size), cwd=cache_dir,
                       check=True, stdin=subprocess.DEVNULL)
        os.replace(os.path.join(cache_dir, partial), path)
    finally:
        for name in (label_file, partial):
            if os.path.exists(os.path.join(cache_dir, name)):
                os.remove(os.path.join(cache_dir, name))
    return path


SOUND_FORMATS = {  # a radio server's formats: ffmpeg's encoder and muxer, the content type
    "mp3": (["-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"], "audio/mpeg"),
    "ogg": (["-c:a", "libvorbis", "-b:a", "96k", "-f", "ogg"], "application/ogg"),
    "aac": (["-c:a", "aac", "-b:a", "96k", "-f", "adts"], "audio/aac"),
    "opus": (["-c:a", "libopus", "-b:a", "96k", "-f", "ogg"], "audio/ogg"),
    "oggflac": (["-c:a", "flac", "-f", "ogg"], "audio/ogg"),
    "flac": (["-c:a", "flac", "-f", "flac"], "audio/flac"),
}


def sound_file(cache_dir, fmt, seconds=MEDIA_SECONDS, title=None):
    """The tone alone in fmt, made once into the cache (as generate_media does); title
    goes into its tags."""
    encoding, _ = SOUND_FORMATS[fmt]
    tags = ["-metadata", f"title={title}"] if title is not None else []
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
               "-i", f"sine=frequency=440:sample_rate=44100:duration={seconds}",
               "-ac", "2", *tags, *encoding]
    key = hashlib.sha256("\0".join(command).encode()).hexdigest()[:16]
    path = os.path.join(cache_dir, f"sound-{key}.{fmt}")
    if not os.path.exists(path):
        os.makedirs(cache_dir, exist_ok=True)
        partial = f"{path}.{os.getpid()}.part"
        subprocess.run(command + [partial], check=True, stdin=subprocess.DEVNULL)
        os.replace(partial, path)
    with open(path, "rb") as sound:
        return sound.read()


def field_size(length_type):
    """Bytes of an ASF variable-size field from its 2-bit length type."""
    return (0, 1, 2, 4)[length_type & 3]


def read_field(data, pos, length_type):
    size = field_size(length_type)
    return int.from_bytes(data[pos:pos + size], "little"), pos + size


def timestamp_offsets(packet):
    """Offsets of the millisecond timestamps in one ASF data packet.

    The first is the packet's send time, the others the presentation times of its
    payloads; moving them all on by the same amount replays the packet later.
    """
    pos = 0
    if packet[0] & 0x80:  # error correction data comes first
        pos = 1 + (packet[0] & 0x0F)
    length_flags, property_flags = packet[pos], packet[pos + 1]
    pos += 2 + field_size(length_flags >> 5) + field_size(length_flags >> 1)
    padding, pos = read_field(packet, pos, length_flags >> 3)
    offsets = [pos]
    pos += 6  # send time, duration
    multiple = length_flags & 1
    count, payload_length_type = 1, 0
    if multiple:
        count, payload_length_type = packet[pos] & 0x3F, packet[pos] >> 6
        pos += 1
    for _ in range(count):
        pos += 1 + field_size(property_flags >> 4) + field_size(property_flags >> 2)
        replicated, pos = read_field(packet, pos, property_flags)
        if replicated >= 8:  # object size, then presentation time
            offsets.append(pos + 4)
        pos += replicated
        if multiple:
            size, pos = read_field(packet, pos, payload_length_type)
        else:
            size = len(packet) - pos - padding
        pos += size
    return offsets


class AsfMedia:
    """One generated ASF file, split into its header and data packets."""

    def __init__(self, data):
        self.file = data
        header_size = struct.unpack_from("<Q", data, 16)[0]
        props = data.index(FILE_PROPERTIES_GUID, 30, header_size)
        packet_size = struct.unpack_from("<I", data, props + 92)[0]
        self.period_ms = struct.unpack_from("<Q", data, props + 72)[0] // 10000
        count = struct.unpack_from("<Q", data, header_size + 40)[0]
        first = header_size + DATA_OBJECT_HEAD
        self.header = data[:first]
        self.live_header = self.broadcast_header(props, header_size)
        self.packets = [data[first + i * packet_size:first + (i + 1) * packet_size]
                        for i in range(count)]
        self.offsets = [timestamp_offsets(packet) for packet in self.packets]
        self.send_times = [struct.unpack_from("<I", packet, offsets[0])[0]
                           for packet, offsets in zip(self.packets, self.offsets)]
        self.first_presentation_time = next(
            struct.unpack_from("<I", packet, offsets[1])[0]
            for packet, offsets in zip(self.packets, self.offsets) if len(offsets) > 1)

    def broadcast_header(self, props, data_object):
        """The header as a live server sends it: broadcast, of unknown size and length."""
        header = bytearray(self.header)
        struct.pack_into("<QQQQQ", header, props + 40, 0, 0, 0, 0, 0)  # size, date, count...
        struct.pack_into("<I", header, props + 88, ASF_BROADCAST_FLAG)
        struct.pack_into("<Q", header, data_object + 16, DATA_OBJECT_HEAD)
        struct.pack_into("<Q", header, data_object + 40, 0)
        return bytes(header)

    def shifted_packet(self, index, shift_ms):
        packet = bytearray(self.packets[index])
        for pos in self.offsets[index]:
            value = struct.unpack_from("<I", packet, pos)[0]
            struct.pack_into("<I", packet, pos, (value + shift_ms) & 0xFFFFFFFF)
        return bytes(packet)

    def looped_packets(self, moved=lambda media_ms: 0):
        """Yields (media time in ms, packet) for ever.

        Each round's timestamps move on by the media's length, so a looping stream never
        goes back in time; moved gives how much more they move at each media time.
        """
        for round_number in itertools.count():
            shift = round_number * self.period_ms
            for index, send_time in enumerate(self.send_times):
                media_ms = shift + send_time - self.send_times[0]
                yield media_ms, self.shifted_packet(index, shift + moved(media_ms))

    def restarted_packets(self):
        """Yields (media time in ms, packet) for ever, each round with the file's own times,
        as a server looping a file sends them: they start again at every round."""
        for round_number in itertools.count():
            shift = round_number * self.period_ms
            for send_time, packet in zip(self.send_times, self.packets):
                yield shift + send_time - self.send_times[0], packet


def load_media(cache_dir, label, sound_only=False, aspect=None, size=None):
    with open(generate_media(cache_dir, label, sound_only, aspect, size), "rb") as media_file:
        return AsfMedia(media_file.read())


# --- HTTP exchange ---------------------------------------------------------------------


class Request:
    def __init__(self, method, target, headers, port):
        self.method, self.target, self.headers, self.port = method, target, headers, port


def looks_like_http(head):
    """Whether the bytes so far can start an HTTP request line (a method, then a space)."""
    return re.match(rb"[A-Z]{1,20}( |$)", head[:21]) is not None


async def read_request(reader, port):
    """The request's head, or None when the client does not speak HTTP.

    The MMS-over-TCP hello is binary: it is refused at its first bytes so that a client
    falling back to MMS over HTTP on the same port does not wait for a timeout.
    """
    head = b""
    while b"\r\n\r\n" not in head and b"\n\n" not in head:
        chunk = await reader.read(4096)
        if not chunk:
            return None
        head += chunk
        if not looks_like_http(head) or len(head) > MAX_REQUEST_HEAD:
            return None
    lines = head.split(b"\n")
    parts = lines[0].rstrip(b"\r").split(b" ")
    if len(parts) != 3 or not parts[2].startswith(b"HTTP/"):
        return None
    headers = {}
    for line in lines[1:]:
        name, colon, value = line.rstrip(b"\r").decode("latin-1").partition(":")
        if colon:
            name, value = name.strip().lower(), value.strip()
            headers[name] = f"{headers[name]}, {value}" if name in headers else value
    return Request(parts[0], parts[1], headers, port)


def status_line(code, version="1.0"):
    try:
        phrase = http.HTTPStatus(code).phrase
    except ValueError:
        phrase = "Status"
    return f"HTTP/{version} {code} {phrase}\r\n"


def chunks(data, extension):
    """data in HTTP/1.1 chunks of CHUNK_SIZE, each size line with extension after it."""
    return b"".join(b"%x%s\r\n%s\r\n" % (len(piece), extension, piece)
                    for piece in (data[at:at + CHUNK_SIZE]
                                  for at in range(0, len(data), CHUNK_SIZE)))


class Exchange:
    """One request and the connection that answers it.

    Plainly HTTP/1.0, closed afterwards. The route's manners make it HTTP/1.1 and shape
    every kind's answer alike: a 100 Continue head first, the body chunked (with chunk
    extensions), compressed as it goes, or the connection kept for further requests once
    an answer of known length has ended.
    """

    def __init__(self, request, reader, writer, server, manners=frozenset()):
        self.request, self.reader, self.writer, self.server = request, reader, writer, server
        self.manners = manners
        self.in_body = False
        self.encoder = None  # compresses the body as it is sent
        self.chunk_extension = None  # chunked once set
        self.delimited = False  # the body's end shows without closing

    def encoding(self):
        return next((name for name in ZLIB_WBITS if name in self.manners), None)

    async def send(self, data):
        if self.in_body:
            if self.encoder:
                data = self.encoder.compress(data) + self.encoder.flush(zlib.Z_SYNC_FLUSH)
            if self.chunk_extension is not None:
                data = chunks(data, self.chunk_extension)
        self.writer.write(data)
        await self.writer.drain()

    async def start(self, code, headers=(), status=None, newline="\r\n", encoded=False):
        """Sends status and headers; False for HEAD, whose answer ends there.

        status replaces the usual status line; newline ends each line of the head. encoded:
        the body comes compressed already, when the manners compress.
        """
        headers = self.manner_headers(list(headers), encoded) if self.manners else headers
        interim = "HTTP/1.1 100 Continue\r\n\r\n" if "continue" in self.manners else ""
        first = status or status_line(code, "1.1" if self.manners else "1.0").rstrip()
        lines = [first] + [f"{name}: {value}" for name, value in headers] + ["", ""]
        await self.send((interim + newline.join(lines)).encode("latin-1"))
        self.in_body = True
        return self.request.method != b"HEAD"

    def manner_headers(self, headers, encoded):
        """headers as the manners change them, and the body's coding set up to match."""
        encoding = self.encoding()
        if encoding:
            headers.append(("Content-Encoding", encoding))
            if not encoded:
                self.encoder = zlib.compressobj(wbits=ZLIB_WBITS[encoding])
        if self.encoder or self.manners & {"chunked", "chunkext"}:
            headers = [(name, value) for name, value in headers
                       if name.lower() != "content-length"]
        if self.manners & {"chunked", "chunkext"}:
            headers.append(("Transfer-Encoding", "chunked"))
            self.chunk_extension = CHUNK_EXTENSION.encode() if "chunkext" in self.manners else b""
        self.delimited = self.chunk_extension is not None or any(
            name.lower() == "content-length" for name, _ in headers)
        if not self.keeps_open():
            headers.append(("Connection", "close"))
        return headers

    def keeps_open(self):
        return "keepalive" in self.manners and self.delimited

    async def finish(self):
        """Ends the body where its coding needs an end: the compression's, the last chunk."""
        if self.encoder:
            tail, self.encoder = self.encoder.flush(), None
            await self.send(tail)
        if self.chunk_extension is not None:
            self.writer.write(b"0\r\n\r\n")
            await self.writer.drain()

    async def respond(self, code, headers=(), body=b""):
        encoding = self.encoding()
        if encoding:
            compressor = zlib.compressobj(wbits=ZLIB_WBITS[encoding])
            body = compressor.compress(body) + compressor.flush()
        if await self.start(code, [*headers, ("Content-Length", len(body))], encoded=True):
            await self.send(body)

    async def until_client_goes(self):
        while await self.reader.read(65536):
            pass

    def expand(self, text):
        """text with {host} and {port} replaced by this server's address."""
        return text.replace("{host}", self.server.url_host).replace(
            "{port}", str(self.request.port))


async def send_paced(ex, media, frame=bytes, burst_seconds=0.0, limit_seconds=None,
                     packets=None):
    """Writes media packets at their send times, looping, as a live encoder would.

    frame wraps each packet for the wire; burst_seconds go out at once, ahead of time;
    packets, (media time, packet) pairs, replace the media's own.

    Returns once limit_seconds of media have gone out; never when there is no limit.
    """
    loop = asyncio.get_running_loop()
    start = loop.time()
    for media_ms, packet in packets or media.looped_packets():
        if limit_seconds is not None and media_ms >= limit_seconds * 1000:
            return
        delay = start + media_ms / 1000 - burst_seconds - loop.time()
        if delay > 0:
            await asyncio.sleep(delay)
        await ex.send(frame(packet))


async def stream_live(ex, media, limit_seconds=None, header=None, packets=None):
    if await ex.start(200, [("Content-Type", ASF_TYPE), ("Cache-Control", "no-cache")]):
        await ex.send(header or media.live_header)
        await send_paced(ex, media, limit_seconds=limit_seconds, packets=packets)


# --- Route kinds -----------------------------------------------------------------------
# Each kind builds, from its argument, the coroutine that answers its path.


def split_label(name, server):
    """NAME@TEXT gives the media its own label; a bare NAME uses the server's."""
    _, at, label = name.partition("@")
    return label if at else server.label


def media_of(name, server, sound_only=False, aspect=None, size=None):
    """The media for NAME, as a future: all media are made in parallel before serving."""
    return server.media(split_label(name, server), sound_only, aspect, size)


def byte_range(header, size):
    """(first, last, partial) for a `Range: bytes=` header; None if it cannot be met."""
    match = re.fullmatch(r"\s*bytes=(\d*)-(\d*)\s*", header or "")
    if not match or match.groups() == ("", ""):
        return 0, size - 1, False
    first, last = match.groups()
    if not first:
        suffix = int(last)
        return (max(size - suffix, 0), size - 1, True) if suffix else None
    first, last = int(first), min(int(last), size - 1) if last else size - 1
    return (first, last, True) if first <= last else None


def file_kind(arg, server, aspect=None):
    media = media_of(arg, server, aspect=aspect)

    async def serve(ex):
        data = media.result().file
        span = byte_range(ex.request.headers.get("range"), len(data))
        headers = [("Content-Type", ASF_TYPE), ("Accept-Ranges", "bytes")]
        if span is None:
            await ex.respond(416, [*headers, ("Content-Range", f"bytes */{len(data)}")])
            return
        first, last, partial = span
        if partial:
            headers.append(("Content-Range", f"bytes {first}-{last}/{len(data)}"))
        await ex.respond(206 if partial else 200, headers, data[first:last + 1])

    return serve


def aspect_kind(arg, server):
    """ASPECT:NAME[@LABEL]: the media file, its picture's pixels of that shape."""
    aspect, _, name = arg.partition(":")
    if not re.fullmatch(r"[1-9]\d{0,3}/[1-9]\d{0,3}", aspect):
        raise ValueError(f"aspect {aspect!r} is not WIDTH/HEIGHT")
    return file_kind(name, server, aspect)


def live_kind(arg, server):
    media = media_of(arg, server)
    return lambda ex: stream_live(ex, media.result())


def loop_kind(arg, server):
    """NAME: the live stream, its times starting again each time the file does."""
    media = media_of(arg, server)
    return lambda ex: stream_live(ex, media.result(), packets=media.result().restarted_packets())


def sized_kind(arg, server):
    """WIDTHxHEIGHT:NAME[@LABEL]: the live stream with a picture of that size."""
    size, _, name = arg.partition(":")
    if not re.fullmatch(r"[1-9]\d{1,3}x[1-9]\d{1,3}", size):
        raise ValueError(f"size {size!r} is not WIDTHxHEIGHT")
    media = media_of(name, server, size=size)
    return lambda ex: stream_live(ex, media.result())


def radio_kind(arg, server):
    media = media_of(arg, server, sound_only=True)
    return lambda ex: stream_live(ex, media.result())


def packets_kind(arg, server):
    """NAME:COUNT: the live header and the first COUNT packets, at once, with Content-Length."""
    name, _, count = arg.rpartition(":")
    media = media_of(name, server)

    async def serve(ex):
        body = media.result().live_header + b"".join(media.result().packets[:int(count)])
        await ex.respond(200, [("Content-Type", ASF_TYPE)], body)

    return serve


def lfhead_kind(arg, server):
    media = media_of(arg, server)

    async def serve(ex):
        if await ex.start(200, [("Content-Type", ASF_TYPE)], newline="\n"):
            await ex.send(media.result().live_header)
            await send_paced(ex, media.result())

    return serve


async def stream_sound(ex, data, content_type, status=None, lead=(), skip=0, headers=(),
                       send=None, seconds=MEDIA_SECONDS):
    """The sound file data as a radio server streams it, looping at its own rate.

    lead, pieces of bytes, goes out at once before it, in place of its first skip bytes.
    headers go with the content type; send(ex, piece) writes each piece in place of ex.send.
    The data lasts that many seconds.
    """
    slices = seconds * 10
    slice_size = len(data) // slices
    if not await ex.start(200, [("Content-Type", content_type), *headers], status=status):
        return
    send = send or (lambda ex, piece: ex.send(piece))
    for piece in lead:
        await send(ex, piece)
    loop = asyncio.get_running_loop()
    start = loop.time()
    for index in itertools.count():
        part = index % slices
        first = skip if index == 0 else part * slice_size
        end = len(data) if part == slices - 1 else (part + 1) * slice_size
        delay = start + index / 10 - loop.time()
        if delay > 0:
            await asyncio.sleep(delay)
        await send(ex, data[first:end])


def longsound_kind(arg, server):
    """FORMAT:SECONDS: as sound, the tone's file that long."""
    fmt, _, seconds = arg.partition(":")
    data = sound_file(server.cache, fmt, int(seconds))
    return lambda ex: stream_sound(ex, data, SOUND_FORMATS[fmt][1], seconds=int(seconds))


def sound_kind(arg, server):
    """FORMAT[:icy]: the tone as a radio server streams it, looping at its own rate."""
    fmt, _, icy = arg.partition(":")
    data, content_type = sound_file(server.cache, fmt), SOUND_FORMATS[fmt][1]
    status = "ICY 200 OK" if icy == "icy" else None
    return lambda ex: stream_sound(ex, data, content_type, status)


ICY_TITLE_SECONDS = 2


def icy_block(spec):
    """A metadata block as it goes out, its length byte first: "binary:N" gives N random
    bytes; anything else is the block's text, backslash escapes (\\xNN) decoded."""
    kind, _, size = spec.partition(":")
    if kind == "binary":
        body = random.Random(20270102).randbytes(int(size))
    else:
        body = codecs.escape_decode(spec.encode())[0]
    count = min(255, -(-len(body) // 16))
    return bytes([count]) + body[:count * 16].ljust(count * 16, b"\0")


def icymeta_kind(arg, server):
    """FORMAT[/icy]:METAINT:BLOCK|BLOCK...: the tone with a metadata block (icy_block) after
    every METAINT bytes of sound, as icecast2 sends it when asked, the blocks in turn, each
    for ICY_TITLE_SECONDS; /icy answers with an ICY status line. METAINT 0 sends none."""
    fmt, metaint, blocks = arg.split(":", 2)
    fmt, _, icy = fmt.partition("/")
    data, content_type = sound_file(server.cache, fmt), SOUND_FORMATS[fmt][1]
    blocks = [icy_block(spec) for spec in blocks.split("|")]
    interval = int(metaint)

    async def serve(ex):
        loop = asyncio.get_running_loop()
        start, left = loop.time(), interval

        async def send(ex, piece):
            nonlocal left
            if interval == 0:
                await ex.send(piece)
                return
            out = bytearray()
            while piece:
                out += piece[:left]
                piece, left = piece[left:], left - len(piece[:left])
                if left == 0:
                    turn = int((loop.time() - start) / ICY_TITLE_SECONDS) % len(blocks)
                    out += blocks[turn]
                    left = interval
            await ex.send(bytes(out))

        await stream_sound(ex, data, content_type, "ICY 200 OK" if icy == "icy" else None,
                           headers=[("icy-metaint", metaint)], send=send)

    return serve


CHAIN_SECONDS = 4


def oggchain_kind(arg, server):
    """FORMAT:TITLE|TITLE...: Ogg chains of the tone, one for each title, CHAIN_SECONDS
    each, joined as a station joins its songs, looping."""
    fmt, _, titles = arg.partition(":")
    titles = titles.split("|")
    data = b"".join(sound_file(server.cache, fmt, CHAIN_SECONDS, title) for title in titles)
    content_type = SOUND_FORMATS[fmt][1]
    return lambda ex: stream_sound(ex, data, content_type, seconds=CHAIN_SECONDS * len(titles))


def id3_size(data):
    """The size of the ID3v2 tag that data starts with (its head included, no footer)."""
    return 10 + sum((byte & 0x7F) << (7 * (3 - i)) for i, byte in enumerate(data[6:10]))


def id3_kind(arg, server):
    """SIZE: the MP3 tone after an ID3v2 tag of SIZE bytes after its head, all padding,
    sent at once in place of ffmpeg's own tag."""
    size = int(arg)
    if not 0 <= size < 1 << 28:
        raise ValueError(f"an ID3v2 tag holds less than 256 MiB, not {arg}")
    data = sound_file(server.cache, "mp3")
    head = b"ID3\x04\x00\x00" + bytes((size >> shift) & 0x7F for shift in (21, 14, 7, 0))
    piece = 1 << 20

    def lead():
        yield head
        for at in range(0, size, piece):
            yield bytes(min(piece, size - at))

    return lambda ex: stream_sound(ex, data, "audio/mpeg", lead=lead(), skip=id3_size(data))


def ogg_crc_table():
    """Ogg's CRC-32 of each byte: polynomial 0x04c11db7, not reflected."""
    table = []
    for value in range(256):
        crc = value << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
        table.append(crc)
    return table


OGG_CRC = ogg_crc_table()


def ogg_checksum(page):
    """Ogg's CRC-32 of a page, with its own checksum field taken as zeros."""
    crc = 0
    for byte in page[:22] + bytes(4) + page[26:]:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC[(crc >> 24) ^ byte]
    return crc


def ogg_page_size(data):
    segments = data[26]
    return 27 + segments + sum(data[27:27 + segments])


def oggstreams_kind(arg, server):
    """COUNT: the Ogg tone, its chain begun by COUNT more logical streams: copies of its
    first page, each under a serial number of its own, sent at once after it."""
    data = sound_file(server.cache, "ogg")
    first = ogg_page_size(data)
    serial = struct.unpack_from("<I", data, 14)[0]
    copies = []
    for index in range(int(arg)):
        page = bytearray(data[:first])
        struct.pack_into("<I", page, 14, (serial + 1 + index) & 0xFFFFFFFF)
        struct.pack_into("<I", page, 22, ogg_checksum(page))
        copies.append(bytes(page))
    lead = [data[:first] + b"".join(copies)]
    return lambda ex: stream_sound(ex, data, "application/ogg", lead=lead, skip=first)


def soundburst_kind(arg, server):
    """FORMAT:COUNT: the tone's file COUNT times over, all at once, with Content-Length."""
    fmt, _, count = arg.partition(":")
    data, content_type = sound_file(server.cache, fmt), SOUND_FORMATS[fmt][1]
    return lambda ex: ex.respond(200, [("Content-Type", content_type)], data * int(count))


# --- Video containers: H.264 and AAC in MPEG-TS and MP4 ------------------------------

VIDEO_FORMATS = {  # ffmpeg's muxer and its options, the content type
    "ts": (["-f", "mpegts"], "video/mp2t"),
    "fmp4": (["-movflags", "frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"],
             "video/mp4"),
    "faststart": (["-movflags", "+faststart", "-f", "mp4"], "video/mp4"),
    "indexlast": (["-f", "mp4"], "video/mp4"),
}
TS_PACKET = 188
# Boxes an MP4 nests others in, as far as the demuxers here go.
MP4_CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"dinf", b"stbl", b"edts", b"mvex",
                  b"udta"}


def video_file(cache_dir, fmt, size="320x240"):
    """The test picture and the tone, H.264 and AAC-LC, in fmt, made once into the cache."""
    muxing, _ = VIDEO_FORMATS[fmt]
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
               "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={MEDIA_SECONDS}",
               "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={MEDIA_SECONDS}",
               "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p",
               "-c:a", "aac", "-b:a", "96k", "-ac", "2", *muxing]
    key = hashlib.sha256("\0".join(command).encode()).hexdigest()[:16]
    path = os.path.join(cache_dir, f"video-{key}.{fmt}")
    if not os.path.exists(path):
        os.makedirs(cache_dir, exist_ok=True)
        partial = f"{path}.{os.getpid()}.part"
        subprocess.run(command + [partial], check=True, stdin=subprocess.DEVNULL)
        os.replace(partial, path)
    with open(path, "rb") as video:
        return video.read()


def video_kind(arg, server):
    """FORMAT[:SKIP[:WIDTHxHEIGHT]]: the video in that format streamed at its rate, looping,
    as a live server sends it to a new viewer: from SKIP bytes in (ts: within a packet)."""
    fmt, _, rest = arg.partition(":")
    skip, _, size = rest.partition(":")
    if size and not re.fullmatch(r"[1-9]\d{1,3}x[1-9]\d{1,3}", size):
        raise ValueError(f"size {size!r} is not WIDTHxHEIGHT")
    data = video_file(server.cache, fmt, size or "320x240")
    content_type = VIDEO_FORMATS[fmt][1]
    return lambda ex: stream_sound(ex, data, content_type, skip=int(skip or 0))


def videofile_kind(arg, server):
    """FORMAT: the video file in that format, whole, with Content-Length, as a web server
    serves it."""
    data, content_type = video_file(server.cache, arg), VIDEO_FORMATS[arg][1]
    return lambda ex: ex.respond(200, [("Content-Type", content_type)], data)


def ts_packets(data):
    return [bytearray(data[at:at + TS_PACKET]) for at in range(0, len(data), TS_PACKET)]


def tsnoise_kind(arg, server):
    """Packets of pseudo-random bytes after their sync bytes, streamed."""
    noise = random.Random(20270102)
    data = b"".join(b"\x47" + noise.randbytes(TS_PACKET - 1) for _ in range(2000))
    return lambda ex: stream_sound(ex, data, "video/mp2t")


def tsnopes_kind(arg, server):
    """The TS video with no packet of its picture or sound starting a PES: its tables (PAT,
    PMT, SDT) as they are, every other packet's payload-start flag cleared, streamed."""
    packets = ts_packets(video_file(server.cache, "ts"))
    def pid(packet, at=1):
        return (packet[at] & 0x1F) << 8 | packet[at + 1]

    # A PAT packet: its section's length at 6, its programs' PMT PIDs from 13, 4 bytes each.
    tables = {0, 0x11} | {pid(p, 13 + 4 * i + 2) for p in packets if pid(p) == 0
                          for i in range((((p[6] & 0x0F) << 8 | p[7]) - 9) // 4)}
    for packet in packets:
        if pid(packet) not in tables:
            packet[1] &= ~0x40
    return lambda ex: stream_sound(ex, b"".join(packets), "video/mp2t")


def box(kind, payload=b"", size=None):
    """An MP4 box; size, in place of its own, goes in 32 bits, or in 64 after a 1."""
    size = 8 + len(payload) if size is None else size
    head = struct.pack(">I4s", size, kind) if size < 1 << 32 else \
        struct.pack(">I4sQ", 1, kind, size)
    return head + payload


def mp4_boxes(data):
    """The top boxes of data as (type, payload), the payload of a container as its boxes."""
    boxes, at = [], 0
    while at + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        payload = data[at + 8:at + size]
        boxes.append((kind, mp4_boxes(payload) if kind in MP4_CONTAINERS else payload))
        at += size
    return boxes


def mp4_bytes(boxes):
    return b"".join(box(kind, mp4_bytes(payload) if isinstance(payload, list) else payload)
                    for kind, payload in boxes)


def mp4_rewritten(boxes, change):
    """boxes with change(type, payload) in place of each box, containers' children first;
    change gives the new payload, or None to leave the box out."""
    out = []
    for kind, payload in boxes:
        if isinstance(payload, list):
            payload = mp4_rewritten(payload, change)
        payload = change(kind, payload)
        if payload is not None:
            out.append((kind, payload))
    return out


def reference_boxes(urls):
    """A reference movie's list (rmra) naming urls, and data references (dref) naming them as
    files elsewhere: url boxes not flagged self-contained, and alias records."""
    rmra = box(b"rmra", b"".join(
        box(b"rmda", box(b"rdrf", struct.pack(">I4sI", 0, b"url ", len(url) + 1) + url + b"\0"))
        for url in urls))
    entries = [box(b"url ", b"\0\0\0\0" + url + b"\0") for url in urls] + \
        [box(b"alis", b"\0\0\0\0" + url + b"\0") for url in urls]
    dref = struct.pack(">II", 0, len(entries)) + b"".join(entries)
    return rmra, dref


def mp4refs_kind(arg, server):
    """URL1|URL2...: the fragmented MP4 video, its index also a reference movie naming the
    URLs and every track's data in files at them, streamed."""
    head_end = video_file(server.cache, "fmp4").index(b"moof") - 4
    data = video_file(server.cache, "fmp4")

    def serve(ex):
        urls = [ex.expand(url).encode() for url in arg.split("|")]
        rmra, dref = reference_boxes(urls)

        def change(kind, payload):
            if kind == b"moov":
                return payload + [(b"rmra", mp4_boxes(rmra)[0][1])]
            return dref if kind == b"dref" else payload

        head = mp4_bytes(mp4_rewritten(mp4_boxes(data[:head_end]), change))
        return stream_sound(ex, data, "video/mp4", lead=[head], skip=head_end)

    return serve


def mp4ref_kind(arg, server):
    """URL1|URL2...: a reference movie and nothing else: a file type box and an index holding
    only the movie's head and its list of references to the URLs."""
    fmp4 = video_file(server.cache, "fmp4")
    boxes = mp4_boxes(fmp4[:fmp4.index(b"moof") - 4])
    ftyp = mp4_bytes([boxes[0]])
    mvhd = mp4_bytes([b for b in boxes[1][1] if b[0] == b"mvhd"])

    async def serve(ex):
        rmra, _ = reference_boxes([ex.expand(url).encode() for url in arg.split("|")])
        await ex.respond(200, [("Content-Type", "video/mp4")], ftyp + box(b"moov", mvhd + rmra))

    return serve


def mp4boxes_kind(arg, server):
    """KIND: MP4 boxes of absurd sizes or shapes after a file type box, sent at once, the line
    left open: huge (an index of 2^64-1 bytes), zero (an index running to the end), tiny (an
    index child smaller than a box head), endless (an index of 4 GiB, of empty boxes sent as
    fast as they are taken), deep:N (an index of N containers, each in the one before), or
    hugefragment (the fragmented video, its first fragment claiming 2^64-1 bytes)."""
    fmp4 = video_file(server.cache, "fmp4")
    ftyp = fmp4[:struct.unpack_from(">I", fmp4)[0]]
    kind, _, depth = arg.partition(":")
    if kind == "hugefragment":
        fragment = fmp4.index(b"moof") - 4
        body = fmp4[:fragment] + box(b"moof", size=(1 << 64) - 1)[:16] + fmp4[fragment + 8:]
    elif kind == "deep":
        nested = b""
        for _ in range(int(depth)):
            nested = box(b"trak", nested)
        body = ftyp + box(b"moov", nested)
    else:
        body = ftyp + {"huge": box(b"moov", size=(1 << 64) - 1),
                       "zero": box(b"moov", size=0),
                       "tiny": box(b"moov", box(b"mvhd", size=4)),
                       "endless": box(b"moov", size=(1 << 32) - 1)}[kind]
    free = box(b"free") * 8192

    async def serve(ex):
        if await ex.start(200, [("Content-Type", "video/mp4")]):
            await ex.send(body)
            if kind == "endless":
                while True:
                    await ex.send(free)
            await ex.until_client_goes()

    return serve


def early_kind(arg, server):
    """LETTER: MMS framing whose first chunk is $LETTER, not the header; the line stays open."""
    async def serve(ex):
        if await ex.start(200, [("Content-Type", "application/x-mms-framed")]):
            await ex.send(b"$" + arg.encode() + struct.pack("<H", 4) + b"\0\0\0\0")
            await ex.until_client_goes()

    return serve


def mms_chunk(kind, sequence, payload, flags=0):
    """One MMS-over-HTTP chunk: $H (ASF header) or $D (data packet)."""
    size = len(payload) + 8
    return kind + struct.pack("<HIBBH", size, sequence, 0, flags, size) + payload


def mmsh_kind(arg, server, quiet_describe=False, packets_of=lambda media: None):
    """packets_of gives the (media time, packet) pairs to send in place of the media's own."""
    media = media_of(arg, server)

    async def serve(ex):
        header_chunk = mms_chunk(b"$H", 0, media.result().live_header, flags=0x0C)
        if "NSPlayer/" not in ex.request.headers.get("user-agent", ""):
            # Other clients get a reference to the same address, to reopen as mmsh://.
            body = ex.expand("[Reference]\r\nRef1=http://{host}:{port}").encode()
            await ex.respond(200, [("Content-Type", ASF_TYPE)], body + ex.request.target + b"\r\n")
            return
        pragma = [("Pragma", f'no-cache,client-id={server.next_client_id()},'
                             'features="broadcast"'), ("Cache-Control", "no-cache")]
        if "xplaystrm=1" not in ex.request.headers.get("pragma", "").lower():
            await ex.respond(200, [("Content-Type", "application/vnd.ms.wms-hdr.asfv1"),
                                   *pragma], b"" if quiet_describe else header_chunk)
        elif await ex.start(200, [("Content-Type", "application/x-mms-framed"), *pragma]):
            await ex.send(header_chunk)
            sequence = itertools.count()

            def data_chunk(packet):
                return mms_chunk(b"$D", next(sequence), packet)

            await send_paced(ex, media.result(), data_chunk, MMS_BURST_SECONDS,
                             packets=packets_of(media.result()))

    return serve


def asx_document(urls):
    entries = "".join(f'  <entry><ref href="{html.escape(url)}"/></entry>\n'
                      for url in urls)
    return f'<asx version="3.0">\n{entries}</asx>\n'.encode()


def aspx_document(urls):
    """The playlist as a web page sends it: BOM, blank line, upper case, a bare & in TITLE."""
    entries = "".join(f'<ENTRY><REF HREF="{html.escape(url)}"/></ENTRY>\r\n'
                      for url in urls)
    page = ('\ufeff\r\n<ASX VERSION="3.0">\r\n<TITLE>Ambrio test channels & radio</TITLE>\r\n'
            f"{entries}</ASX>\r\n")
    return page.encode()


def m3u_document(urls):
    entries = "".join(f"#EXTINF:-1,Entry {index}\n{url}\n" for index, url in enumerate(urls, 1))
    return ("#EXTM3U\n" + entries).encode()


def pls_document(urls):
    entries = "".join(f"File{index}={url}\n" for index, url in enumerate(urls, 1))
    return f"[playlist]\n{entries}NumberOfEntries={len(urls)}\n".encode()


def longline_kind(arg, server):
    """TYPE:MIB:LINE|LINE...: a text of that content type whose last LINE goes on for MIB
    MiB of "a", then ends, and an entry of this server's follows."""
    content_type, mebibytes, lines = arg.split(":", 2)

    async def serve(ex):
        body = ("\n".join(lines.split("|")) + "a" * (int(mebibytes) << 20) + "\n" +
                ex.expand("http://127.0.0.1:{port}/gone\n"))
        await ex.respond(200, [("Content-Type", content_type)], body.encode())

    return serve


def flachead_kind(arg, server):
    """absurd-info | huge-block: a FLAC head whose stream information has blocks of 65,535
    samples at most but 0 at least, or whose metadata goes on for a block of 16 MiB; zeros
    follow while the client stays."""
    info = bytearray(34)
    struct.pack_into(">HH", info, 0, 4096, 4096)
    info[10:13] = bytes([0x0A, 0xC4, 0x42])  # 44,100 Hz, stereo, 16 bits
    if arg == "absurd-info":
        struct.pack_into(">HH", info, 0, 0, 65535)
        head = b"fLaC\x80\x00\x00\x22" + bytes(info)
    elif arg == "huge-block":
        head = b"fLaC\x00\x00\x00\x22" + bytes(info) + b"\x81\xff\xff\xff"
    else:
        raise ValueError(f"no FLAC head {arg!r}")

    async def serve(ex):
        if await ex.start(200, [("Content-Type", "audio/flac")]):
            await ex.send(head)
            for _ in range(64):
                await ex.send(bytes(64 * 1024))
            await ex.until_client_goes()

    return serve


def oggpagechains_kind(arg, server):
    """FORMAT: the Ogg tone with every page a chain of its own: each page begins and ends a
    logical stream under a serial number of its own."""
    data = sound_file(server.cache, arg)
    pages, at = [], 0
    while at < len(data):
        size = ogg_page_size(data[at:])
        page = bytearray(data[at:at + size])
        page[5] |= 0x06  # first and last page of its stream
        struct.pack_into("<I", page, 14, len(pages) + 1)
        struct.pack_into("<I", page, 22, ogg_checksum(page))
        pages.append(bytes(page))
        at += size
    return lambda ex: stream_sound(ex, b"".join(pages), "audio/ogg")


def playlist_kind(document, content_type, urls_of):
    def kind(arg, server):
        urls = urls_of(arg)

        async def serve(ex):
            body = document([ex.expand(url) for url in urls])
            await ex.respond(200, [("Content-Type", content_type)], body)

        return serve

    return kind


def text_kind(arg, server):
    """TYPE:LINE1|LINE2...: a text document of that content type, lines ended by LF."""
    content_type, _, lines = arg.partition(":")

    async def serve(ex):
        body = "".join(ex.expand(line) + "\n" for line in lines.split("|")).encode()
        await ex.respond(200, [("Content-Type", content_type)], body)

    return serve


def padasx_kind(arg, server):
    """MIB:URL: an ASX of one entry, then MIB MiB of spaces, sent as the client takes them."""
    mebibytes, _, url = arg.partition(":")
    spaces = b" " * (1 << 20)

    async def serve(ex):
        if await ex.start(200, [("Content-Type", ASF_TYPE)]):
            await ex.send(asx_document([ex.expand(url)]))
            for _ in range(int(mebibytes)):
                await ex.send(spaces)

    return serve


def amps_kind(arg, server):
    """COUNT: a page whose one entry holds COUNT bare ampersands, never a semicolon."""
    body = b'<asx><ref href="' + b"&" * int(arg) + b'"/>'
    return lambda ex: ex.respond(200, [("Content-Type", "text/html")], body)


def bigasx_urls(arg):
    count, _, url = arg.partition(":")
    return [url] * int(count)


def status_kind(arg, server):
    code = int(arg)
    if not 100 <= code <= 599:
        raise ValueError(f"no HTTP status {arg}")
    return lambda ex: ex.respond(code)


def silent_kind(arg, server):
    return lambda ex: ex.until_client_goes()


def close_kind(arg, server):
    async def serve(ex):
        pass  # the connection closes without a byte

    return serve


def garbage_kind(arg, server):
    noise = random.Random(20240229).randbytes(64 * 1024)
    return lambda ex: ex.respond(200, [("Content-Type", ASF_TYPE)], noise)


def truncated_kind(arg, server):
    media = media_of(arg, server)

    async def serve(ex):
        header = media.result().header
        if await ex.start(200, [("Content-Type", ASF_TYPE)]):
            await ex.send(header[:len(header) // 2])

    return serve


def with_audio_streams(header, count):
    """The live header declaring count more audio streams: copies of its audio stream's
    properties, numbered 3 to 127 over and over, before the data object."""
    size, objects = struct.unpack_from("<QI", header, 16)
    at = 30
    while header[at:at + 16] != STREAM_PROPERTIES_GUID or \
            header[at + 24:at + 40] != AUDIO_STREAM_GUID:
        at += struct.unpack_from("<Q", header, at + 16)[0]
    audio = header[at:at + struct.unpack_from("<Q", header, at + 16)[0]]
    flags = struct.unpack_from("<H", audio, 72)[0] & ~0x7F
    copies = bytearray()
    for index in range(count):
        copy = bytearray(audio)
        struct.pack_into("<H", copy, 72, flags | (3 + index % 125))
        copies += copy
    grown = bytearray(header[:size] + copies + header[size:])
    struct.pack_into("<QI", grown, 16, size + len(copies), objects + count)
    return bytes(grown)


def asfstreams_kind(arg, server):
    """NAME:COUNT: live, its header declaring COUNT more audio streams."""
    name, _, count = arg.rpartition(":")
    media = media_of(name, server)

    async def serve(ex):
        header = with_audio_streams(media.result().live_header, int(count))
        await stream_live(ex, media.result(), header=header)

    return serve


def bigheader_kind(arg, server):
    line = "X-Filler: " + "x" * 1012 + "\r\n"
    head = (status_line(200) + line * ((1 << 20) // len(line))).encode()

    async def serve(ex):
        await ex.send(head)
        await ex.until_client_goes()  # the header block never ends

    return serve


def slow_kind(arg, server):
    media = media_of(arg, server)

    async def serve(ex):
        data = media.result().file
        if await ex.start(200, [("Content-Type", ASF_TYPE), ("Content-Length", len(data))]):
            for index in range(len(data)):
                await ex.send(data[index:index + 1])
                await asyncio.sleep(1)

    return serve


def redirect_kind(arg, server):
    """[CODE:]TARGET: CODE (302 unless named) to a path on this server, or as written."""
    match = re.fullmatch(r"(30[1-8]):(.*)", arg, re.DOTALL)
    code, target = (int(match[1]), match[2]) if match else (302, arg)

    async def serve(ex):
        location = ex.expand(target)
        if location.startswith("/"):
            location = ex.expand("http://{host}:{port}") + location
        await ex.respond(code, [("Location", location)])

    return serve


def parse_drop(arg):
    """NAME:SECONDS[:after=N] as (name, seconds, refusals after each drop)."""
    rest, _, last = arg.rpartition(":")
    refusals = 0
    if last.startswith("after="):
        refusals, arg = int(last[len("after="):]), rest
    name, _, seconds = arg.rpartition(":")
    return name, float(seconds), refusals


def drop_kind(arg, server):
    name, seconds, refusals = parse_drop(arg)
    media = media_of(name, server)
    pending_refusals = 0

    async def serve(ex):
        nonlocal pending_refusals
        if pending_refusals:
            pending_refusals -= 1
            await ex.respond(503, [], b"")
            return
        await stream_live(ex, media.result(), limit_seconds=seconds)
        pending_refusals = refusals

    return serve


REFUSALS = {
    "503": lambda ex: ex.respond(503),
    "503retry": lambda ex: ex.respond(503, [("Retry-After", "30")]),
    "close": lambda ex: asyncio.sleep(0),  # the connection closes without a byte
}


def gated_kind(arg, server):
    """REFUSAL:NAME:SECONDS:FLAG: live for SECONDS, then closed; refused as REFUSAL says
    while the file FLAG exists (the test makes and removes it)."""
    refusal, name, seconds, flag = arg.split(":", 3)
    if refusal not in REFUSALS:
        raise ValueError(f"no refusal {refusal!r} ({', '.join(REFUSALS)})")
    media = media_of(name, server)

    async def serve(ex):
        if os.path.exists(flag):
            await REFUSALS[refusal](ex)
        else:
            await stream_live(ex, media.result(), limit_seconds=float(seconds))

    return serve


def late_packet(packet, lateness_ms):
    """packet with its payloads due lateness_ms before it is sent: too late to show."""
    packet = bytearray(packet)
    for pos in timestamp_offsets(packet)[1:]:
        value = struct.unpack_from("<I", packet, pos)[0]
        struct.pack_into("<I", packet, pos, (value - lateness_ms) & 0xFFFFFFFF)
    return bytes(packet)


def freeze_kind(arg, server):
    name, _, seconds = arg.rpartition(":")
    media, limit_ms = media_of(name, server), float(seconds) * 1000

    async def serve(ex):
        packets = ((ms, late_packet(packet, 10000) if ms >= limit_ms else packet)
                   for ms, packet in media.result().looped_packets())
        await stream_live(ex, media.result(), packets=packets)

    return serve


JUMP_AT_MS = 1500

# Each jump as how much a packet's times move from its media time on.
JUMPS = {
    "ahead": lambda media: lambda ms: 3 * HOUR_MS if ms >= JUMP_AT_MS else 0,
    "back": lambda media: lambda ms: HOUR_MS if ms < JUMP_AT_MS else 0,
    # Moved on as a whole, so that the presentation times pass 2^32 ms at 1.5 s and the
    # send times, which they lead by the media's preroll, later.
    "wrap": lambda media: lambda ms: (
        TIME_RANGE_MS - media.first_presentation_time - JUMP_AT_MS) % TIME_RANGE_MS,
}


def jump_kind(arg, server):
    """NAME:KIND[:mmsh]: live (or MMS over HTTP), its times jumping at 1.5 s as KIND says."""
    framed = arg.endswith(":mmsh")
    name, _, kind = arg.removesuffix(":mmsh").rpartition(":")
    if kind not in JUMPS:
        raise ValueError(f"no jump {kind!r} ({', '.join(JUMPS)})")

    def packets_of(media):
        return media.looped_packets(JUMPS[kind](media))

    if framed:
        return mmsh_kind(name, server, packets_of=packets_of)
    media = media_of(name, server)
    return lambda ex: stream_live(ex, media.result(), packets=packets_of(media.result()))


def stall_kind(arg, server):
    name, _, seconds = arg.rpartition(":")
    media, seconds = media_of(name, server), float(seconds)

    async def serve(ex):
        await stream_live(ex, media.result(), limit_seconds=seconds)
        await ex.until_client_goes()

    return serve


ROUTE_KINDS = {
    "file": file_kind,
    "aspect": aspect_kind,
    "live": live_kind,
    "loop": loop_kind,
    "sized": sized_kind,
    "lfhead": lfhead_kind,
    "sound": sound_kind,
    "longsound": longsound_kind,
    "id3": id3_kind,
    "icymeta": icymeta_kind,
    "oggchain": oggchain_kind,
    "oggstreams": oggstreams_kind,
    "soundburst": soundburst_kind,
    "packets": packets_kind,
    "early": early_kind,
    "video": video_kind,
    "videofile": videofile_kind,
    "tsnoise": tsnoise_kind,
    "tsnopes": tsnopes_kind,
    "mp4refs": mp4refs_kind,
    "mp4ref": mp4ref_kind,
    "mp4boxes": mp4boxes_kind,
    "radio": radio_kind,
    "mmsh": mmsh_kind,
    "mmshquiet": lambda arg, server: mmsh_kind(arg, server, quiet_describe=True),
    "asx": playlist_kind(asx_document, ASF_TYPE, lambda arg: arg.split("|")),
    "aspx": playlist_kind(aspx_document, "text/html; charset=utf-8", lambda arg: arg.split("|")),
    "text": text_kind,
    "amps": amps_kind,
    "padasx": padasx_kind,
    "emptyasx": playlist_kind(asx_document, ASF_TYPE, lambda arg: []),
    "bigasx": playlist_kind(asx_document, ASF_TYPE, bigasx_urls),
    "bigm3u": playlist_kind(m3u_document, "audio/x-mpegurl", bigasx_urls),
    "bigpls": playlist_kind(pls_document, "audio/x-scpls", bigasx_urls),
    "longline": longline_kind,
    "flachead": flachead_kind,
    "oggpagechains": oggpagechains_kind,
    "status": status_kind,
    "silent": silent_kind,
    "close": close_kind,
    "garbage": garbage_kind,
    "truncated": truncated_kind,
    "asfstreams": asfstreams_kind,
    "bigheader": bigheader_kind,
    "slow": slow_kind,
    "redirect": redirect_kind,
    "drop": drop_kind,
    "gated": gated_kind,
    "stall": stall_kind,
    "freeze": freeze_kind,
    "jump": jump_kind,
}


def parse_route(spec):
    """PATH=[MANNER+...]KIND[:ARG] as (path, kind, arg, manners); the path ends at the first
    '=' that known manners and a known kind follow."""
    for match in re.finditer("=", spec):
        named, _, arg = spec[match.end():].partition(":")
        *manners, kind = named.split("+")
        if kind in ROUTE_KINDS and set(manners) <= set(MANNERS):
            return os.fsencode(spec[:match.start()]), kind, arg, frozenset(manners)
    raise ValueError(f"route {spec!r} names no known kind ({', '.join(ROUTE_KINDS)}) "
                     f"after its manners ({', '.join(MANNERS)})")


async def not_found(ex):
    await ex.respond(404)


NOT_FOUND = (not_found, frozenset())


# --- Server ----------------------------------------------------------------------------


class StreamServer:
    def __init__(self, options):
        self.label = options.label
        self.cache = options.cache
        self.url_host = f"[{options.host}]" if ":" in options.host else options.host
        self.log_file = open(options.log, "ab") if options.log else None
        self.stdout = sys.stdout.buffer
        self.client_ids = itertools.count(1)
        self.media_by_label = {}
        self.routes = {}
        with ThreadPoolExecutor() as makers:
            self.media_makers = makers
            for spec in options.route:
                path, kind, arg, manners = parse_route(spec)
                if path in self.routes:
                    raise ValueError(f"two routes for {os.fsdecode(path)}")
                self.routes[path] = ROUTE_KINDS[kind](arg, self), manners
        for media in self.media_by_label.values():
            media.result()  # fails here, before serving, if ffmpeg failed

    def media(self, label, sound_only=False, aspect=None, size=None):
        key = (label, sound_only, aspect, size)
        if key not in self.media_by_label:
            self.media_by_label[key] = self.media_makers.submit(load_media, self.cache, label,
                                                                sound_only, aspect, size)
        return self.media_by_label[key]

    def next_client_id(self):
        return next(self.client_ids)

    def say(self, line):
        """Writes line to stdout at once; a reader that went away does not stop serving."""
        try:
            self.stdout.write(line)
            self.stdout.flush()
        except BrokenPipeError:
            pass

    def log(self, request, event=b"REQUEST"):
        line = b"%s %d %s %s\n" % (event, request.port, request.method, request.target)
        self.say(line)
        if self.log_file:
            self.log_file.write(line)
            self.log_file.flush()

    async def handle(self, reader, writer):
        """Answers the connection's request, and the next ones while its answers keep it."""
        port = writer.get_extra_info("sockname")[1]
        served = []
        try:
            while True:
                request = await read_request(reader, port)
                if request is None:
                    if not served:
                        writer.write(b"HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
                        await writer.drain()
                    return
                served.append(request)
                self.log(request)
                serve, manners = self.routes.get(request.target, NOT_FOUND)
                exchange = Exchange(request, reader, writer, self, manners)
                await serve(exchange)
                await exchange.finish()
                if not exchange.keeps_open():
                    return
        except (ConnectionError, asyncio.IncompleteReadError):
            pass  # the client went away
        finally:
            writer.close()
            for request in served:
                self.log(request, b"CLOSED")


def write_ready_file(path, ports):
    partial = f"{path}.{os.getpid()}.part"
    with open(partial, "w", encoding="ascii") as out:
        out.write("".join(f"{port}\n" for port in ports))
    os.replace(partial, path)


async def serve_until_stopped(server, options):
    listeners = [await asyncio.start_server(server.handle, options.host, port)
                 for port in options.listen]
    ports = [listener.sockets[0].getsockname()[1] for listener in listeners]
    if options.ready_file:
        write_ready_file(options.ready_file, ports)
    server.say(("READY " + " ".join(map(str, ports)) + "\n").encode())

    stopped = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(signum, stopped.set)
    await stopped.wait()
    for listener in listeners:
        listener.close()


def loopback_host(text):
    if not ipaddress.ip_address(text).is_loopback:
        raise argparse.ArgumentTypeError(f"{text} is not a loopback address")
    return text


def parse_options(argv):
    parser = argparse.ArgumentParser(description="Stream servers on loopback for tests.")
    parser.add_argument("--cache", required=True, help="folder for the generated media")
    parser.add_argument("--host", type=loopback_host, default="127.0.0.1")
    parser.add_argument("--listen", type=int, action="append", required=True,
                        metavar="PORT", help="port to listen on (0: any free one)")
    parser.add_argument("--route", action="append", default=[], metavar="PATH=KIND[:ARG]")
    parser.add_argument("--log", metavar="FILE", help="also append request lines here")
    parser.add_argument("--ready-file", metavar="FILE", help="gets the real ports when ready")
    parser.add_argument("--label", default="Ambrio test", help="text drawn on the picture")
    return parser.parse_args(argv)


def main(argv):
    signal.signal(signal.SIGINT, signal.SIG_DFL)  # until serving, end without a traceback
    options = parse_options(argv)
    try:
        server = StreamServer(options)
    except (ValueError, OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"streamserver: {error}")
    try:
        asyncio.run(serve_until_stopped(server, options))
    except OSError as error:
        sys.exit(f"streamserver: {error}")


if __name__ == "__main__":
    main(sys.argv[1:])
