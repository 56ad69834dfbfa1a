#!/usr/bin/env python3
"""A three-way open over stdin, as the page asks for it: the engine's progress notes (the longest gaps between
two, where they fell, whether a count went back), then the requests the page makes once the engine holds the solve
(estimate, the three seats' hands, the root node), each timed.

Usage: threeway_open_notes.py ENGINE FILE [OFFSET]
FILE is a saved three-player solve (".plosolve", e.g. what bench/progress_timing.sh's three-way case wrote); OFFSET
is where its "QV3W0001" block starts, found in its first 64 MiB when absent. THREADS sets the engine's threads (8).
"""
import json
import os
import struct
import sys
import time

from engine_pipe import Engine


def block_config(head, offset):
    """The block's configuration with its ranges, as the page sends it in the estimate."""
    h = struct.unpack_from("<I", head, offset + 8)[0]
    config = dict(json.loads(head[offset + 12:offset + 12 + h])["config"])
    at = offset + 12 + h
    count = struct.unpack_from("<I", head, at)[0]
    at += 4
    config["ranges"] = []
    for _ in range(count):
        n = struct.unpack_from("<I", head, at)[0]
        config["ranges"].append(head[at + 4:at + 4 + n].decode())
        at += 4 + n
    return config


def main():
    engine, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        head = f.read(64 << 20)
    offset = int(sys.argv[3]) if len(sys.argv) > 3 else head.find(b"QV3W0001")
    config = block_config(head, offset)
    with Engine(engine) as p:
        p.ask(20, 0, struct.pack("<I", int(os.environ.get("THREADS", "8"))))
        print(f"load {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; file {os.path.getsize(path):,} bytes, block at {offset:,}")
        t0 = time.perf_counter()
        p.send(97, 7, json.dumps({"path": os.path.abspath(path), "offset": offset}).encode())
        code, _, t, notes = p.answer_with_notes(t0)
        notes = [(at, done, total) for at, done, total in notes]
        print(f"open answered after {t * 1000:.0f} ms (code {code}), {len(notes)} notes")
        gaps = []
        last = (0.0, 0, 0)
        for n in notes:
            gaps.append((n[0] - last[0], last[1], n[1]))
            last = n
        gaps.append((t - last[0], last[1], "the answer"))
        for gap, after, to in sorted(gaps, key=lambda g: g[0], reverse=True)[:5]:
            print(f"  {gap * 1000:.0f} ms between the note at {after:,} bytes and {to if isinstance(to, str) else f'{to:,} bytes'}")
        print("  first notes (ms, bytes):", [(round(n[0] * 1000), n[1]) for n in notes[:6]])
        print("  a count went back:", any(b[1] < a[1] for a, b in zip(notes, notes[1:])))
        asks = [("estimate", 70, json.dumps(config).encode())]
        asks += [(f"hands of seat {s}", 75, struct.pack("<I", s)) for s in range(3)]
        asks += [("root node", 74, struct.pack("<II", 0, 0))]
        for name, op, payload in asks:
            t1 = time.perf_counter()
            code, body = p.ask(op, 0, payload)
            print(f"{name}: {1000 * (time.perf_counter() - t1):.0f} ms (code {code}, {len(body):,} bytes)")


if __name__ == "__main__":
    main()
