#!/usr/bin/env python3
"""The three-way engine's progress notes while it saves to a path: how many, how far apart in time and in
bytes, through the real engine over its stdin.

Usage: threeway_notes.py ENGINE FOLDER [SPOT_JSON]
The default spot is a three-player flop of a few tens of MB.
"""
import json
import os
import struct
import subprocess
import sys
import time

DEFAULT = {"players": 3, "board": "Jh Td 4c", "pot": 900, "stack": 1000, "ranges": ["", "", ""]}


def main():
    engine, folder = sys.argv[1], sys.argv[2]
    spot = json.loads(sys.argv[3]) if len(sys.argv) > 3 else DEFAULT
    path = os.path.join(folder, "notes.plosolve")
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def send(op, arg, payload=b""):
        p.stdin.write(struct.pack("<III", op, arg, len(payload)) + payload)
        p.stdin.flush()

    def frame():
        code, n = struct.unpack("<qI", p.stdout.read(12))
        return code, p.stdout.read(n)

    send(71, 0, json.dumps(spot).encode())
    code, body = frame()
    if code != 0:
        raise SystemExit(body.decode(errors="replace"))
    send(72, 0, struct.pack("<I", 200))
    frame()
    print(f"load {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    t0 = time.perf_counter()
    send(96, 7, struct.pack("<I", 0) + path.encode())
    notes = []
    while True:
        code, body = frame()
        at = time.perf_counter() - t0
        if code != -2:
            break
        done, total = struct.unpack("<QQ", body)
        notes.append((at, done, total))
    size = json.loads(body)["bytes"]
    gaps = [b[0] - a[0] for a, b in zip(notes, notes[1:])]
    steps = [b[1] - a[1] for a, b in zip(notes, notes[1:])]
    print(f"save of {size / 2**20:.1f} MiB in {time.perf_counter() - t0:.2f} s: {len(notes)} notes, "
          f"first at {notes[0][0] * 1000:.0f} ms ({notes[0][1] / 2**20:.2f} MiB), "
          f"longest gap {max(gaps, default=0) * 1000:.0f} ms, largest step {max(steps, default=0) / 2**20:.2f} MiB")
    p.stdin.close()
    p.wait()
    os.remove(path)


if __name__ == "__main__":
    main()
