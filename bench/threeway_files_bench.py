#!/usr/bin/env python3
"""Saved three-way solves through the real engine: save and open throughput,
the engine's peak resident memory while it opens a solve, and the round trip
of a snapshot handed out and taken back in pieces.

Usage: threeway_files_bench.py ENGINE FOLDER [SPOT_JSON]
The default spot is the full-range flop with two bet sizes (about 3.2 GB).
FOLDER must have room for two copies of the solve.
"""
import json
import os
import struct
import subprocess
import sys
import time

BIG = {"players": 3, "board": "Jh Td 4c", "pot": 900, "stack": 10000, "ranges": ["", "", ""],
       "precision": "half", "postflop": {"bet": [50, 100], "raise": [100]}}
DEFAULT = {"players": 3, "board": "Jh Td 4c", "pot": 900, "stack": 1000, "ranges": ["", "", ""]}


class Engine:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, op, payload=b""):
        self.p.stdin.write(struct.pack("<III", op, 0, len(payload)) + payload)
        self.p.stdin.flush()
        code, n = struct.unpack("<qI", self.p.stdout.read(12))
        body = self.p.stdout.read(n)
        if code != 0:
            raise SystemExit(f"operation {op} failed: {body.decode(errors='replace')}")
        return body

    def peak_bytes(self):
        with open(f"/proc/{self.p.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def timed(f):
    t0 = time.perf_counter()
    r = f()
    return r, time.perf_counter() - t0


def main():
    engine, folder = sys.argv[1], sys.argv[2]
    spot = json.loads(sys.argv[3]) if len(sys.argv) > 3 else BIG
    path = os.path.join(folder, "bench.plosolve")

    e = Engine(engine)
    built, t_create = timed(lambda: json.loads(e.ask(71, json.dumps(spot).encode())))
    memory = built["memoryBytes"]
    print(f"create: {t_create:.2f} s, memoryBytes {memory:,}")
    saved, t_save = timed(lambda: json.loads(e.ask(96, struct.pack("<I", 0) + path.encode())))
    size = saved["bytes"]
    print(f"save 96: {size:,} bytes in {t_save:.2f} s = {size / t_save / 1e9:.2f} GB/s")
    e.close()

    os.system("sync")
    f = Engine(engine)
    before = f.peak_bytes()
    _, t_open = timed(lambda: f.ask(97, json.dumps({"path": path, "offset": 0}).encode()))
    peak = f.peak_bytes()
    print(f"open 97: {t_open:.2f} s = {size / t_open / 1e9:.2f} GB/s (file possibly in the page cache)")
    print(f"engine peak resident: {peak:,} bytes before open {before:,}; memoryBytes {memory:,} "
          f"({100.0 * peak / memory:.1f}% of it)")
    f.close()
    os.remove(path)

    g = Engine(engine)
    g.ask(71, json.dumps(DEFAULT).encode())
    g.ask(72, struct.pack("<I", 0))
    t0 = time.perf_counter()
    n = json.loads(g.ask(84))["bytes"]
    t_snap = time.perf_counter() - t0
    pieces, at = [], 0
    piece = 32 << 20
    while at < n:
        pieces.append(g.ask(86, json.dumps({"from": at, "to": min(n, at + piece)}).encode()))
        at += piece
    t_out = time.perf_counter() - t0 - t_snap
    t1 = time.perf_counter()
    for k, b in enumerate(pieces):
        flags = (1 if k == 0 else 0) | (2 if k == len(pieces) - 1 else 0)
        g.ask(85, bytes([flags]) + b)
    t_back = time.perf_counter() - t1
    print(f"snapshot round trip of {n:,} bytes in {len(pieces)} pieces: 84 {t_snap:.2f} s, "
          f"86 x {len(pieces)} {t_out:.2f} s, 85 x {len(pieces)} (load included) {t_back:.2f} s")
    g.close()


if __name__ == "__main__":
    main()
