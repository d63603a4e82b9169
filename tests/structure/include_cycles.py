#!/usr/bin/env python3
"""Fails when the project's own includes go round in a circle.

Two rules. No header reaches itself through the headers it includes (a circle that
#pragma once hides: whichever header is read first sees the other half-declared). And no
folder (src/<folder>, src/platform/<layer>, server/<part>, suite/<part>) reaches itself
through the folders its files include: the layers stand on one another, never in a ring.
A suite library's interface header (suite/<library>/<library>.h) is no dependence on the
library: the module looks the library's functions up at run time by that contract, and
the library is free to stand on the module's layers.

Usage: include_cycles.py SOURCE_ROOT
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
TOPS = ("src", "server", "suite")


def folder_of(relative):
    """The layer a path inside a top folder belongs to, or None."""
    parts = relative.parts
    if len(parts) < 3 or parts[0] not in TOPS:
        return None
    if parts[0] == "src" and parts[1] == "platform":
        return "/".join(parts[:3]) if len(parts) > 3 else None
    return "/".join(parts[:2])


def is_library_interface(relative):
    parts = relative.parts
    return len(parts) == 3 and parts[0] == "suite" and parts[2] == parts[1] + ".h"


def resolve(root, including, name):
    """The project file an include names: beside the including file, else from the
    include roots of the targets."""
    for base in (including.parent, root / "src", root / "server", root / "suite"):
        candidate = base / name
        if candidate.is_file():
            return candidate.resolve()
    return None


def circles(graph):
    """The strongly connected parts of the graph with more than one node (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.append(member)
                if member == node:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main():
    root = Path(sys.argv[1]).resolve()
    headers, folders = {}, {}
    for top in TOPS:
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            relative = path.relative_to(root)
            folder = folder_of(relative)
            for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                target = resolve(root, path, name)
                if target is None:
                    continue
                target_relative = target.relative_to(root)
                if path.suffix == ".h" and target.suffix == ".h":
                    headers.setdefault(str(relative), set()).add(str(target_relative))
                target_folder = folder_of(target_relative)
                if is_library_interface(target_relative):
                    continue
                if folder and target_folder and folder != target_folder:
                    folders.setdefault(folder, set()).add(target_folder)

    failures = [f"headers that include one another: {', '.join(part)}" for part in circles(headers)]
    failures += [f"folders that include one another: {', '.join(part)}" for part in circles(folders)]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
