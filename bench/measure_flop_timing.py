# By hand: python3 bench/measure_flop_timing.py ENGINE [ENGINE ...] --hands N --iterations N [--rounds N]
# Times the measure of a heads-up abstracted flop (op 8, no payload) over the
# engine's stdin: flop Qs 8d 3c, random ranges of N hands a side, 30 buckets,
# bet 75 %, raise 100 %. With several engines the runs alternate engine by
# engine, round after round, so a change of the machine's load falls on both.
# Prints per run: the measure's time, the engine's peak resident memory and
# threads (from /proc), the load average, and the eight figures as hex bits so
# that runs can be compared bit for bit.
import argparse, json, os, random, struct, time

from engine_pipe import Engine

ap = argparse.ArgumentParser()
ap.add_argument("engines", nargs="+")
ap.add_argument("--hands", type=int, default=1500)
ap.add_argument("--iterations", type=int, default=20)
ap.add_argument("--rounds", type=int, default=1)
a = ap.parse_args()

ranks = "23456789TJQKA"; suits = "cdhs"
deck = [r + s for r in ranks for s in suits if r + s not in ("Qs", "8d", "3c")]
rng = random.Random(7)
def rng_range():
    seen = set()
    while len(seen) < a.hands:
        seen.add(" ".join(sorted(rng.sample(deck, 4))))
    return ",".join(h.replace(" ", "") for h in sorted(seen))
spot = {"board": "Qs 8d 3c", "pot": 10, "stack": 100, "ranges": [rng_range(), rng_range()], "maxRaises": 2,
        "sizes": [[{"bet": [75], "raise": [100]}] * 3] * 2, "abstraction": {"buckets": 30}}

def run(engine):
    p = Engine(engine)
    code, b = p.ask(1, 0, json.dumps(spot).encode()); assert code > 0, b
    sid = code
    t = time.time(); p.ask(5, sid, struct.pack("<I", a.iterations)); solve = time.time() - t
    rss_before = p.status_number("VmHWM")
    load = os.getloadavg()[0]
    t = time.time(); code, b = p.ask(8, sid); took = time.time() - t
    assert code == 0, b
    figures = struct.unpack("<8d", b)
    bits = " ".join(struct.pack("<d", x).hex() for x in figures)
    peak = p.status_number("VmHWM"); threads = p.status_number("Threads")
    p.close()
    print(f"{engine}: iterations {solve:.1f} s, measure {took:.2f} s, peak RSS {peak/1024:.0f} MiB "
          f"(after iterating {rss_before/1024:.0f} MiB), threads {threads}, load {load:.1f}, "
          f"exploitability {figures[0]:.6f}", flush=True)
    print(f"  bits {bits}", flush=True)

for r in range(a.rounds):
    for e in a.engines:
        run(e)
