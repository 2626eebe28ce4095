"""The layering check on small trees of its own, and on the real src/ (SRC in the environment)."""

import os
import pathlib
import tempfile
import unittest

import layers


def tree(files):
    """A temporary src/ holding `files`: path -> the headers it includes."""
    folder = tempfile.TemporaryDirectory()
    for path, includes in files.items():
        file = pathlib.Path(folder.name, path)
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text("".join(f'#include "{each}"\n' for each in includes) + "int x;\n")
    return folder


class Check(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("down is fine", {"platform/A.cpp": ["core/B.h", "host/C.h", "platform/D.h", "<vector>"]}, []),
            ("up is refused", {"platform/A.cpp": ["core/B.h", "commands/C.h"]},
             ["platform/A.cpp:2: platform includes commands/C.h of the higher layer commands"]),
            ("a header's include counts too", {"core/A.h": ["host/B.h"]},
             ["core/A.h:1: core includes host/B.h of the higher layer host"]),
            ("host's implementations sit on the machine", {"hostlinux/A.cpp": ["machine/B.h", "host/C.h"]}, []),
            ("a subfolder is its folder's layer", {"machine/tools/A.cpp": ["hostlinux/B.h", "machine/C.h"]},
             ["machine/tools/A.cpp:1: machine includes hostlinux/B.h of the higher layer hostlinux"]),
            ("an engine operation below the engine is refused", {"agents/EngineA.cpp": ["engine/Engine.h"]},
             ["agents/EngineA.cpp:1: agents includes engine/Engine.h of the higher layer engine"]),
            ("an engine operation above the engine is fine", {"lidclosed/EngineA.cpp": ["engine/Engine.h"]}, []),
            ("a new folder needs a layer", {"gadgets/A.cpp": ["core/B.h"]}, ["gadgets/A.cpp: its folder has no layer"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name), tree(files) as src:
                self.assertEqual(layers.problems(src), expected)

    def test_src_has_no_upward_include(self):
        self.assertEqual(layers.problems(os.environ["SRC"]), [])


if __name__ == "__main__":
    unittest.main()
