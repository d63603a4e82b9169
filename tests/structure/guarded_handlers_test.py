#!/usr/bin/env python3
"""The guard check on a small tree of its own: it refuses each way of connecting a handler
without the guard and lets the guarded ones and Qt's own slots pass.

Usage: guarded_handlers_test.py GUARDED_HANDLERS_PY
"""
import importlib.util
import sys
import tempfile
from pathlib import Path

loader_info = importlib.util.spec_from_file_location("guarded_handlers", sys.argv[1])
check = importlib.util.module_from_spec(loader_info)
loader_info.loader.exec_module(check)

CASES = [
    # name, source line, refused
    ("a lambda", "connect(button, &QPushButton::clicked, this, [this] { accept(); });", True),
    ("a lambda through QObject::", "QObject::connect(&box, &QCheckBox::clicked, &form, [] {});", True),
    ("a member of our own", "connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::watch);", True),
    ("a lambda over several lines", "connect(grid,\n    &Grid::changed, this,\n    [this](int row) { f(row); });", True),
    ("the guarded helper", "platform::connectGuarded(button, &QPushButton::clicked, this, [this] { f(); });", False),
    ("Qt's own slot", "connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);", False),
    ("a connect in a comment", "// connect(button, &QPushButton::clicked, this, [this] { f(); });", False),
    ("a connect in a string", 'const char* text = "connect(a, b, c, [] {})";', False),
    ("another object's connect member", "socket.connect(address);", False),
    ("a function of our own called connect", "void connect();", False),
]

failures = 0
for name, line, refused in CASES:
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "src" / "layer"
        source.mkdir(parents=True)
        (source / "Case.cpp").write_text("void f()\n{\n    " + line + "\n}\n", encoding="utf-8")
        found = check.unguarded(Path(folder))
        if bool(found) != refused:
            failures += 1
            print(f"{name}: {'refused' if found else 'passed'}, expected {'refused' if refused else 'passed'}")
sys.exit(1 if failures else 0)
