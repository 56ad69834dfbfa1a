#!/usr/bin/env python3
"""The fuzz tests run for the seconds asked, and CTest waits for them.

Configures the fuzz tree of the repository given (no build) with and without
QUORVANTA_FUZZ_SECONDS, reads every fuzz test as CTest would run it, and runs
its command with a stand-in for the target that writes down its arguments.
libFuzzer takes the last of a flag given twice, so the last -max_total_time
is the time the target runs. Asked for 600 s, every target runs 600 s and its
test may take longer; asked for nothing, each keeps its own time (a minute
for the readers of hostile files, 30 s for the rest).
"""
import json
import os
import subprocess
import sys
import tempfile

repo = sys.argv[1]
# The slow readers' own time; every other target runs 30 s when nothing is asked.
OWN_TIMES = {"snapshot_fuzz": 60, "inflate_fuzz": 60, "zip_fuzz": 60, "save_fuzz": 60}
failures = []


def fuzz_tests(build, asked):
    subprocess.run(
        ["cmake", "-S", repo, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_CXX_COMPILER=clang++", "-DQUORVANTA_FUZZ=ON", "-DQUORVANTA_BENCH=OFF",
         "-DQUORVANTA_DESKTOP=OFF", f"-DQUORVANTA_FUZZ_SECONDS={asked}"],
        check=True, stdout=subprocess.DEVNULL)
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1", "-L", "fuzz"],
                           check=True, capture_output=True, text=True).stdout
    return json.loads(shown)["tests"]


def seconds_run(command, scratch):
    """The time the target of `command` is told to run."""
    stand_in = os.path.join(scratch, os.path.basename(command[1]))
    said = stand_in + ".args"
    with open(stand_in, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >"{said}"\n')
    os.chmod(stand_in, 0o755)
    subprocess.run([command[0], stand_in, *command[2:]], check=True)
    with open(said) as f:
        times = [a.split("=", 1)[1] for a in f.read().splitlines() if a.startswith("-max_total_time=")]
    return times[-1] if times else None


def timeout_of(test):
    for p in test.get("properties", []):
        if p["name"] == "TIMEOUT":
            return float(p["value"])
    return None


with tempfile.TemporaryDirectory() as work:
    for asked in ("600", ""):
        tests = fuzz_tests(os.path.join(work, f"tree-{asked or 'own'}"), asked)
        names = {t["name"].removeprefix("fuzz.") for t in tests}
        for name in OWN_TIMES:
            if name not in names:
                failures.append(f"asked '{asked}': no test runs {name}")
        if len(names) < 10:
            failures.append(f"asked '{asked}': only {len(names)} fuzz tests: {sorted(names)}")
        for test in tests:
            name = test["name"].removeprefix("fuzz.")
            want = int(asked) if asked else OWN_TIMES.get(name, 30)
            scratch = os.path.join(work, f"run-{asked or 'own'}-{name}")
            os.makedirs(scratch)
            got = seconds_run(test["command"], scratch)
            timeout = timeout_of(test)
            if got != str(want):
                failures.append(f"asked '{asked}': {name} runs {got} s, want {want}")
            # Room to load the corpus and finish the input in hand after the time is up.
            if timeout is None or timeout < want + 300:
                failures.append(f"asked '{asked}': {name} runs {want} s but its test times out at {timeout} s")

for f in failures:
    print("FAIL", f)
print("PASS" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
