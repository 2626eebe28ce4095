#!/usr/bin/env python3
"""The layers of src/, lowest first, and the check that no file includes a header of a higher layer.

Usage: layers.py <src folder>. Prints each upward include and exits 1 when there is one."""

import pathlib
import re
import sys

# Each top-level folder of src/ is one layer, its subfolders included.
LAYERS = [
    "core",
    "host",
    "machine",
    "hostlinux",
    "platform",
    "agents",
    "engine",
    "lidclosed",
    "commands",
    "menubar",
    "remote",
    "settings",
    "app",
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
SOURCES = {".h", ".cpp"}


def layer(relative):
    """The layer of a path relative to src/: the index of its top-level folder, or None."""
    folder = relative.split("/", 1)[0]
    return LAYERS.index(folder) if "/" in relative and folder in LAYERS else None


def problems(src):
    """Every upward include and every source file outside the listed layers, as lines to print."""
    src = pathlib.Path(src)
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        if "/" not in relative:
            continue
        own = layer(relative)
        if own is None:
            found.append(f"{relative}: its folder has no layer")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            target = layer(included)
            if target is not None and target > own:
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{relative}:{line}: {LAYERS[own]} includes {included} of the higher layer "
                             f"{LAYERS[target]}")
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: layers.py <src folder>")
    lines = problems(sys.argv[1])
    for line in lines:
        print(line)
    sys.exit(1 if lines else 0)
