# By hand: python3 bench/measure_steps_timing.py build/release/engine/host/quorvanta-engine HANDS ITERATIONS
# Times the measure of an abstracted flop over the engine's stdin: one call
# (op 8, no payload) against steps of 300 ms (op 8 with a u32), as the page runs it.
import json, random, struct, sys, time

from engine_pipe import Engine

engine, hands, iters = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ranks = "23456789TJQKA"; suits = "cdhs"
deck = [r + s for r in ranks for s in suits if r + s not in ("Qs", "8d", "3c")]
rng = random.Random(7)
def rng_range():
    seen = set()
    while len(seen) < hands:
        seen.add(" ".join(sorted(rng.sample(deck, 4))))
    return ",".join(h.replace(" ", "") for h in sorted(seen))
spot = {"board": "Qs 8d 3c", "pot": 10, "stack": 100, "ranges": [rng_range(), rng_range()], "maxRaises": 2,
        "sizes": [[{"bet": [75], "raise": [100]}] * 3] * 2, "abstraction": {"buckets": 30}}
p = Engine(engine)
code, b = p.ask(1, 0, json.dumps(spot).encode()); assert code > 0, b
sid = code
t = time.time(); p.ask(5, sid, struct.pack("<I", iters)); print(f"{iters} iterations: {time.time()-t:.1f} s")
for rnd in range(1):
    t = time.time(); code, b = p.ask(8, sid); one = struct.unpack("<8d", b)[:3]
    print(f"one call: {time.time()-t:.2f} s exploitability {one[0]:.6f}")
    t = time.time(); steps = 0
    while True:
        code, b = p.ask(8, sid, struct.pack("<I", 300)); steps += 1
        if code == 0: break
    stepped = struct.unpack("<8d", b)[:3]
    print(f"steps of 300 ms: {time.time()-t:.2f} s in {steps} steps, exploitability {stepped[0]:.6f}, same: {stepped == one}")
p.close()
