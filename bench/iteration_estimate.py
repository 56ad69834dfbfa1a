#!/usr/bin/env python3
"""How long one heads-up iteration takes for each kind of spot the Postflop
setup builds, against the engine's memory estimate, to set the setup's "One
iteration may take about N s here". Usage:

  iteration_estimate.py ENGINE [SPOT ...] [--threads N] [--iterations N] [--max-gb G]

Each spot runs in its own engine, one after another: threads (op 20), estimate
(op 25), create (op 1), then N iterate requests of one iteration each (op 5),
each timed from request to answer. The spots are the setup's own: bets 50 and
100 %, raise 100 %, four bets and raises a street, all-in at 15 %, flops with 30
strength buckets and medium texture; ranges are a random spread of the named
number of hands a side ("full" is every hand). A spot whose estimate is above
--max-gb (default 5) is skipped, so that no run takes more than that. Printed
per spot: the estimate, the peak resident memory, the first iteration and the
median of the others, and seconds per GB of estimate; beside them the
processor time of an iteration over the threads, which is what a quiet machine
would take were the threads never kept waiting (a floor on a busy machine)."""
import json
import os
import random
import statistics
import struct
import sys
import time

from engine_pipe import Engine

SIZES = [[{"bet": [50, 100], "raise": [100]}] * 3] * 2
TREE = {"sizes": SIZES, "maxRaises": 4, "allinThreshold": 0.15, "rakePct": 0, "rakeCap": 0, "bigBlind": 2,
        "maxMemoryMb": 12000}
FLOP = {"buckets": 30, "texture": "medium", "boards": 24, "seed": 0}

# name: (board, pot, stack, hands a side or None for every hand, abstraction or None)
SPOTS = {
    "river-full": ("Qs Jd 8h 7h 4s", 54, 108, None, None),
    "turn-20k": ("Qs Jd 8h 7h", 54, 108, 20000, None),
    "turn-60k": ("Qs Jd 8h 7h", 54, 108, 60000, None),
    "flop-turn-exact-10k": ("Qs 8d 3c", 11, 194, 10000, {**FLOP, "turnExact": True}),
    "flop-turn-exact-30k": ("Qs 8d 3c", 11, 194, 30000, {**FLOP, "turnExact": True}),
    "flop-buckets-3k": ("Qs 8d 3c", 11, 194, 3000, {**FLOP, "turnExact": False}),
    "flop-buckets-30k": ("Qs 8d 3c", 11, 194, 30000, {**FLOP, "turnExact": False}),
    "flop-buckets-full": ("Qs 8d 3c", 11, 194, None, {**FLOP, "turnExact": False}),
    # As a young preflop line hands a flop over: pot 12, 100 behind (the full ranges take about 11.7 GB).
    "handover-flop-full": ("Qs 8d 3c", 12, 100, None, {**FLOP, "turnExact": True}),
    "handover-flop-60k": ("Qs 8d 3c", 12, 100, 60000, {**FLOP, "turnExact": True}),
    "handover-flop-100k": ("Qs 8d 3c", 12, 100, 100000, {**FLOP, "turnExact": True}),
    "handover-turn-full": ("Qs 8d 3c 2h", 12, 100, None, None),
}


def spread(board, n, seed):
    dead = set(board.split())
    deck = [r + s for r in "23456789TJQKA" for s in "cdhs" if r + s not in dead]
    rng = random.Random(seed)
    seen = set()
    while len(seen) < n:
        seen.add("".join(sorted(rng.sample(deck, 4))))
    return ",".join(sorted(seen))


def spot_of(name):
    board, pot, stack, hands, abstraction = SPOTS[name]
    ranges = ["", ""] if hands is None else [spread(board, hands, 1), spread(board, hands, 2)]
    spot = {"board": board, "pot": pot, "stack": stack, "ranges": ranges, **TREE}
    if abstraction:
        spot["abstraction"] = abstraction
    return spot


def main():
    args = sys.argv[1:]
    options = {"--threads": 7, "--iterations": 3, "--max-gb": 5.0}
    for key in list(options):
        if key in args:
            i = args.index(key)
            options[key] = type(options[key])(args[i + 1])
            del args[i:i + 2]
    engine, names = args[0], args[1:] or list(SPOTS)
    print(f"load before: {os.getloadavg()[0]:.1f}; threads {options['--threads']}", flush=True)
    for name in names:
        spot = json.dumps(spot_of(name)).encode()
        with Engine(engine) as proc:
            proc.ask(20, 0, struct.pack("<I", options["--threads"]))
            _, body = proc.ask(25, 0, spot)
            gb = json.loads(body)["memoryBytes"] / 1e9
            if gb > options["--max-gb"]:
                print(f"{name}: estimate {gb:.2f} GB, above {options['--max-gb']} GB: skipped", flush=True)
                continue
            t0 = time.monotonic()
            code, _ = proc.ask(1, 0, spot)
            created = time.monotonic() - t0
            seconds, cpu = [], []
            for _ in range(options["--iterations"]):
                t0, c0 = time.monotonic(), proc.cpu_seconds()
                proc.ask(5, code, struct.pack("<I", 1))
                seconds.append(time.monotonic() - t0)
                cpu.append(proc.cpu_seconds() - c0)
            rest = statistics.median(seconds[1:]) if len(seconds) > 1 else seconds[0]
            # On a busy machine the wall time says more of the others than of the engine: its processor time over
            # the threads is what a quiet machine would take, were the threads never waiting on one another.
            quiet = (statistics.median(cpu[1:]) if len(cpu) > 1 else cpu[0]) / options["--threads"]
            print(f"{name}: estimate {gb:.2f} GB, peak {proc.status_number('VmHWM') / 1000:.0f} MB, create {created:.1f} s, "
                  f"iteration 1 {seconds[0]:.2f} s, then {rest:.2f} s ({', '.join(f'{s:.2f}' for s in seconds[1:])}), "
                  f"{rest / gb:.2f} s per GB; processor time / threads {quiet:.2f} s = {quiet / gb:.2f} s per GB, load {os.getloadavg()[0]:.1f}", flush=True)
    print(f"load after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
