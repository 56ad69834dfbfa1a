#!/usr/bin/env python3
"""Checks the engine's includes against the rule each folder's README states
("May use: ..."), and that the folders the platform README names as its users
include it. Usage: check-includes.py [REPO]. Tests, fuzz targets and the heavy
known-answer tests may include what they test, so they are left out."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
ENGINE = ROOT / "engine"

# folder -> (prefixes it may include, prefixes it may not, single headers allowed despite that).
# The most specific folder holding a file gives its rule.
RULES = {
    "platform/": (["platform/"], [], []),
    # The spot record, cards, ranges and JSON: below the solver and the formats.
    "core/": (["core/", "platform/"], ["core/solver/", "core/formats/"], []),
    "core/solver/": (["core/", "platform/"], ["core/formats/"], []),
    "core/formats/": (["core/", "platform/"], [], []),
    # Of the heads-up solver, preflop uses the pool's split and the profile record only.
    "preflop/": (["preflop/", "core/", "platform/"], ["core/solver/", "core/formats/"],
                 ["core/solver/parallel.h", "core/solver/steering/profile.h"]),
    "sessions/": (["sessions/", "core/", "platform/"], [], []),
    "host/": (["host/", "sessions/", "preflop/", "core/", "platform/"], [], []),
}
LEFT_OUT = {"tests", "fuzz", "heavy"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources():
    for path in sorted(ENGINE.rglob("*")):
        if path.suffix not in (".h", ".cpp") or LEFT_OUT & set(path.relative_to(ENGINE).parts[:-1]):
            continue
        yield path


def rule_of(relative):
    folder = relative.rsplit("/", 1)[0] + "/"
    best = max((f for f in RULES if folder.startswith(f)), key=len, default=None)
    return best, RULES.get(best)


def main():
    faults = []
    includers = {}
    for path in sources():
        relative = path.relative_to(ENGINE).as_posix()
        folder, rule = rule_of(relative)
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            if "/" not in name:
                continue  # a header beside the file, or a system one given in quotes
            includers.setdefault(name.split("/", 1)[0] + "/", set()).add(relative.split("/", 1)[0] + "/")
            if rule is None:
                faults.append(f"{relative}: no rule for its folder")
                break
            allowed, denied, exceptions = rule
            if name in exceptions:
                continue
            if not any(name.startswith(p) for p in allowed) or any(name.startswith(p) for p in denied):
                faults.append(f"engine/{relative}: includes \"{name}\", which engine/{folder}README.md does not allow")

    readme = (ENGINE / "platform" / "README.md").read_text()
    used_by = re.search(r"^Used by:(.*)$", readme, re.M)
    for user in re.findall(r"`([a-z]+/)`", used_by.group(1) if used_by else ""):
        if user not in includers.get("platform/", set()):
            faults.append(f"engine/platform/README.md: names {user} as a user, yet nothing there includes platform/")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
