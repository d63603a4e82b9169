#!/usr/bin/env python3
"""include_cycles.py on small trees: what it must refuse and what it must let pass.

Usage: include_cycles_test.py CHECKER"""
import subprocess
import sys
import tempfile
from pathlib import Path

CASES = [
    # (what, files, refused, words the refusal names)
    ("layers that stand on one another",
     {"src/a/A.h": '#include "b/B.h"\n', "src/b/B.h": "", "src/b/B.cpp": '#include "b/B.h"\n'},
     False, []),
    ("headers that include each other",
     {"src/a/A.h": '#include "a/B.h"\n', "src/a/B.h": '#include "a/A.h"\n'},
     True, ["src/a/A.h", "src/a/B.h"]),
    ("two sources that include each other's header",
     {"src/a/A.h": "", "src/a/B.h": "", "src/a/A.cpp": '#include "a/B.h"\n', "src/a/B.cpp": '#include "a/A.h"\n'},
     False, []),
    ("folders in a ring through a source file",
     {"src/a/A.h": '#include "b/B.h"\n', "src/b/B.h": "", "src/b/B.cpp": '#include "c/C.h"\n',
      "src/c/C.cpp": '#include "a/A.h"\n', "src/c/C.h": ""},
     True, ["src/a", "src/b", "src/c"]),
    ("platform layers in a ring",
     {"src/platform/x/X.cpp": '#include "platform/y/Y.h"\n', "src/platform/y/Y.h": '#include "platform/x/X.h"\n',
      "src/platform/x/X.h": ""},
     True, ["src/platform/x", "src/platform/y"]),
    ("a suite library's interface header used by the layer it stands on",
     {"src/a/A.cpp": '#include "Lib/Lib.h"\n', "src/a/A.h": "", "suite/Lib/Lib.h": "",
      "suite/Lib/Lib.cpp": '#include "a/A.h"\n'},
     False, []),
    ("another header of a suite library counts",
     {"src/a/A.cpp": '#include "Lib/Other.h"\n', "src/a/A.h": "", "suite/Lib/Other.h": '#include "a/A.h"\n'},
     True, ["src/a", "suite/Lib"]),
]


def main():
    checker = sys.argv[1]
    failures = []
    for what, files, refused, words in CASES:
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = Path(root) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            run = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        if (run.returncode != 0) != refused or any(word not in run.stdout for word in words):
            failures.append(f"{what}: exit {run.returncode}, said {run.stdout!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
