#!/usr/bin/env python3
"""Peak resident memory of one engine process against the complete figure a
create compares with the memory available (`requiredBytes` of operations 40
and 70). Usage: memory_peaks.py ENGINE [GAME ...] [--iterations N] [--threads N]

Each game runs in its own engine: estimate, create, then N one-iteration
slices; VmHWM of the process is read after each step. "Held" is the peak less
the resident size of the engine before the estimate (its program and threads),
which the memory available to a create already leaves out.

--reopen (preflop games): the solve is then saved (op 49) under a temporary
documents folder and opened (op 50) in a new engine, which writes every cell:
what the solve holds once its tables are written, against the same figure."""
import json
import os
import struct
import tempfile
import subprocess
import sys
import time

HU = {"stack": 10000, "raises": [100], "boards": 360, "deals": 400}
GAMES = {
    # docs/benchmarks.md, "Heads-up preflop solver": 100 bb, raises [100], 400 deals.
    "hu-fine": ("preflop", HU),
    "hu-coarse": ("preflop", {**HU, "postflop": {"grain": "coarse"}}),
    # The case: a control-variate snapshot of 60 boards.
    "hu-cv": ("preflop", {"stack": 10000, "postflop": {"grain": "coarse"}, "controlVariate": True,
                          "freshDeals": False, "chainDeals": False, "boards": 60, "deals": 500}),
    # "Multi-player preflop solver": 100 bb, raises [100], no open limp, coarse, 500 deals.
    **{f"mp{players}-{precision}": ("preflop", {
        "players": players, "stack": 10000, "raises": [100], "openLimp": False,
        "postflop": {"grain": "coarse"}, "deals": 500, "precision": precision})
       for players in (3, 4) for precision in ("full", "halfRegrets", "half", "compact")},
    # "Three-way flop solver": full ranges, pot 18 bb, 91 bb behind, "half".
    "tw-rainbow": ("threeway", {"players": 3, "board": "Jh Td 4c", "pot": 1800, "stack": 9100,
                                "ranges": ["", "", ""]}),
    "tw-monotone": ("threeway", {"players": 3, "board": "Jh Th 4h", "pot": 1800, "stack": 9100,
                                 "ranges": ["", "", ""]}),
}
OPS = {"preflop": (40, 41, 42), "threeway": (70, 71, 72)}


def ask(proc, op, argument=0, payload=b""):
    proc.stdin.write(struct.pack("<III", op, argument, len(payload)) + payload)
    proc.stdin.flush()
    code, length = struct.unpack("<qI", proc.stdout.read(12))
    body = proc.stdout.read(length)
    if code == -1:
        raise RuntimeError(f"op {op} refused: {body.decode()}")
    return body


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    return 0


def hwm(pid):
    return status(pid, "VmHWM")


def reopened(name, payload_name, env):
    """The peak held by a new engine that opens the saved solve."""
    proc = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    try:
        ask(proc, 22)
        base = status(proc.pid, "VmRSS")
        start = time.time()
        ask(proc, 50, 0, payload_name)
        return hwm(proc.pid) - base, time.time() - start
    finally:
        proc.stdin.close()
        proc.wait()


def run(name, iterations, threads, reopen=False):
    kind, spot = GAMES[name]
    estimate_op, create_op, iterate_op = OPS[kind]
    payload = json.dumps(spot).encode()
    folder = tempfile.TemporaryDirectory(prefix="memory_peaks_")
    env = dict(os.environ, XDG_DOCUMENTS_DIR=folder.name, XDG_DATA_HOME=folder.name)
    payload_name = json.dumps({"name": name}).encode()
    reopen = reopen and kind == "preflop"
    proc = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    try:
        if threads:
            ask(proc, 20, 0, struct.pack("<I", threads))
        ask(proc, 22)
        base = status(proc.pid, "VmRSS")
        figures = json.loads(ask(proc, estimate_op, 0, payload))
        formula = figures["memoryBytes"]
        complete = figures["requiredBytes"]
        start = time.time()
        ask(proc, create_op, 0, payload)
        peaks = [hwm(proc.pid)]
        for _ in range(iterations):
            ask(proc, iterate_op, 0, struct.pack("<I", 0))
            peaks.append(hwm(proc.pid))
        seconds = time.time() - start
        # Clearing the averages (operation 46) writes every page of the sums
        # and values, pages a short run's walks may not have reached yet.
        if reopen:
            ask(proc, 49, 0, payload_name)
        cleared = ""
        if kind == "preflop":
            ask(proc, 46)
            cleared = f", after clearing the averages {hwm(proc.pid) / 1e6:.1f} MB"
    finally:
        proc.stdin.close()
        proc.wait()
    if reopen:
        held_open, open_seconds = reopened(name, payload_name, env)
        cleared += (f"; saved and opened in a new engine: held {held_open / 1e6:.1f} MB "
                    f"({held_open / complete:.3f} x), open {open_seconds:.1f} s")
    folder.cleanup()
    mb = 1e6
    trail = " ".join(f"{p / mb:.1f}" for p in peaks)
    held = peaks[-1] - base
    print(f"{name}: memoryBytes {formula / mb:.1f} MB, complete {complete / mb:.1f} MB, "
          f"peak {peaks[-1] / mb:.1f} MB, before {base / mb:.1f} MB, held {held / mb:.1f} MB, "
          f"held/complete {held / complete:.3f}, {seconds:.1f} s; "
          f"after create and each iteration: {trail}{cleared}", flush=True)


if __name__ == "__main__":
    ENGINE = sys.argv[1]
    rest = sys.argv[2:]
    count = 6
    threads = 0
    reopen = "--reopen" in rest
    if reopen:
        rest.remove("--reopen")
    if "--threads" in rest:
        i = rest.index("--threads")
        threads = int(rest[i + 1])
        del rest[i:i + 2]
    if "--iterations" in rest:
        i = rest.index("--iterations")
        count = int(rest[i + 1])
        del rest[i:i + 2]
    for game in rest or list(GAMES):
        run(game, count, threads, reopen)
