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
import sys
import time

from engine_pipe import Engine, Refused

BIG = {"players": 3, "board": "Jh Td 4c", "pot": 900, "stack": 10000, "ranges": ["", "", ""],
       "precision": "half", "postflop": {"bet": [50, 100], "raise": [100]}}
DEFAULT = {"players": 3, "board": "Jh Td 4c", "pot": 900, "stack": 1000, "ranges": ["", "", ""]}


def ask(engine, op, payload=b""):
    """The body of an answer that must be code 0."""
    code, body = engine.ask(op, 0, payload)
    if code != 0:
        raise SystemExit(f"operation {op} failed: code {code}")
    return body


def timed(f):
    t0 = time.perf_counter()
    r = f()
    return r, time.perf_counter() - t0


def main():
    engine, folder = sys.argv[1], sys.argv[2]
    spot = json.loads(sys.argv[3]) if len(sys.argv) > 3 else BIG
    path = os.path.join(folder, "bench.plosolve")

    e = Engine(engine)
    built, t_create = timed(lambda: json.loads(ask(e, 71, json.dumps(spot).encode())))
    memory = built["memoryBytes"]
    print(f"create: {t_create:.2f} s, memoryBytes {memory:,}")
    saved, t_save = timed(lambda: json.loads(ask(e, 96, struct.pack("<I", 0) + path.encode())))
    size = saved["bytes"]
    print(f"save 96: {size:,} bytes in {t_save:.2f} s = {size / t_save / 1e9:.2f} GB/s")
    e.close()

    os.system("sync")
    f = Engine(engine)
    before = f.peak_bytes()
    _, t_open = timed(lambda: ask(f, 97, json.dumps({"path": path, "offset": 0}).encode()))
    peak = f.peak_bytes()
    print(f"open 97: {t_open:.2f} s = {size / t_open / 1e9:.2f} GB/s (file possibly in the page cache)")
    print(f"engine peak resident: {peak:,} bytes before open {before:,}; memoryBytes {memory:,} "
          f"({100.0 * peak / memory:.1f}% of it)")
    f.close()
    os.remove(path)

    g = Engine(engine)
    ask(g, 71, json.dumps(DEFAULT).encode())
    ask(g, 72, struct.pack("<I", 0))
    t0 = time.perf_counter()
    n = json.loads(ask(g, 84))["bytes"]
    t_snap = time.perf_counter() - t0
    pieces, at = [], 0
    piece = 32 << 20
    while at < n:
        pieces.append(ask(g, 86, json.dumps({"from": at, "to": min(n, at + piece)}).encode()))
        at += piece
    t_out = time.perf_counter() - t0 - t_snap
    t1 = time.perf_counter()
    for k, b in enumerate(pieces):
        flags = (1 if k == 0 else 0) | (2 if k == len(pieces) - 1 else 0)
        ask(g, 85, bytes([flags]) + b)
    t_back = time.perf_counter() - t1
    print(f"snapshot round trip of {n:,} bytes in {len(pieces)} pieces: 84 {t_snap:.2f} s, "
          f"86 x {len(pieces)} {t_out:.2f} s, 85 x {len(pieces)} (load included) {t_back:.2f} s")
    g.close()


if __name__ == "__main__":
    try:
        main()
    except Refused as refusal:
        sys.exit(str(refusal))
