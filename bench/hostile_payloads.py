#!/usr/bin/env python3
"""Peak RSS and time of the engine answering one create request whose payload
is a small river spot plus one large value. Usage: hostile_payloads.py ENGINE"""
import os
import subprocess
import sys
import tempfile
import time

import engine_pipe

RIVER = ('{"board":"Qs Jd 8h 4c 2d","pot":10,"stack":100,'
         '"ranges":["AsAhKsKh,QcQhTcTh","JcJhTsTd,9s9h8c8d"]')
NEST = "[[[[[[[[[[]]]]]]]]]]"


def spot(key, element, size):
    count = max(1, size // (len(element) + 1))
    return (RIVER + ',"' + key + '":[' + ",".join([element] * count) + "]}").encode()


CASES = [
    ("10 MiB nest under an unknown key", lambda: spot("zz", NEST, 10 << 20)),
    ("30 MiB nest under an unknown key", lambda: spot("zz", NEST, 30 << 20)),
    ("90 MiB of 123456789.5 under an unknown key", lambda: spot("zz", "123456789.5", 90 << 20)),
    ("90 MiB of 0 under an unknown key", lambda: spot("zz", "0", 90 << 20)),
    ("30 MiB nest under sizes", lambda: spot("sizes", NEST, 30 << 20)),
]


def main():
    engine = sys.argv[1]
    for name, make in CASES:
        payload = make()
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(engine_pipe.frame(1, 0, payload))
            path = f.name
        try:
            start = time.time()
            with open(path, "rb") as stdin:
                run = subprocess.run(["/usr/bin/time", "-f", "%M", engine], stdin=stdin,
                                     capture_output=True, check=False)
            seconds = time.time() - start
        finally:
            os.unlink(path)
        peak_kib = int(run.stderr.decode().split()[-1])
        code = engine_pipe.first_code(run.stdout)
        print(f"{name}: peak {peak_kib // 1024} MiB, {seconds:.1f} s, code {code}, exit {run.returncode}")


if __name__ == "__main__":
    main()
