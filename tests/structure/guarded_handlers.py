#!/usr/bin/env python3
"""Fails when a handler under src/ is connected to a signal without the guard.

An exception must not cross Qt's event loop: every handler is connected through
platform::connectGuarded (src/platform/app/GuardedConnect.h), which hands what it raises to
the application's error handler. A plain connect is let pass only when its receiver is one
of Qt's own slots (&QDialog::accept, &QObject::deleteLater, ...), which raise nothing.

Usage: guarded_handlers.py SOURCE_ROOT
"""
import re
import sys
from pathlib import Path

CONNECT = re.compile(r"(?<![\w:.>])(?:QObject::)?connect\s*\(")
QT_SLOT = re.compile(r"^&Q[A-Za-z]+::\w+$")
# The helper's own call.
EXEMPT = {Path("src/platform/app/GuardedConnect.h")}


def without_comments_and_strings(text):
    """The text with comments and string literals blanked, line breaks kept."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.DOTALL)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def arguments(text, start):
    """The top-level arguments of the call whose "(" is at start."""
    depth, current, found = 0, [], []
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                found.append("".join(current).strip())
                return found
        elif c == "," and depth == 1:
            found.append("".join(current).strip())
            current = []
            continue
        current.append(c)
    return found


def unguarded(root):
    refused = []
    for path in sorted((root / "src").rglob("*")):
        relative = path.relative_to(root)
        if path.suffix not in (".cpp", ".h") or relative in EXEMPT:
            continue
        text = without_comments_and_strings(path.read_text(encoding="utf-8"))
        for match in CONNECT.finditer(text):
            receiver = arguments(text, match.end() - 1)
            # A signal connection has a sender, a signal and a receiver at least; a function
            # of our own that is called connect has fewer.
            if len(receiver) < 3 or QT_SLOT.match(receiver[-1]):
                continue
            line = text.count("\n", 0, match.start()) + 1
            refused.append(f"{relative}:{line}")
    return refused


def main():
    refused = unguarded(Path(sys.argv[1]))
    for place in refused:
        print(f"{place}: a handler connected without platform::connectGuarded")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
