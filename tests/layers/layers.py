#!/usr/bin/env python3
"""The layers of src/, lowest first, and the check that no file includes a header of a higher layer.

Usage: layers.py <src folder>. Prints each upward include and exits 1 when there is one."""

import pathlib
import re
import sys

# Each folder of src/ is one layer; a subfolder belongs to its folder's layer unless it is listed itself.
LAYERS = [
    "core",
    "host",
    "machine",
    "host/linux",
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


def folder_layer(relative):
    """The layer of a path relative to src/: its longest listed folder, or None."""
    best = None
    for index, folder in enumerate(LAYERS):
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(LAYERS[best]):
                best = index
    return best


def file_layer(relative):
    """A file's layer. An Engine*.cpp below the engine defines the engine's operations that its subsystem owns, and
    so belongs to the engine's layer."""
    layer = folder_layer(relative)
    name = pathlib.PurePosixPath(relative).name
    if layer is not None and name.startswith("Engine") and name.endswith(".cpp"):
        layer = max(layer, LAYERS.index("engine"))
    return layer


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
        layer = file_layer(relative)
        if layer is None:
            found.append(f"{relative}: its folder has no layer")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            target = folder_layer(included)
            if target is not None and target > layer:
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{relative}:{line}: {LAYERS[layer]} includes {included} of the higher layer "
                             f"{LAYERS[target]}")
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: layers.py <src folder>")
    lines = problems(sys.argv[1])
    for line in lines:
        print(line)
    sys.exit(1 if lines else 0)
