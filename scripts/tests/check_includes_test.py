#!/usr/bin/env python3
"""The include check against small engine trees in a temporary folder: the
repository's own READMEs with one source file each, and a made-up tree for the
README grammar. Usage: check_includes_test.py [REPO]."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
CHECK = REPO / "scripts" / "check-includes.py"


def run_check(root):
    done = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


def faults_of(lines, relative):
    return [line for line in lines if line.startswith(f"engine/{relative}:")]


class RepositoryRules(unittest.TestCase):
    """One source file with one include, under the repository's own READMEs."""

    CASES = [
        # file, include, allowed
        ("preflop/sampled/walk.cpp", '"preflop/multi/solver.h"', False),
        ("preflop/sampled/walk.cpp", '"preflop/threeway/solver.h"', False),
        ("preflop/sampled/walk.cpp", '"preflop/saved/file_io.h"', False),
        ("preflop/sampled/walk.cpp", '"core/solver/game.h"', False),
        ("preflop/sampled/walk.cpp", '"preflop/sampled/config.h"', True),
        ("preflop/sampled/walk.cpp", '"preflop/shared.h"', True),
        ("preflop/sampled/walk.cpp", '"core/solver/parallel.h"', True),
        ("preflop/sampled/walk.cpp", "<tbb/parallel_for.h>", True),
        ("preflop/multi/walk.cpp", '"preflop/saved/solve_file.h"', True),
        ("preflop/multi/walk.cpp", '"preflop/threeway/solver.h"', False),
        ("preflop/threeway/walk.cpp", '"core/solver/steering/profile.h"', True),
        ("core/solver/showdown/lanes.cpp", '"core/solver/steering/profile.h"', False),
        ("core/solver/showdown/lanes.cpp", '"core/solver/reports/view.h"', False),
        ("core/solver/showdown/lanes.cpp", '"core/solver/game.h"', True),
        ("core/solver/showdown/lanes.cpp", '"core/solver/showdown/showdown.h"', True),
        ("core/solver/game.cpp", '"core/formats/snapshot.h"', False),
        ("core/solver/game.cpp", '"core/solver/reports/view.h"', True),
        ("core/range.cpp", "<sys/mman.h>", False),
        ("core/range.cpp", '"core/solver/game.h"', False),
        ("core/range.cpp", "<core/solver/game.h>", False),
        ("core/range.cpp", "<cerrno>", True),
        ("core/range.cpp", "<vector>", True),
        ("core/range.cpp", "<unistd.h>", False),
        ("core/range.cpp", '"unistd.h"', False),
        ("sessions/session.cpp", '"host/host.h"', False),
        ("sessions/session.cpp", "<fcntl.h>", False),
        ("host/host.cpp", "<csignal>", False),
        ("host/host.cpp", "<signal.h>", False),
        ("host/host.cpp", '"sessions/session.h"', True),
        # The engine's file calls go through platform/: no file elsewhere opens,
        # syncs, renames or lists by itself.
        ("preflop/tables.cpp", "<fcntl.h>", False),
        ("preflop/tables.cpp", '"platform/files.h"', True),
        ("preflop/saved/file_io.cpp", "<unistd.h>", False),
        ("preflop/saved/file_io.cpp", "<sys/stat.h>", False),
        ("preflop/saved/three_way.cpp", "<sys/stat.h>", False),
        ("host/preflop.cpp", "<fcntl.h>", False),
        ("host/threeway_files.cpp", "<dirent.h>", False),
        ("host/threeway_files.cpp", "<signal.h>", False),
        ("host/threeway_transfers.cpp", "<unistd.h>", False),
        ("platform/files.cpp", "<fcntl.h>", True),
        ("platform/system.cpp", "<sys/mman.h>", True),
        ("platform/system.cpp", "<csignal>", True),
        ("platform/system.cpp", '"core/cards.h"', False),
        # A folder without a README of its own takes its parent's rule; tests are left out.
        ("preflop/tools/make.cpp", "<sys/mman.h>", False),
        ("preflop/tools/make.cpp", '"preflop/tables.h"', True),
        ("preflop/tests/walk_test.cpp", '"preflop/multi/solver.h"', True),
        # A path is judged where it leads; a name not written out cannot be judged.
        ("core/solver/game.cpp", '"core/solver/../formats/snapshot.h"', False),
        ("core/solver/game.cpp", '"core/solver/./reports/view.h"', True),
        ("core/range.cpp", "<../platform/files.h>", False),
        ("platform/system.cpp", "PLATFORM_HEADER", False),
        ("core/range.cpp", "<filesystem>", False),
        ("host/saved_folder.cpp", "<fstream>", False),
        ("platform/files.cpp", "<filesystem>", True),
    ]

    # Quoted paths the compiler finds from the including file's folder: each
    # case makes the file its include reaches ("{root}" is the temporary tree).
    REACHED = [
        # file, include, the file reached (from engine/), allowed
        ("preflop/sampled/walk.cpp", '"../multi/solver.h"', "preflop/multi/solver.h", False),
        ("preflop/sampled/walk.cpp", '"../threeway/solver.h"', "preflop/threeway/solver.h", False),
        ("core/solver/showdown/lanes.cpp", '"../steering/profile.h"', "core/solver/steering/profile.h", False),
        ("core/solver/showdown/lanes.cpp", '"../../formats/snapshot.h"', "core/formats/snapshot.h", False),
        ("preflop/tables.cpp", '"multi/solver.h"', "preflop/multi/solver.h", False),
        ("core/range.cpp", '"../../desktop/bridge/bridge.h"', "../desktop/bridge/bridge.h", False),
        ("core/range.cpp", '"{root}/engine/core/solver/game.h"', "core/solver/game.h", False),
        ("preflop/sampled/walk.cpp", '"../shared.h"', "preflop/shared.h", True),
        ("preflop/sampled/walk.cpp", '"./config.h"', "preflop/sampled/config.h", True),
        ("core/solver/showdown/lanes.cpp", '"../game.h"', "core/solver/game.h", True),
    ]

    def check(self, relative, include, allowed, reached=None):
        with tempfile.TemporaryDirectory() as temp:
            root = pathlib.Path(temp)
            for readme in (REPO / "engine").rglob("README.md"):
                target = root / readme.relative_to(REPO)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(readme, target)
            files = {relative: "#include " + include.replace("{root}", temp) + "\n"}
            if reached is not None:
                files[reached] = "#pragma once\n"
            for name, text in files.items():
                path = root / "engine" / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            _, lines = run_check(root)
            faults = faults_of(lines, relative)
            self.assertEqual(not faults, allowed, "\n".join(lines))

    def test_cases(self):
        for relative, include, allowed in self.CASES:
            with self.subTest(file=relative, include=include):
                self.check(relative, include, allowed)

    def test_paths_found_from_the_including_folder(self):
        for relative, include, reached, allowed in self.REACHED:
            with self.subTest(file=relative, include=include):
                self.check(relative, include, allowed, reached)


class Grammar(unittest.TestCase):
    """A made-up tree: most specific entries, nearest README, allowances file by file."""

    READMES = {
        "platform": "Includes: `platform/`; system: C++ library, operating system.\n"
                    "Used by: `lib/`.\n",
        "lib": "May use: prose a reader reads.\n"
               "Includes: `lib/` `platform/` `lib/inner/open.h`, not\n"
               "`lib/inner/`; system: C++ library.\n"
               "Used by: nothing.\n\n"
               "Not yet behind `platform/`: `old.cpp` (`unistd.h`\n`fcntl.h`), `sub/older.cpp` (`dirent.h`).\n",
        "lib/inner": "Includes: `lib/`; system: C++ library, oneTBB, `emmintrin.h`.\n",
    }

    def tree(self, temp, sources):
        root = pathlib.Path(temp)
        for folder, text in self.READMES.items():
            (root / "engine" / folder).mkdir(parents=True, exist_ok=True)
            (root / "engine" / folder / "README.md").write_text(text)
        (root / "engine/platform/system.cpp").write_text("#include <unistd.h>\n")
        (root / "engine/lib/base.cpp").write_text('#include "platform/system.h"\n')
        base = {"lib/old.cpp": "#include <unistd.h>\n#include <fcntl.h>\n",
                "lib/sub/older.cpp": "#include <dirent.h>\n"}
        for relative, text in {**base, **sources}.items():
            path = root / "engine" / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return root

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as temp:
            code, lines = run_check(self.tree(temp, {}))
            self.assertEqual((code, lines), (0, []))

    def test_cases(self):
        cases = [
            # file, text, whether some line names the file, a piece of that line
            ("lib/a.cpp", '#include "lib/inner/hidden.h"\n', True, "lib/inner/hidden.h"),
            ("lib/a.cpp", '#include "lib/inner/open.h"\n', False, ""),
            ("lib/a.cpp", "#include <tbb/parallel_for.h>\n", True, "tbb/parallel_for.h"),
            ("lib/a.cpp", "#include <unistd.h>\n", True, "unistd.h"),
            ("lib/a.cpp", '#include "beside.h"\n', True, "beside.h"),
            ("lib/inner/b.cpp", "#include <tbb/parallel_for.h>\n#include <emmintrin.h>\n", False, ""),
            ("lib/inner/b.cpp", '#include "platform/system.h"\n', True, "platform/system.h"),
            ("lib/inner/b.cpp", '#include "lib/inner/c.h"\n', False, ""),
            # The allowance is the named file's and headers' only.
            ("lib/old.cpp", "#include <unistd.h>\n#include <fcntl.h>\n#include <dirent.h>\n", True, "dirent.h"),
            ("lib/sub/other.cpp", "#include <dirent.h>\n", True, "dirent.h"),
            # Every way to include a file is read, and its file must be written out.
            ("lib/a.cpp", "#define H <sys/mman.h>\n#include H\n", True, "#include H"),
            ("lib/a.cpp", "#define H(x) <x>\n#  include H(unistd.h)\n", True, "H(unistd.h)"),
            ("lib/a.cpp", "#include \\\n  <unistd.h>\n", True, "#include \\"),
            ("lib/a.cpp", "#include_next <unistd.h>\n", True, "unistd.h"),
            ("lib/a.cpp", "#import <unistd.h>\n", True, "unistd.h"),
            ("lib/a.cpp", '  #  include "lib/x.h"  // why\n#include <vector> /* what */\n', False, ""),
        ]
        for relative, text, refused, piece in cases:
            with self.subTest(file=relative, text=text), tempfile.TemporaryDirectory() as temp:
                code, lines = run_check(self.tree(temp, {relative: text}))
                faults = faults_of(lines, relative)
                self.assertEqual(bool(faults), refused, "\n".join(lines))
                self.assertEqual(code, 1 if refused else 0, "\n".join(lines))
                if refused:
                    self.assertIn(piece, faults[0])

    def test_a_header_beside_the_file_passes(self):
        with tempfile.TemporaryDirectory() as temp:
            root = self.tree(temp, {"lib/a.cpp": '#include "a.h"\n', "lib/a.h": "\n"})
            self.assertEqual(run_check(root), (0, []))

    def test_an_allowance_no_longer_needed_is_reported(self):
        with tempfile.TemporaryDirectory() as temp:
            code, lines = run_check(self.tree(temp, {"lib/old.cpp": "#include <unistd.h>\n"}))
            self.assertEqual(code, 1)
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("engine/lib/README.md", lines[0])
            self.assertIn("old.cpp", lines[0])
            self.assertIn("fcntl.h", lines[0])

    def test_an_unknown_kind_of_system_header_is_reported(self):
        with tempfile.TemporaryDirectory() as temp:
            root = self.tree(temp, {})
            (root / "engine/lib/inner/README.md").write_text("Includes: `lib/`; system: C++ library, Boost.\n")
            code, lines = run_check(root)
            self.assertEqual(code, 1)
            self.assertTrue(any("Boost" in line for line in lines), lines)

    def test_a_platform_user_that_includes_nothing_of_it_is_reported(self):
        with tempfile.TemporaryDirectory() as temp:
            root = self.tree(temp, {})
            (root / "engine/lib/base.cpp").write_text("\n")
            code, lines = run_check(root)
            self.assertEqual(code, 1)
            self.assertEqual(
                lines, ["engine/platform/README.md: names lib/ as a user, yet nothing there includes platform/"])


if __name__ == "__main__":
    unittest.main()
