#!/usr/bin/env python3
"""How the per cent of a long heads-up iteration follows its time. Usage:
iteration_pace.py ENGINE [SPOT] [--threads N] [--iterations N]

SPOT is one of stop_timing.py's (default "flop-abstracted": full ranges on
Qs 8d 3c, 1,000 buckets, large texture, cap 3). Each iteration is one iterate
request asked with a progress id (op 5, u32 1, u32 id); printed per iteration:
its seconds, the first note with work done, the per cent at each tenth of its
time (the last note before it), and the most the per cent stood from the share
of the iteration's time at any note."""
import json
import struct
import sys
import time

from engine_pipe import Engine
from stop_timing import SPOTS


def main():
    args = sys.argv[1:]
    threads, iterations = 8, 3
    for flag in ("--threads", "--iterations"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1])
            del args[i:i + 2]
            if flag == "--threads":
                threads = value
            else:
                iterations = value
    engine, name = args[0], (args[1] if len(args) > 1 else "flop-abstracted")
    payload = json.dumps(SPOTS[name]).encode()
    with Engine(engine) as proc:
        proc.ask(20, 0, struct.pack("<I", threads))
        session, _ = proc.ask(1, 0, payload)
        for n in range(iterations):
            start = time.perf_counter()
            proc.send(5, session, struct.pack("<II", 1, 100 + n))
            _, _, seconds, notes = proc.answer_with_notes(start)
            moved = next((at for at, done, _ in notes if done > 0), None)
            worst = max((abs(done / total - at / seconds) for at, done, total in notes), default=0.0)
            tenths = []
            for k in range(1, 10):
                seen = [done / total for at, done, total in notes if at <= seconds * k / 10]
                tenths.append(f"{100 * seen[-1]:.0f}" if seen else "-")
            first = f"{moved:.2f} s" if moved is not None else "none"
            print(f"{name}, {threads} threads, iteration {n + 1}: {seconds:.1f} s, {len(notes)} notes, first "
                  f"with work {first}; per cent at each tenth of the time: {' '.join(tenths)}; "
                  f"most from the time's share {100 * worst:.1f} points", flush=True)


if __name__ == "__main__":
    main()
