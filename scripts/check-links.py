#!/usr/bin/env python3
"""Checks that each app library links exactly the libraries whose headers its
sources include, and that the platform and core tests link nothing above core.

Usage: scripts/check-links.py <configured build folder>

The link lines come from `cmake --graphviz` of that folder; the includes from
the sources in each library's own folder (the libraries glob their folder, not
its subfolders). A library that includes a header it doesn't link fails to
link in some orders; one that links more than it includes drags the layers
above it into every test and program that uses it.
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SKIP = {"build", "tests", "fuzz", "bench", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
EDGE = re.compile(r"//\s*(\S+)\s*->\s*(\S+)\s*$")
# What a test of the lower layers must not drag in: no FTP, device or simulator.
LOW_TESTS = ("test_platform", "test_core")
LOW_FORBIDDEN = re.compile(r"^(app_device|app_ftp.*|qm27dt_sim|test_ftp_support|test_device_support)$")


def owners():
    """target -> (folder, source files) for every app library and the program."""
    found = {}
    for cm in ROOT.rglob("CMakeLists.txt"):
        rel = cm.parent.relative_to(ROOT)
        if rel.parts and rel.parts[0] in SKIP:
            continue
        text = cm.read_text()
        for m in re.finditer(r"add_library\((app_\w+|qm27dt_sim)\s", text):
            files = sorted(p for p in cm.parent.iterdir() if p.suffix in (".cpp", ".h"))
            found[m.group(1)] = (rel, files)
        for m in re.finditer(r"add_executable\((qm27dt-utility)\s+([^)]*)\)", text):
            files = [cm.parent / s for s in m.group(2).split() if s.endswith((".cpp", ".h"))]
            found[m.group(1)] = (rel, files)
    return found


def link_edges(build):
    with tempfile.TemporaryDirectory() as tmp:
        dot = Path(tmp) / "deps.dot"
        subprocess.run(["cmake", f"--graphviz={dot}", str(build)], check=True, stdout=subprocess.DEVNULL)
        edges = {}
        for line in dot.read_text().splitlines():
            m = EDGE.search(line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
        return edges


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    targets = owners()
    by_folder = {folder: t for t, (folder, _) in targets.items() if t.startswith("app_") or t == "qm27dt_sim"}
    edges = link_edges(Path(sys.argv[1]))
    failures = []

    for target, (folder, files) in sorted(targets.items()):
        wanted = set()
        for f in files:
            for inc in INCLUDE.findall(f.read_text()):
                inc_folder = Path(inc).parent
                owner = by_folder.get(inc_folder)
                if owner is None:
                    failures.append(f"{f.relative_to(ROOT)}: includes {inc}, which no app library holds")
                elif owner != target:
                    wanted.add(owner)
        linked = {d for d in edges.get(target, ()) if d in by_folder.values()}
        for lib in sorted(wanted - linked):
            failures.append(f"{target}: its sources include {lib}'s headers, but it doesn't link {lib}")
        for lib in sorted(linked - wanted):
            failures.append(f"{target}: links {lib}, but none of its sources includes a header of it")

    for test in LOW_TESTS:
        if test not in edges:
            continue
        seen, todo = set(), [test]
        while todo:
            for dep in edges.get(todo.pop(), ()):
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        for lib in sorted(d for d in seen if LOW_FORBIDDEN.match(d)):
            failures.append(f"{test}: links {lib}, above the layer it tests")

    for f in failures:
        print(f"check-links: {f}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"check-links: {len(targets)} targets link what their sources include")


if __name__ == "__main__":
    main()
