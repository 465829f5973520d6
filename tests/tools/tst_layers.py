#!/usr/bin/python3
"""The layers check (tools/checklayers.py): the tree as it is passes it; an include that
CONTRIBUTING.md's table forbids fails it, naming the file and the line, in a small tree of
its own and in a copy of this one.

usage: tst_layers.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "tools", "checklayers.py")

# Three layers, two targets in one folder, a generated header, a guarded system header and
# a test that may include what it links.
SMALL_TREE = {
    "CONTRIBUTING.md": """# Contributing

## Folders and what each may include

| Folder | Target(s) | What it is | May include |
|---|---|---|---|
| `base/` | `lib_base` | the bottom | Qt, `<zlib.h>` |
| `mid/` | `lib_mid` | the middle | `lib_base`, `gen.h` |
| | `lib_side` | beside it in its folder | `lib_base` |
| `top/` | `lib_top` | the top | `lib_mid` |
| `tests/<area>/` | one per unit | the tests | what it links |

## Naming
""",
    "CMakeLists.txt": "add_subdirectory(base)\nadd_subdirectory(mid)\n",
    "base/CMakeLists.txt": "add_library(lib_base STATIC a.cpp a.h)\n",
    "base/a.h": "#pragma once\n#include <QString>\n",
    "base/a.cpp": '#include "base/a.h"\n#include <zlib.h>\n',
    "mid/CMakeLists.txt": "# two targets\nadd_library(lib_mid STATIC m.cpp m.h)\n"
                          "add_library(lib_side STATIC\n  s.cpp s.h) # the other\n",
    "mid/m.h": '#pragma once\n#include "base/a.h"\n',
    "mid/m.cpp": '#include "mid/m.h"\n#include "gen.h"\n#include "m.moc"\n',
    "mid/s.h": "#pragma once\n",
    "mid/s.cpp": '#include "mid/s.h"\n#include "base/a.h"\n',
    "top/CMakeLists.txt": "add_library(lib_top STATIC t.cpp t.h)\n"
                          "target_link_libraries(lib_top PUBLIC lib_mid)\n",
    "top/t.h": '#pragma once\n#include "mid/m.h"\n',
    "top/t.cpp": '#include "top/t.h"\n',
    "tests/unit/CMakeLists.txt": "ambrio_add_test(tst_mid SOURCES tst_mid.cpp\n"
                                 "  LIBS lib_mid Qt6::Test TIMEOUT 60)\n",
    "tests/unit/helper.h": '#pragma once\n#include "mid/m.h"\n',
    "tests/unit/tst_mid.cpp": '#include "tests/unit/helper.h"\n#include "tst_mid.moc"\n',
}

# (file, a line added at its end, what the check then says of that line; None: nothing)
SMALL_CASES = [
    ("top/t.cpp", '#include "base/a.h"', None),  # through lib_mid
    ("top/t.cpp", '#include "gen.h"', None),  # lib_mid's header, given on
    ("top/t.cpp", "#include <QWidget>", None),
    ("base/a.cpp", '#include "mid/m.h"', 'includes "mid/m.h" (of lib_mid), which lib_base may not'),
    ("mid/m.cpp", '#include "top/t.h"', 'includes "top/t.h" (of lib_top), which lib_mid may not'),
    ("mid/m.cpp", '#include "mid/s.h"', 'includes "mid/s.h" (of lib_side), which lib_mid may not'),
    ("mid/s.cpp", '#include "gen.h"', 'includes "gen.h", which is no header of the tree'),
    ("base/a.h", '#include "gen.h"', 'includes "gen.h", which is no header of the tree'),
    ("mid/s.h", "#include <zlib.h>", "includes <zlib.h>, which only a target whose row names"),
    ("top/t.cpp", '#include "t.h"', 'name it from the top of the tree, "top/t.h"'),
    ("tests/unit/tst_mid.cpp", '#include "base/a.h"', None),
    ("tests/unit/tst_mid.cpp", '#include "top/t.h"', "which tst_mid may not include"),
    ("tests/unit/helper.h", '#include "top/t.h"', "which tst_mid may not include"),
]

# Includes the real table forbids, each added to a file of the real tree.
REAL_CASES = [
    ("app/handlers/tuning.cpp", '#include "player/vlc/vlcengine.h"', "which ambrio_window_handlers may not"),
    ("app/handlers/tuning.cpp", '#include "player/openstates/openstatemachine.h"', "which ambrio_window_handlers may not"),
    ("app/handlers/statusdisplay.h", '#include "tray/trayicon.h"', "which ambrio_window_handlers may not"),
    ("app/handlers/transport.cpp", '#include "player/stream/feed.h"', "which ambrio_window_handlers"),
    ("app/window/kovi.cpp", '#include "player/vlc/vlcengine.h"', "which ambrio_app may not include"),
    ("player/media.cpp", "#include <vlc/vlc.h>", "and ambrio_player is none"),
    ("player/stream/feed.cpp", '#include "platform/window/runtime.h"', "which ambrio_stream may not"),
    ("platform/window/label.cpp", '#include "channels/catalogue.h"', "which ambrio_platform_window may not"),
    ("tests/app/handlers/tst_tuning.cpp", '#include "player/media.h"', "which tst_tuning may not"),
]


def check(root):
    run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True,
                         timeout=60)
    return run.returncode, run.stdout.splitlines(), run.stderr


def add_line(root, path, line):
    """Appends a line to a file of the tree: the line's number."""
    with open(os.path.join(root, path), encoding="utf-8") as text:
        number = len(text.read().splitlines()) + 1
    with open(os.path.join(root, path), "a", encoding="utf-8") as text:
        text.write(line + "\n")
    return number


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)


def copy_checked_files(root):
    """What the check reads of this tree, into root: CONTRIBUTING.md, the CMake files and
    the sources, build trees left out."""
    for folder, subfolders, files in os.walk(SOURCE_DIR):
        subfolders[:] = [d for d in subfolders if not d.startswith(".") and
                         not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in files:
            if name.endswith((".cpp", ".h", ".cmake")) or name in ("CMakeLists.txt",
                                                                   "CONTRIBUTING.md"):
                relative = os.path.relpath(os.path.join(folder, name), SOURCE_DIR)
                os.makedirs(os.path.join(root, os.path.dirname(relative)), exist_ok=True)
                shutil.copy(os.path.join(folder, name), os.path.join(root, relative))


class LayersTest(unittest.TestCase):
    def assert_says(self, root, path, line, expected):
        with tempfile.TemporaryDirectory() as scratch:
            shutil.copytree(root, scratch, dirs_exist_ok=True)
            number = add_line(scratch, path, line)
            code, out, err = check(scratch)
        if expected is None:
            self.assertEqual((code, out, err), (0, [], ""))
        else:
            self.assertEqual(code, 1, out)
            self.assertEqual(len(out), 1, out)
            self.assertTrue(out[0].startswith(f"{path}:{number}: "), out)
            self.assertIn(expected, out[0])

    def test_the_real_tree_passes(self):
        self.assertEqual(check(SOURCE_DIR), (0, [], ""))

    def test_small_tree(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, SMALL_TREE)
            self.assertEqual(check(root), (0, [], ""))
            for path, line, expected in SMALL_CASES:
                with self.subTest(path=path, line=line):
                    self.assert_says(root, path, line, expected)

    def test_a_header_no_target_lists(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**SMALL_TREE, "mid/extra.h": "#pragma once\n"})
            self.assertEqual(check(root), (1, ["mid/extra.h: no target of its folder's "
                                               "CMakeLists.txt lists it"], ""))

    def test_the_table_is_the_rule(self):
        with tempfile.TemporaryDirectory() as root:
            table = SMALL_TREE["CONTRIBUTING.md"]
            write_tree(root, {**SMALL_TREE, "CONTRIBUTING.md": table.replace(
                "| `lib_base`, `gen.h` |", "| `gen.h` |")})
            code, out, _ = check(root)
        self.assertEqual(code, 1)
        self.assertEqual(out, ['mid/m.h:2: includes "base/a.h" (of lib_base), which lib_mid '
                               'may not include'])

    def test_forbidden_includes_in_the_real_tree(self):
        with tempfile.TemporaryDirectory() as root:
            copy_checked_files(root)
            for path, line, expected in REAL_CASES:
                with self.subTest(path=path, line=line):
                    self.assert_says(root, path, line, expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
