#!/usr/bin/env python3
"""A three-way save's display value: peak memory and time of the engine for a
save (op 79) with a display of 999,000 zeros (2 MB), three such saves, and a
listing (op 78) of the three files, each beside a run that only creates the
solve. Usage: threeway_display_bench.py ENGINE [RUNS] (needs GNU time)"""
import os, subprocess, sys, tempfile, time

from engine_pipe import frame

SPOT = b'{"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]}'
DISPLAY = b"[" + b",".join([b"0"] * 999_000) + b"]"

def run(engine, stream, env):
    # GNU time starts the engine from a small process: a child's peak counts
    # what it held before exec, which this script's copy would swell.
    with tempfile.TemporaryFile() as f, tempfile.NamedTemporaryFile("r") as report:
        f.write(stream)
        f.seek(0)
        start = time.monotonic()
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M", engine], stdin=f,
                       stdout=subprocess.DEVNULL, env=env, check=True)
        elapsed = time.monotonic() - start
        return int(report.read().split()[-1]) / 1024, elapsed

def main():
    engine, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, QUORVANTA_PREFLOP_DIR=folder)
        streams = [
            ("create only", frame(71, 0, SPOT)),
            ("save, 2 MB display", frame(71, 0, SPOT) + frame(79, 0, b'{"name":"d1","display":' + DISPLAY + b"}")),
            ("three saves", frame(71, 0, SPOT) + b"".join(
                frame(79, 0, b'{"name":"d%d","display":' % n + DISPLAY + b"}") for n in (1, 2, 3))),
            ("listing of three", frame(71, 0, SPOT) + frame(78)),
        ]
        for name, stream in streams:
            figures = [run(engine, stream, env) for _ in range(runs)]
            peak = max(p for p, _ in figures)
            times = sorted(t for _, t in figures)
            print(f"{name:20s} peak {peak:7.1f} MiB   time {times[0]:.2f}-{times[-1]:.2f} s")

main()
