#!/usr/bin/env python3
"""Checks the engine's includes against what each folder's README allows, and
that the folders the platform README names as its users include it.
Usage: check-includes.py [REPO]. Tests, fuzz targets and the heavy
known-answer tests may include what they test, so they are left out.

A file's rule comes from the README.md of the nearest folder holding one (its
own folder first). The rule is the paragraph that opens with "Includes:":

    Includes: `core/` `platform/`, not `core/solver/` `core/formats/`,
    `core/solver/parallel.h`; system: C++ library, oneTBB, `emmintrin.h`.

Before "not": engine folders and headers the files may include; after it,
ones they may not. The longest entry matching an include decides, so a header
named among the allowed ones passes inside a refused folder, and a refused
subfolder inside an allowed folder. After "system:": the C++ library (its
standard headers, those below apart),
oneTBB (<tbb/...>), "operating system" (any header) and single headers by
name.

An include is judged by the file the compiler would take: a quoted name is
first looked for from the including file's folder (so "../multi/solver.h" is
checked as the engine header it reaches), then from engine/; a header beside
the file passes. A name that leaves engine/ or is absolute, and an include
line whose file is not written out in quotes or angle brackets (a macro), are
refused: no rule can be read for them. <filesystem> and <fstream> are not
counted as the C++ library: like <csignal>, they are the operating system's.

A paragraph opening with "Not yet behind `platform/`:" lists files of that
folder that still call the system themselves, each with the system headers it
may include: `file.cpp` (`unistd.h` `fcntl.h`). An entry a file no longer
needs is reported too, so the list shows what is left.
"""
import pathlib
import posixpath
import re
import sys

LEFT_OUT = {"tests", "fuzz", "heavy"}
# Every line that includes a file, and the literal name such a line must hold.
DIRECTIVE = re.compile(r"^[ \t]*#[ \t]*(?:include|include_next|import)\b(.*)$", re.M)
LITERAL = re.compile(r'\s*(?:<([^<>"]+)>|"([^"<>]+)")\s*(?://.*|/\*.*)?')
TICKED = re.compile(r"`([^`]+)`")
KEY = re.compile(r"^[A-Z][A-Za-z ]*:")  # "Used by:", "May use:": the next paragraph

# The C++ standard library's headers (C++20), the C ones in their <cxxx> form.
CXX_LIBRARY = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg cstddef cstdint
cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())
SYSTEM_WORDS = {"C++ library", "oneTBB", "operating system"}
# Headers of the C++ library that reach the operating system: signals, files and folders.
CXX_SYSTEM = {"csignal", "filesystem", "fstream"}


class Rule:
    def __init__(self, readme, text):
        self.readme = readme
        self.faults = []
        self.entries = {}  # engine folder or header -> allowed
        self.system = set()
        self.system_headers = set()
        self.not_yet = {}  # file (relative to the README's folder) -> system headers it may include
        includes = paragraph(text, "Includes:")
        if includes is None:
            self.faults.append(f"{readme}: no \"Includes:\" line")
            return
        project, _, system = includes.partition("; system:")
        allowed, denied = (re.split(r"\bnot\b", project, maxsplit=1) + [""])[:2]
        for entry in TICKED.findall(allowed):
            self.entries[entry] = True
        for entry in TICKED.findall(denied):
            self.entries[entry] = False
        self.system_headers = set(TICKED.findall(system))
        for word in (w.strip(" .") for w in re.sub(r"\([^)]*\)", "", TICKED.sub("", system)).split(",")):
            if word in SYSTEM_WORDS:
                self.system.add(word)
            elif word:
                self.faults.append(f"{readme}: \"{word}\" in its \"Includes:\" line names no kind of system header")
        later = paragraph(text, "Not yet behind `platform/`:")
        for name, headers in re.findall(r"`([^`]+)`\s*\(([^)]*)\)", later or ""):
            self.not_yet[name] = set(TICKED.findall(headers))

    def project_allows(self, name):
        matches = [e for e in self.entries if name == e or (e.endswith("/") and name.startswith(e))]
        if not matches:
            return False
        longest = max(len(e) for e in matches)
        return all(self.entries[e] for e in matches if len(e) == longest)

    def system_allows(self, name, local_file):
        if "operating system" in self.system or name in self.system_headers:
            return True
        if "C++ library" in self.system and name in CXX_LIBRARY and name not in CXX_SYSTEM:
            return True
        if "oneTBB" in self.system and name.startswith("tbb/"):
            return True
        return name in self.not_yet.get(local_file, set())


def paragraph(text, opening):
    """The paragraph of `text` that opens with `opening`, joined on one line, without the opening."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(opening):
            taken = [line[len(opening):]]
            for more in lines[i + 1:]:
                if not more.strip() or KEY.match(more):
                    break
                taken.append(more)
            return " ".join(part.strip() for part in taken)
    return None


def main(root):
    engine = root / "engine"
    top_folders = {p.name + "/" for p in engine.iterdir() if p.is_dir()}
    rules = {}
    faults = []
    includers = {}
    used_not_yet = set()

    def rule_for(folder):
        for candidate in [folder, *folder.parents]:
            if candidate == engine.parent:
                return None
            if candidate not in rules and (candidate / "README.md").is_file():
                rules[candidate] = Rule((candidate / "README.md").relative_to(root).as_posix(),
                                        (candidate / "README.md").read_text())
                faults.extend(rules[candidate].faults)
            if candidate in rules:
                return candidate, rules[candidate]
        return None

    for readme in sorted(engine.rglob("README.md")):
        if not LEFT_OUT & set(readme.relative_to(engine).parts[:-1]):
            rule_for(readme.parent)

    for path in sorted(engine.rglob("*")):
        relative = path.relative_to(engine)
        if path.suffix not in (".h", ".cpp") or LEFT_OUT & set(relative.parts[:-1]):
            continue
        found = rule_for(path.parent)
        if found is None:
            faults.append(f"engine/{relative.as_posix()}: no README.md above it states its includes")
            continue
        folder, rule = found
        local = path.relative_to(folder).as_posix()
        for directive in DIRECTIVE.finditer(path.read_text(errors="replace")):
            written = LITERAL.fullmatch(directive.group(1))
            if written is None:
                faults.append(f"engine/{relative.as_posix()}: \"{directive.group(0).strip()}\" does not name its file "
                              "in quotes or angle brackets, so no rule can be checked for it")
                continue
            quoted = written.group(2) is not None
            as_written = written.group(2) if quoted else written.group(1)
            if as_written.startswith("/"):
                faults.append(f"engine/{relative.as_posix()}: includes \"{as_written}\" by an absolute path")
                continue
            # A quoted name is looked for from the including file's folder first, then from engine/.
            here = quoted and (path.parent / as_written).is_file()
            name = posixpath.normpath(posixpath.join(relative.parent.as_posix(), as_written) if here else as_written)
            if name == ".." or name.startswith("../"):
                faults.append(f"engine/{relative.as_posix()}: includes \"{as_written}\", which lies outside engine/")
                continue
            if here and pathlib.PurePosixPath(name).parent == pathlib.PurePosixPath(relative.parent.as_posix()):
                continue  # a header beside the file
            project = name.split("/", 1)[0] + "/" in top_folders and "/" in name
            if project:
                includers.setdefault(name.split("/", 1)[0] + "/", set()).add(relative.parts[0] + "/")
                if not rule.project_allows(name):
                    faults.append(f"engine/{relative.as_posix()}: includes \"{name}\", "
                                  f"which {rule.readme} does not allow")
            elif rule.system_allows(name, local):
                if name in rule.not_yet.get(local, set()):
                    used_not_yet.add((folder, local, name))
            else:
                faults.append(f"engine/{relative.as_posix()}: includes <{name}>, which {rule.readme} does not allow")

    for folder, rule in rules.items():
        for local, headers in rule.not_yet.items():
            for name in sorted(headers):
                if (folder, local, name) not in used_not_yet:
                    faults.append(f"{rule.readme}: lists {local} as not yet behind platform/ with <{name}>, "
                                  "which it no longer includes")

    platform_readme = engine / "platform" / "README.md"
    used_by = paragraph(platform_readme.read_text(), "Used by:") if platform_readme.is_file() else None
    for user in re.findall(r"`([a-z]+/)`", used_by or ""):
        if user not in includers.get("platform/", set()):
            faults.append(f"engine/platform/README.md: names {user} as a user, yet nothing there includes platform/")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)))
