#!/usr/bin/env python3
"""How soon a heads-up solve's Stop is answered on spots whose one iteration
takes many seconds. Usage: stop_timing.py ENGINE [SPOT ...] [--iterations N]

An iteration cannot end early without changing what the solve computes, so
Stop waits for the running one; what the player gets at once is how far it is.
Each spot runs in its own engine: estimate (op 25), create (op 1), then N
iterate requests of one iteration asked with a progress id (op 5, payload u32
1, u32 id), each timed from its request to its answer, with the time of every
progress note the engine sends ahead of the answer. Printed per iteration: its
seconds (the longest a Stop can wait for "Stopped"), the wait for "Stopped"
after a Stop at one second into it, the first and the largest gap between
notes (how old the figure a Stop shows can be), and the note count.

With --measure, the quality request that measures the solve after a Stop
(op 7, asked with a progress id as the page asks it) follows the iterations:
printed are its seconds, its notes, and the longest any figure stood from the
last iteration's last note to the measure's answer (the bar shows the
iteration's figure until the measure's first note).

--threads N sets the engine's pool to N threads (op 20) before the create.
--no-id asks the same iterations without a progress id (no notes): each
spot's deals are drawn from its fixed seed, so the nth iteration of a run
with and of a run without an id do the same work, and their seconds (and
the engine's processor seconds, steadier on a shared machine) tell what the
counting costs. Printed per iteration besides: the first move of the figure,
and the longest times between notes of different figures."""
import json
import os
import struct
import sys
import time

from engine_pipe import Engine

SIZES = [[{"bet": [75], "raise": [100]}] * 3, [{"bet": [75], "raise": [100]}] * 3]
SPOTS = {
    # Full ranges on the turn, one bet and one raise size: a 2.6 GB turn.
    "turn-full": {"board": "Qs 8d 3c 2h", "pot": 100, "stack": 1000, "ranges": ["", ""], "maxRaises": 2,
                  "sizes": SIZES, "maxMemoryMb": 12000},
    # Full ranges on the flop, 1,000 buckets, large texture.
    "flop-abstracted": {"board": "Qs 8d 3c", "pot": 10, "stack": 100, "ranges": ["", ""], "maxRaises": 3,
                        "sizes": SIZES, "maxMemoryMb": 12000,
                        "abstraction": {"buckets": 1000, "texture": "large"}},
}


def main():
    args = sys.argv[1:]
    iterations = 2
    measure = "--measure" in args
    if measure:
        args.remove("--measure")
    with_id = "--no-id" not in args
    if not with_id:
        args.remove("--no-id")
    threads = 0
    if "--threads" in args:
        i = args.index("--threads")
        threads = int(args[i + 1])
        del args[i:i + 2]
    if "--iterations" in args:
        i = args.index("--iterations")
        iterations = int(args[i + 1])
        del args[i:i + 2]
    engine, names = args[0], args[1:] or list(SPOTS)
    with open("/proc/loadavg") as f:
        print("load before:", f.read().split()[:3])
    for name in names:
        spot = json.dumps(SPOTS[name]).encode()
        with Engine(engine) as proc:
            _, body = proc.ask(25, 0, spot)
            est = json.loads(body)
            print(f"{name}: estimate {est['memoryBytes'] / 1e9:.2f} GB, hands {est['hands']}")
            if threads:
                proc.ask(20, 0, struct.pack("<I", threads))
                print(f"  threads {threads}")
            t0 = time.perf_counter()
            code, _ = proc.ask(1, 0, spot)
            print(f"  create {time.perf_counter() - t0:.1f} s")
            for it in range(iterations):
                start = time.perf_counter()
                cpu = proc.cpu_seconds()
                proc.send(5, code, struct.pack("<II", 1, 7) if with_id else struct.pack("<I", 1))
                _, _, seconds, notes = proc.answer_with_notes(start)
                cpu = proc.cpu_seconds() - cpu
                if not with_id:
                    print(f"  iteration {it + 1}: {seconds:.1f} s ({cpu:.1f} s of processor time) without a "
                          f"progress id; load {os.getloadavg()[0]:.0f}", flush=True)
                    last_note = start + seconds
                    continue
                # From each note to the next note of another figure.
                stills, since, figure = [], 0.0, 0
                for t, done, total in notes:
                    if done != figure:
                        stills.append((t - since, 100 * figure / total))
                        since, figure = t, done
                stills.append((seconds - since, 100 * figure / notes[-1][2] if notes else 0))
                stills.sort(reverse=True)
                moved = next((t for t, done, _ in notes if done > 0), seconds)
                times = [0.0] + [n[0] for n in notes]
                gaps = [b - a for a, b in zip(times, times[1:])]
                at_one = [n for n in notes if n[0] >= 1.0]
                shown = f"{100 * at_one[0][1] / at_one[0][2]:.0f} %" if at_one else "-"
                print(f"  iteration {it + 1}: {seconds:.1f} s ({cpu:.1f} s of processor time); "
                      f"Stop at 1 s waits {max(0.0, seconds - 1):.1f} s "
                      f"for Stopped, showing {shown} at once; first note {gaps[0] if gaps else float('nan'):.2f} s, "
                      f"largest gap {max(gaps) if gaps else float('nan'):.2f} s, {len(notes)} notes "
                      f"of {notes[-1][2] if notes else 0} units; first move {moved:.2f} s, longest between "
                      f"different figures {stills[0][0]:.2f} s (the longest three from "
                      f"{', '.join(f'{p:.1f} %: {t:.2f} s' for t, p in stills[:3])}); "
                      f"load {os.getloadavg()[0]:.0f}", flush=True)
                last_note = start + (notes[-1][0] if notes else 0.0)
            if measure:
                start = time.perf_counter()
                proc.send(7, code, struct.pack("<I", 9))
                _, _, now, notes = proc.answer_with_notes(start)
                moments = [last_note - start] + [n[0] for n in notes] + [now]
                stood = max(b - a for a, b in zip(moments, moments[1:]))
                print(f"  measure after Stop: {now:.1f} s, {len(notes)} notes, first note {moments[1]:.2f} s in; "
                      f"longest a figure stood from the last iteration note to the answer: {stood:.2f} s", flush=True)
    with open("/proc/loadavg") as f:
        print("load after:", f.read().split()[:3])


if __name__ == "__main__":
    main()
