#!/usr/bin/env python3
"""One iteration of a preflop or three-way solve through the real engine: its
wall time, the engine's CPU time over it and the CPU time of its busiest
thread (on idle cores the iteration lasts about as long as that thread
works; CPU / busiest is the cores it keeps busy), with the engine's peak
resident memory. Spots with few boards or
batches show whether an iteration spreads over the pool.

Usage: iteration_spread.py ENGINE [NAME...]
Each spot is created (op 41 or 71), then iterated with a budget of 0 ms
(op 42 or 72), which runs exactly one iteration. A refused spot prints its
sentence. With no NAME every spot below runs in turn, one engine each.
"""
import json
import struct
import sys
import time

from engine_pipe import Engine, Refused

# Full ranges at 18 bb in the pot and 91 bb behind: a walk costs 85 steps with
# three players, 41 with two.
THREE = {"players": 3, "board": "Jh Td 4c", "pot": 1800, "stack": 9100, "ranges": ["", "", ""]}
TWO = {"players": 2, "board": "Jh Td 4c", "pot": 1800, "stack": 9100, "ranges": ["", ""]}


def three(base, batches, walks):
    return dict(base, batches=batches, walks=walks)


# name: (create op, spot)
SPOTS = {
    "hu-1-board": (41, {"stack": 10000, "boards": 1, "deals": 4877967}),
    "hu-8-boards": (41, {"stack": 10000, "boards": 8, "deals": 609674}),
    "hu-9-boards": (41, {"stack": 10000, "boards": 9, "deals": 541996}),
    "six-1-board": (41, {"players": 6, "stack": 1000, "postflop": {"grain": "coarse"}, "boards": 1,
                         "deals": 3636181}),
    "six-8-boards": (41, {"players": 6, "stack": 1000, "postflop": {"grain": "coarse"}, "boards": 8,
                          "deals": 454363}),
    "six-180-boards": (41, {"players": 6, "stack": 1000, "postflop": {"grain": "coarse"}, "boards": 180,
                            "deals": 19500}),
    "hu-1-board-bound": (41, {"stack": 10000, "boards": 1, "deals": 609674}),
    "six-1-board-bound": (41, {"players": 6, "stack": 1000, "postflop": {"grain": "coarse"}, "boards": 1,
                               "deals": 454363}),
    "three-1-batch-bound": (71, three(THREE, 1, 882352)),
    "two-1-batch-bound": (71, three(TWO, 1, 1829268)),
    "three-1-batch": (71, three(THREE, 1, 7058823)),
    "three-8-batches": (71, three(THREE, 8, 882352)),
    "three-9-batches": (71, three(THREE, 9, 784313)),
    "two-1-batch": (71, three(TWO, 1, 14634146)),
    "two-8-batches": (71, three(TWO, 8, 1829268)),
    "two-64-batches": (71, three(TWO, 64, 228658)),
    "three-64-batches": (71, three(THREE, 64, 110294)),
}


def run(engine, name):
    op, spot = SPOTS[name]
    with Engine(engine) as e:
        try:
            e.ask(op, 0, json.dumps(spot).encode())
        except Refused as refusal:
            print(f"{name}: refused: {refusal.sentence}", flush=True)
            return
        before, t0 = e.thread_cpu_seconds(), time.perf_counter()
        try:
            e.ask(op + 1, 0, struct.pack("<I", 0))
        except Refused as refusal:
            print(f"{name}: iterate failed: {refusal.sentence}", flush=True)
            return
        wall = time.perf_counter() - t0
        after = e.thread_cpu_seconds()
        spent = [after[t] - before.get(t, 0.0) for t in after]
        cpu, busiest = sum(spent), max(spent)
        # On a loaded machine the wall time waits for cores; the busiest
        # thread's CPU time is what the iteration takes on idle cores (every
        # thread then runs unhindered, and the iteration ends with it).
        print(f"{name}: one iteration {wall:.2f} s wall, CPU {cpu:.1f} s, busiest thread {busiest:.1f} s "
              f"(CPU / busiest {cpu / max(busiest, 1e-9):.1f}), peak {e.peak_bytes() / 2**20:.0f} MiB", flush=True)


def main():
    engine = sys.argv[1]
    for name in sys.argv[2:] or list(SPOTS):
        run(engine, name)


if __name__ == "__main__":
    main()
