#!/usr/bin/python3
"""Bad network weather on loopback, for the traffic of some TCP ports, while it runs.

weather.py --port PORT... [--delay MS] [--jitter MS] [--loss PERCENT] [--rate KBIT]
           [--ready-file FILE] [--stats-file FILE]

Run as root inside a private network namespace (netns-run.sh): it changes that namespace's
loopback and firewall, and puts them back when it ends (SIGTERM or SIGINT).

- Delay: every packet to or from a port is held on its own for DELAY ± JITTER ms (uniform),
  both ways, as netem would hold it: an iptables rule in the raw table's PREROUTING chain
  queues it (NFQUEUE), and this program gives its verdict over netlink once it is due. The
  kernel here has no netem.
- Loss: iptables drops that share of the ports' packets at random as they arrive (INPUT),
  so the sender learns of it by TCP's own means.
- Rate: an htb class shapes what the ports send to that many kbit/s.

Loopback gets a network's packet size first (MTU 1500, no segmentation offload), or every
rule would act on 64 KiB lumps. Prints `READY` (and writes the ready file) once all is in
place, and the counters of what the weather did (`delayed N dropped N shaped N`) to the
stats file every half second and to stdout at the end: a run whose weather touched no
packet has tested nothing.
"""
import argparse
import heapq
import os
import random
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import time

QUEUE = 7
CHAIN_TAG = "ambrio-weather"

# Netlink and nfnetlink_queue, from the kernel's headers.
NETLINK_NETFILTER = 12
NLMSG_ERROR = 2
NLM_F_REQUEST = 1
NLM_F_ACK = 4
NFNL_SUBSYS_QUEUE = 3
NFQNL_MSG_PACKET = 0
NFQNL_MSG_VERDICT = 1
NFQNL_MSG_CONFIG = 2
NFQA_PACKET_HDR = 1
NFQA_VERDICT_HDR = 2
NFQA_CFG_CMD = 1
NFQA_CFG_PARAMS = 2
NFQA_CFG_QUEUE_MAXLEN = 3
NFQNL_CFG_CMD_BIND = 1
NFQNL_COPY_META = 1
NF_ACCEPT = 1


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True)


def attribute(kind, payload):
    head = struct.pack("=HH", 4 + len(payload), kind)
    return head + payload + b"\0" * (-len(payload) % 4)


def message(kind, payload, flags=NLM_F_REQUEST, family=socket.AF_UNSPEC):
    body = struct.pack("=BBH", family, 0, socket.htons(QUEUE)) + payload
    return struct.pack("=IHHII", 16 + len(body), (NFNL_SUBSYS_QUEUE << 8) | kind, flags, 0,
                       0) + body


def attributes(data):
    found = {}
    while len(data) >= 4:
        length, kind = struct.unpack_from("=HH", data)
        if length < 4:
            break
        found[kind & 0x7FFF] = data[4:length]
        data = data[(length + 3) & ~3:]
    return found


class Delayer:
    """Holds each queued packet for its own delay, then accepts it."""

    def __init__(self, delay_ms, jitter_ms):
        self.delay, self.jitter = delay_ms / 1000, jitter_ms / 1000
        self.sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, NETLINK_NETFILTER)
        self.sock.setsockopt(socket.SOL_SOCKET, 33, 8 << 20)  # SO_RCVBUFFORCE, as root
        self.sock.bind((0, 0))
        self.configure(attribute(NFQA_CFG_CMD, struct.pack("!BBH", NFQNL_CFG_CMD_BIND, 0, 0)))
        self.configure(attribute(NFQA_CFG_PARAMS, struct.pack("!IB", 0, NFQNL_COPY_META)) +
                       attribute(NFQA_CFG_QUEUE_MAXLEN, struct.pack("!I", 65536)))
        self.held = []  # (due, packet id)
        self.count = 0

    def configure(self, payload):
        self.sock.send(message(NFQNL_MSG_CONFIG, payload, NLM_F_REQUEST | NLM_F_ACK))
        answer = self.sock.recv(65536)
        _, kind, _, _, _ = struct.unpack_from("=IHHII", answer)
        if kind == NLMSG_ERROR and struct.unpack_from("=i", answer, 16)[0] != 0:
            sys.exit("weather: the kernel refused the packet queue's set-up")

    def take(self):
        try:
            data = self.sock.recv(1 << 20, socket.MSG_DONTWAIT)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:  # ENOBUFS: the kernel dropped some, TCP resends them
            return
        now = time.monotonic()
        while len(data) >= 16:
            length, kind, _, _, _ = struct.unpack_from("=IHHII", data)
            if length < 16:
                break
            if kind == (NFNL_SUBSYS_QUEUE << 8) | NFQNL_MSG_PACKET:
                header = attributes(data[20:length]).get(NFQA_PACKET_HDR)
                if header:
                    packet_id = struct.unpack_from("!I", header)[0]
                    due = now + max(0.0, random.uniform(self.delay - self.jitter,
                                                        self.delay + self.jitter))
                    heapq.heappush(self.held, (due, packet_id))
            data = data[(length + 3) & ~3:]

    def release(self):
        now = time.monotonic()
        while self.held and self.held[0][0] <= now:
            _, packet_id = heapq.heappop(self.held)
            verdict = attribute(NFQA_VERDICT_HDR, struct.pack("!II", NF_ACCEPT, packet_id))
            self.sock.send(message(NFQNL_MSG_VERDICT, verdict))
            self.count += 1

    def wait(self, until):
        timeout = until - time.monotonic()
        if self.held:
            timeout = min(timeout, self.held[0][0] - time.monotonic())
        select.select([self.sock], [], [], max(0.0, timeout))


def iptables_rules(args):
    """(table, chain, rule) of each rule the weather needs."""
    rules = []
    for port in args.port:
        for side in ("--sport", "--dport"):
            match = ["-p", "tcp", side, str(port), "-m", "comment", "--comment", CHAIN_TAG]
            if args.delay or args.jitter:
                rules.append(("raw", "PREROUTING",
                              ["-i", "lo", *match, "-j", "NFQUEUE", "--queue-num", str(QUEUE)]))
            if args.loss:
                rules.append(("filter", "INPUT",
                              ["-i", "lo", *match, "-m", "statistic", "--mode", "random",
                               "--probability", f"{args.loss / 100:.4f}", "-j", "DROP"]))
    return rules


def network_packets():
    run("ip", "link", "set", "lo", "mtu", "1500")
    for setting in ("gso_max_segs", "gso_max_size", "gro_max_size"):
        run("ip", "link", "set", "lo", setting, "1" if setting == "gso_max_segs" else "1500",
            check=False)  # not every kernel knows each


def shape(args):
    run("tc", "qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "99")
    run("tc", "class", "add", "dev", "lo", "parent", "1:", "classid", "1:1", "htb", "rate",
        f"{args.rate}kbit", "burst", "15k")
    run("tc", "class", "add", "dev", "lo", "parent", "1:", "classid", "1:99", "htb", "rate",
        "10gbit")
    for port in args.port:
        run("tc", "filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "u32",
            "match", "ip", "sport", str(port), "0xffff", "flowid", "1:1")


def dropped():
    listing = run("iptables", "-L", "INPUT", "-v", "-x", "-n").stdout
    return sum(int(line.split()[0]) for line in listing.splitlines()
               if CHAIN_TAG in line and "DROP" in line)


def shaped():
    listing = run("tc", "-s", "class", "show", "dev", "lo", check=False).stdout
    found = re.search(r"class htb 1:1 .*?Sent \d+ bytes (\d+) pkt", listing, re.S)
    return int(found.group(1)) if found else 0


def counters(delayer, rate):
    return (f"delayed {delayer.count if delayer else 0} dropped {dropped()} "
            f"shaped {shaped() if rate else 0}")


def write_file(path, text):
    if path:
        with open(path + ".new", "w") as out:
            out.write(text + "\n")
        os.replace(path + ".new", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, action="append", required=True)
    parser.add_argument("--delay", type=float, default=0, help="ms each way")
    parser.add_argument("--jitter", type=float, default=0, help="± ms, uniform")
    parser.add_argument("--loss", type=float, default=0, help="percent of packets")
    parser.add_argument("--rate", type=int, default=0, help="kbit/s the ports send at most")
    parser.add_argument("--ready-file")
    parser.add_argument("--stats-file")
    args = parser.parse_args()

    stopping = []
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stopping.append(True))
    network_packets()
    delayer = Delayer(args.delay, args.jitter) if args.delay or args.jitter else None
    made = []
    try:
        if args.rate:
            shape(args)
        for table, chain, rule in iptables_rules(args):
            run("iptables", "-t", table, "-I", chain, *rule)
            made.append((table, chain, rule))
        print("READY", flush=True)
        write_file(args.ready_file, "READY")
        next_stats = 0.0
        while not stopping:
            now = time.monotonic()
            if now >= next_stats:
                write_file(args.stats_file, counters(delayer, args.rate))
                next_stats = now + 0.5
            if delayer:
                delayer.wait(next_stats)
                delayer.take()
                delayer.release()
            else:
                time.sleep(max(0.0, next_stats - time.monotonic()))
    finally:
        final = counters(delayer, args.rate)
        for table, chain, rule in made:
            run("iptables", "-t", table, "-D", chain, *rule, check=False)
        if args.rate:
            run("tc", "qdisc", "del", "dev", "lo", "root", check=False)
        if delayer:  # what is still held goes on, now the rules are gone
            delayer.held = [(0.0, packet_id) for _, packet_id in delayer.held]
            delayer.release()
        write_file(args.stats_file, final)
        print(final, flush=True)


if __name__ == "__main__":
    main()
