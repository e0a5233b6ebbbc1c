#!/usr/bin/env python3
"""scripts/check-layers on small trees: which includes it refuses, and that it names file and line."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-layers")

# (file, its text, the fault line check-layers prints or None when the tree must pass)
CASES = [
    ("runtime/clock.cpp", '#include <SDL/SDL.h>\n#include "ui/window.h"\n',
     'runtime/clock.cpp:2: #include "ui/window.h": ui/ is above runtime/'),
    ("library/systems.cpp", '#include "screens/menu_factory.h"\n',
     'library/systems.cpp:1: #include "screens/menu_factory.h": screens/ is above library/'),
    ("screens/carousel.h", '\n#include "app/startup.h"\n',
     'screens/carousel.h:2: #include "app/startup.h": app/ is above screens/'),
    ("platform/shell.cpp", '#include "runtime/files.h"\n',
     'platform/shell.cpp:1: #include "runtime/files.h": runtime/ is above platform/'),
    ("data/pinyin_table.cpp", '#include "data/pinyin_table.h"\n#include "runtime/utf8.h"\n',
     'data/pinyin_table.cpp:2: #include "runtime/utf8.h": data/ includes nothing of ours'),
    # A bare name is the neighbour in the same folder: a ui/ header beside a runtime/ file is
    # still runtime/.
    ("runtime/window.cpp", '#include "window.h"\n', None),
    ("ui/draw.cpp", '#include "ui/skin.h"\n#include "runtime/utf8.h"\n#include "platform/root.h"\n'
     '#include "data/builtin_texts.h"\n#include <utf8.h>\n', None),
    ("main.cpp", '#include "screens/menu_window.h"\n#include "app/startup.h"\n', None),
    ("app/startup.cpp", '#include "screens/menu_factory.h"\n', None),
    ("tests/keys_test.cpp", '#include "screens/menu_window.h"\n', None),
    ("bench/list_bench.cpp", '#include "app/startup.h"\n', None),
    ("tools/gen.cpp", '#include "screens/menu_window.h"\n', None),
]


def run(tree):
    p = subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)
    return p.returncode, p.stdout


def main():
    failed = 0
    for path, text, fault in CASES:
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
            rc, out = run(tree)
            want_rc = 0 if fault is None else 1
            if rc != want_rc or (fault is not None and fault not in out.splitlines()):
                print(f"FAIL {path}: exit {rc}, wanted {want_rc} with {fault!r}; printed:\n{out}")
                failed += 1
    # The project's own tree keeps its floors.
    rc, out = run(os.path.join(os.path.dirname(SCRIPT), ".."))
    if rc != 0:
        print(f"FAIL the source tree:\n{out}")
        failed += 1
    print(f"{len(CASES) + 1 - failed} of {len(CASES) + 1} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
