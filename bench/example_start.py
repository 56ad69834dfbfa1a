#!/usr/bin/env python3
"""Engine start to the example spot's first iteration, as the window asks it.

    example_start.py ENGINE [ROUNDS] [THREADS]

Spawns the engine, sends the example spot the page loads with "Open the
example" (QsJd8h7h, pot 54, stack 108, the shipped ranges, the page's default
sizes), then the requests the page's worker sends before solving (the
session's information and both players' hands) and one iteration, then a
quality check (operation 7, what the status bar shows first). The first
request is the system report (operation 22), which the window asks first. Prints the
time of each leg from the spawn. THREADS (default: the engine's own, all
logical cores) is set through operation 20 before the build, as the window
does when the user picked a count. Each round is a fresh process.
"""
import json
import os
import struct
import sys
import time

from engine_pipe import Engine

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "desktop", "page", "public", "samples")


def example_spot():
    with open(os.path.join(SAMPLES, "example-oop.txt")) as f:
        oop = f.read()
    with open(os.path.join(SAMPLES, "example-ip.txt")) as f:
        ip = f.read()
    street = {"bet": [50, 100], "raise": [100]}
    return {
        "board": "QsJd8h7h", "pot": 54, "stack": 108, "bigBlind": 2, "ranges": [oop, ip],
        "sizes": [[street] * 3, [street] * 3], "maxRaises": 4, "allinThreshold": 0.15,
        "rakePct": 0, "rakeCap": 0, "maxMemoryMb": 3000,
    }


def one_round(path, spot_bytes, threads):
    start = time.perf_counter()
    legs = []
    with Engine(path) as engine:
        engine.ask(22)
        legs.append(("engine answers", time.perf_counter() - start))
        if threads:
            engine.ask(20, 0, struct.pack("<I", threads))
        sid, _ = engine.ask(1, 0, spot_bytes)
        legs.append(("example built", time.perf_counter() - start))
        engine.ask(3, sid)
        engine.ask(4, sid, struct.pack("<I", 0))
        engine.ask(4, sid, struct.pack("<I", 1))
        legs.append(("information and hands", time.perf_counter() - start))
        engine.ask(5, sid, struct.pack("<I", 1))
        legs.append(("first iteration answered", time.perf_counter() - start))
        engine.ask(7, sid)
        legs.append(("first quality answered", time.perf_counter() - start))
    return legs


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    engine = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    spot_bytes = json.dumps(example_spot()).encode()
    for r in range(rounds):
        legs = one_round(engine, spot_bytes, threads)
        print(f"round {r + 1}: " + ", ".join(f"{name} {1000 * t:.0f} ms" for name, t in legs))


if __name__ == "__main__":
    main()
