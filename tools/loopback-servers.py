#!/usr/bin/python3
"""Serves every channel of the catalogue on loopback, as the real servers would.

Reads the catalogue from the catalogue-routes tool and starts the tests' stream server
on ports 80, 556 and 557 of 127.0.0.1 (run it inside a private network namespace).
Each channel plays a generated picture that shows its name, with a tone:
  mms channels             MMS over HTTP
  http ".asx" channels     an ASX playlist naming a live stream
  http "PlayList.aspx"     the same playlist sent as a web page would send it
  other http channels      a live stream
--empty BUTTON makes that channel an empty playlist (the player then warns in red).
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "servers", "streamserver.py")
PORTS = (80, 556, 557)


def channel_routes(routes_tool, empty):
    lines = subprocess.run([routes_tool], check=True, capture_output=True, text=True).stdout
    routes = []
    for line in lines.splitlines():
        button, scheme, _port, path, short_name, _description = line.split("\t")
        media = f"{button}@{short_name}"
        stream = f"/streams/{button}.asf"
        if button in empty:
            routes.append(f"{path}=emptyasx")
        elif scheme == "mms":
            routes.append(f"{path}=mmsh:{media}")
        elif "PlayList.aspx" in path:
            routes += [f"{path}=aspx:http://127.0.0.1{stream}", f"{stream}=live:{media}"]
        elif path.lower().endswith(".asx"):
            routes += [f"{path}=asx:http://127.0.0.1{stream}", f"{stream}=live:{media}"]
        else:
            routes.append(f"{path}=live:{media}")
    return routes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--routes-tool", required=True, help="the built catalogue-routes program")
    parser.add_argument("--cache", required=True, help="folder for the generated media")
    parser.add_argument("--empty", action="append", default=[], help="a channel to serve as an empty playlist")
    parser.add_argument("--log", help="request log")
    parser.add_argument("--ready-file", help="written when every port listens")
    args = parser.parse_args()

    command = [sys.executable, SERVER, "--cache", args.cache]
    for port in PORTS:
        command += ["--listen", str(port)]
    for route in channel_routes(args.routes_tool, set(args.empty)):
        command += ["--route", route]
    if args.log:
        command += ["--log", args.log]
    if args.ready_file:
        command += ["--ready-file", args.ready_file]
    os.execv(sys.executable, command)


if __name__ == "__main__":
    main()
