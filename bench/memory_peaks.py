#!/usr/bin/env python3
"""Peak resident memory of one engine process against the complete figure a
create compares with the memory available (`requiredBytes` of operations 25,
40 and 70). Usage: memory_peaks.py ENGINE [GAME ...] [--iterations N] [--threads N]
[--deeper] [--measure] [--steer] [--reopen]

Heads-up games (hu-*) iterate one iteration a step and ask for the quality
the page asks for after it (operation 7); the big ones need 5-13 GB. Then
they answer what a user asks of a solve, each step's peak read after it: a
run-out report (operation 18) at the first chance node after two checks, the
equity (10) and the node view (9) there and at the root, and a save (the
snapshot of operation 16). "peak/complete" is the highest of them.

Each game runs in its own engine: estimate, create, then N one-iteration
slices; VmHWM of the process is read after each step. "Held" is the peak less
the resident size of the engine before the estimate (its program and threads),
which the memory available to a create already leaves out.

--steer (heads-up): after the iterations, a lock of the root at its play
(op 11), a profile of the second player (op 13: fold 0.2, raise 0.1, bet 0.1)
and an iteration, before what a user asks; "info requiredBytes" is the figure
operation 3 answers after them.

--deeper (heads-up flops): the node views after a turn and a river card
(an abstracted flop keeps that turn's river data for later views), a save
then (beside that data) and an iteration after them, before the save; --measure: a whole measure (op 8)
before the save.

--reopen (preflop games): the solve is then saved (op 49) under a temporary
documents folder and opened (op 50) in a new engine, which writes every cell:
what the solve holds once its tables are written, against the same figure."""
import json
import os
import random
import struct
import tempfile
import sys
import time

from engine_pipe import Engine, peak_bytes as hwm, resident_bytes

HU = {"stack": 10000, "raises": [100], "boards": 360, "deals": 400}


def spread_hands(board, n, seed):
    """`n` distinct hands that fit `board`, drawn with a fixed seed."""
    ranks, suits = "23456789TJQKA", "cdhs"
    dead = {board[i:i + 2] for i in range(0, len(board), 2)}
    live = [r + s for r in ranks for s in suits if r + s not in dead]
    draw = random.Random(seed)
    hands = set()
    while len(hands) < n:
        hands.add("".join(sorted(draw.sample(live, 4))))
    return " ".join(sorted(hands))


# The page's default sizes on every street, and its default abstraction.
PAGE_SIZES = [[{"bet": [50, 100], "raise": [100]}] * 3] * 2
ONE_SIZE = [[{"bet": [75], "raise": [100]}] * 3] * 2
PAGE_ABSTRACTION = {"buckets": 30, "texture": "medium", "boards": 24, "seed": 0, "turnExact": True}


def heads_up(board, pot, sizes, hands=0, abstraction=None):
    spot = {"board": board, "pot": pot, "stack": 100, "maxRaises": 4, "maxMemoryMb": 100000, "sizes": sizes,
            "ranges": ["", ""] if hands == 0 else [spread_hands(board.replace(" ", ""), hands, seed)
                                                   for seed in (1, 2)]}
    if abstraction:
        spot["abstraction"] = abstraction
    return spot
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
    # Heads-up: a full-range flop as a young preflop line hands it over
    # (pot 12, 100 behind, the page's sizes and abstraction; about 11.7 GB),
    # a full-range exact turn with one size, and two smaller spots.
    "hu-flop-full": ("headsup", heads_up("Qs 8d 3c", 12, PAGE_SIZES, abstraction=PAGE_ABSTRACTION)),
    "hu-turn-full": ("headsup", heads_up("Qs 8d 3c 2h", 10, ONE_SIZE)),
    "hu-flop-12k": ("headsup", heads_up("Qs 8d 3c", 12, PAGE_SIZES, 12000, PAGE_ABSTRACTION)),
    "hu-turn-3k": ("headsup", heads_up("Qs 8d 3c 2h", 6, PAGE_SIZES, 3000)),
    # One of each kind at a size one process can hold beside other work:
    # the exact turn with cap 2 (about 3.4 GB), a full-range river, an exact
    # flop of 1,500 hands a side (a full-range one needs hundreds of GB) and
    # full-range abstracted flops at 30 and 1,000 buckets, turn in buckets.
    "hu-turn-full-cap2": ("headsup", {**heads_up("Qs 8d 3c 2h", 10, ONE_SIZE), "maxRaises": 2}),
    "hu-river-full": ("headsup", heads_up("Qs 8d 3c 2h Kd", 10, PAGE_SIZES)),
    "hu-flop-exact-1k": ("headsup", heads_up("Qs 8d 3c", 10, ONE_SIZE, 1000)),
    "hu-flop-30-full": ("headsup", heads_up("Qs 8d 3c", 10, ONE_SIZE, abstraction={"buckets": 30})),
    "hu-flop-1000-full": ("headsup", heads_up("Qs 8d 3c", 10, ONE_SIZE,
                                              abstraction={"buckets": 1000, "texture": "large"})),
    # The abstracted flops at 20,000 hands a side: a full-range run-out
    # report at the flop takes many CPU-minutes.
    "hu-flop-30-20k": ("headsup", heads_up("Qs 8d 3c", 10, ONE_SIZE, 20000, {"buckets": 30})),
    "hu-flop-1000-20k": ("headsup", heads_up("Qs 8d 3c", 10, ONE_SIZE, 20000,
                                             {"buckets": 1000, "texture": "large"})),
}
OPS = {"preflop": (40, 41, 42), "threeway": (70, 71, 72), "headsup": (25, 1, 5)}


def ask(proc, op, argument=0, payload=b"", code_too=False):
    code, body = proc.ask(op, argument, payload)
    return (code, body) if code_too else body


def reopened(name, payload_name, env):
    """The peak held by a new engine that opens the saved solve."""
    proc = Engine(ENGINE, env=env)
    try:
        ask(proc, 22)
        base = resident_bytes(proc.pid)
        start = time.time()
        ask(proc, 50, 0, payload_name)
        return hwm(proc.pid) - base, time.time() - start
    finally:
        proc.close()


def path_bytes(steps):
    return struct.pack(f"<I{len(steps)}i", len(steps), *steps)


def live_codes(board):
    """The codes of the cards not on `board`, lowest first (rank x 4 + suit)."""
    ranks, suits = "23456789TJQKA", "cdhs"
    dead = {board[i:i + 2] for i in range(0, len(board), 2)}
    return [r * 4 + s for r in range(13) for s in range(4) if ranks[r] + suits[s] not in dead]


def steer(proc, session):
    """A lock of the root at its play, a profile of the second player and an
    iteration after them, each step's peak read after it; and the figure the
    session answers then."""
    steps = []
    for what, op, payload in (("lock", 11, path_bytes([]) + struct.pack("<I", 0)),
                              ("profile", 13, struct.pack("<I5fI", 1, 0.2, 0.1, 0.1, 0, 0, 1)),
                              ("iteration after them", 5, struct.pack("<I", 1))):
        start = time.time()
        ask(proc, op, session, payload)
        steps.append((f"{what} ({time.time() - start:.1f} s)", hwm(proc.pid)))
        print(f"  {what}: {time.time() - start:.1f} s, peak {hwm(proc.pid) / 1e6:.1f} MB", flush=True)
    return steps, json.loads(ask(proc, 3, session))["requiredBytes"]


def user_requests(proc, session, spot, deeper=False, measure=False):
    """What a user asks of a heads-up solve, each request's peak after it.
    `deeper` adds, on a flop, the node views after a turn and a river card
    (an abstracted flop's view keeps the turn's river data) and an iteration
    after them; `measure` a whole measure (op 8) before the save."""
    steps = []

    def step(what, op, payload=b""):
        start = time.time()
        ask(proc, op, session, payload)
        steps.append((f"{what} ({time.time() - start:.1f} s)", hwm(proc.pid)))
        print(f"  {what}: {time.time() - start:.1f} s, peak {hwm(proc.pid) / 1e6:.1f} MB", flush=True)

    # Two checks lead to a chance node on every street but the river.
    chance = [0, 0]
    if len(spot["board"].split()) < 5:
        step("run-out report", 18, path_bytes(chance))
        step("equity after the run-out", 10, path_bytes(chance + [~0 if "2c" not in spot["board"] else ~1]))
    step("equity at the root", 10, path_bytes([]))
    step("node view", 9, path_bytes([0]))
    if deeper and len(spot["board"].split()) == 3:
        turn, river = live_codes(spot["board"].replace(" ", ""))[:2]
        step("node view after the turn", 9, path_bytes(chance + [~turn]))
        step("node view after the river", 9, path_bytes(chance + [~turn, 0, 0, ~river]))
        # A user who studies a turn card and saves: the save's buffers stand
        # beside that turn's river data, which the game keeps until it iterates.
        step("save after the views", 16, struct.pack("<I", 0))
        step("iteration after the views", 5, struct.pack("<I", 1))
    if measure:
        step("measure", 8)
    step("save", 16, struct.pack("<I", 0))
    return steps


def run(name, iterations, threads, reopen=False, deeper=False, measure=False, steered=False):
    kind, spot = GAMES[name]
    estimate_op, create_op, iterate_op = OPS[kind]
    payload = json.dumps(spot).encode()
    folder = tempfile.TemporaryDirectory(prefix="memory_peaks_")
    env = dict(os.environ, XDG_DOCUMENTS_DIR=folder.name, XDG_DATA_HOME=folder.name)
    payload_name = json.dumps({"name": name}).encode()
    reopen = reopen and kind == "preflop"
    proc = Engine(ENGINE, env=env)
    try:
        if threads:
            ask(proc, 20, 0, struct.pack("<I", threads))
        ask(proc, 22)
        base = resident_bytes(proc.pid)
        figures = json.loads(ask(proc, estimate_op, 0, payload))
        formula = figures["memoryBytes"]
        complete = figures["requiredBytes"]
        start = time.time()
        session, _ = ask(proc, create_op, 0, payload, code_too=True)
        peaks = [hwm(proc.pid)]
        for _ in range(iterations):
            if kind == "headsup":
                ask(proc, iterate_op, session, struct.pack("<I", 1))
                ask(proc, 7, session)
            else:
                ask(proc, iterate_op, 0, struct.pack("<I", 0))
            peaks.append(hwm(proc.pid))
        seconds = time.time() - start
        steps = []
        if kind == "headsup":
            if steered:
                steps, complete = steer(proc, session)
            steps += user_requests(proc, session, spot, deeper, measure)
            peaks.extend(peak for _, peak in steps)
        # Clearing the averages (operation 46) writes every page of the sums
        # and values, pages a short run's walks may not have reached yet.
        if reopen:
            ask(proc, 49, 0, payload_name)
        cleared = ""
        if kind == "preflop":
            ask(proc, 46)
            cleared = f", after clearing the averages {hwm(proc.pid) / 1e6:.1f} MB"
    finally:
        proc.close()
    if reopen:
        held_open, open_seconds = reopened(name, payload_name, env)
        cleared += (f"; saved and opened in a new engine: held {held_open / 1e6:.1f} MB "
                    f"({held_open / complete:.3f} x), open {open_seconds:.1f} s")
    folder.cleanup()
    mb = 1e6
    trail = " ".join(f"{p / mb:.1f}" for p in peaks)
    top = max(peaks)
    held = top - base
    requests = ", ".join(f"{what} {peak / mb:.1f}" for what, peak in steps)
    if requests:
        cleared += f"; after {requests}"
    print(f"{name}: memoryBytes {formula / mb:.1f} MB, complete {complete / mb:.1f} MB, "
          f"peak {top / mb:.1f} MB, before {base / mb:.1f} MB, held {held / mb:.1f} MB, "
          f"held/complete {held / complete:.3f}, peak/complete {top / complete:.3f}, "
          f"complete/peak {complete / top:.3f}, {seconds:.1f} s; "
          f"after create and each iteration: {trail}{cleared}", flush=True)


if __name__ == "__main__":
    ENGINE = sys.argv[1]
    rest = sys.argv[2:]
    count = 6
    threads = 0
    reopen = "--reopen" in rest
    if reopen:
        rest.remove("--reopen")
    deeper = "--deeper" in rest
    if deeper:
        rest.remove("--deeper")
    measure = "--measure" in rest
    if measure:
        rest.remove("--measure")
    steered = "--steer" in rest
    if steered:
        rest.remove("--steer")
    if "--threads" in rest:
        i = rest.index("--threads")
        threads = int(rest[i + 1])
        del rest[i:i + 2]
    if "--iterations" in rest:
        i = rest.index("--iterations")
        count = int(rest[i + 1])
        del rest[i:i + 2]
    # The full-range heads-up spots run only when named: 5-13 GB each.
    for game in rest or [g for g in GAMES if not g.endswith(("-full", "-cap2", "-1k", "-20k"))]:
        run(game, count, threads, reopen, deeper, measure, steered)
