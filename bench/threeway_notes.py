#!/usr/bin/env python3
"""The three-way engine's progress notes while it saves to a path: how many, how far apart in time and in
bytes, through the real engine over its stdin.

Usage: threeway_notes.py ENGINE FOLDER [SPOT_JSON]
The default spot is a three-player flop of a few tens of MB.
"""
import json
import os
import struct
import sys
import time

from engine_pipe import Engine, Refused

DEFAULT = {"players": 3, "board": "Jh Td 4c", "pot": 900, "stack": 1000, "ranges": ["", "", ""]}


def main():
    engine, folder = sys.argv[1], sys.argv[2]
    spot = json.loads(sys.argv[3]) if len(sys.argv) > 3 else DEFAULT
    path = os.path.join(folder, "notes.plosolve")
    with Engine(engine) as p:
        p.ask(71, 0, json.dumps(spot).encode())
        p.ask(72, 0, struct.pack("<I", 200))
        print(f"load {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        t0 = time.perf_counter()
        p.send(96, 7, struct.pack("<I", 0) + path.encode())
        _, body, _, notes = p.answer_with_notes(t0)
        size = json.loads(body)["bytes"]
        gaps = [b[0] - a[0] for a, b in zip(notes, notes[1:])]
        steps = [b[1] - a[1] for a, b in zip(notes, notes[1:])]
        print(f"save of {size / 2**20:.1f} MiB in {time.perf_counter() - t0:.2f} s: {len(notes)} notes, "
              f"first at {notes[0][0] * 1000:.0f} ms ({notes[0][1] / 2**20:.2f} MiB), "
              f"longest gap {max(gaps, default=0) * 1000:.0f} ms, largest step {max(steps, default=0) / 2**20:.2f} MiB")
    os.remove(path)


if __name__ == "__main__":
    try:
        main()
    except Refused as refusal:
        sys.exit(str(refusal))
