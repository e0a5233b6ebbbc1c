#!/usr/bin/env python3
"""scripts/check-layers on small trees: which includes it refuses, and that it names file and line."""
import os
import re
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-layers")

# (the tree's files and their text, every fault line check-layers must print; none: it passes)
CASES = [
    ({"runtime/clock.cpp": '#include <SDL/SDL.h>\n#include "ui/window.h"\n'},
     ['runtime/clock.cpp:2: #include "ui/window.h": ui/ is above runtime/']),
    ({"library/systems.cpp": '#include "screens/menu_factory.h"\n'},
     ['library/systems.cpp:1: #include "screens/menu_factory.h": screens/ is above library/']),
    ({"screens/carousel.h": '\n#include "app/startup.h"\n'},
     ['screens/carousel.h:2: #include "app/startup.h": app/ is above screens/']),
    ({"platform/shell.cpp": '#include "runtime/files.h"\n'},
     ['platform/shell.cpp:1: #include "runtime/files.h": runtime/ is above platform/']),
    ({"data/pinyin_table.cpp": '#include "data/pinyin_table.h"\n#include "runtime/utf8.h"\n'},
     ['data/pinyin_table.cpp:2: #include "runtime/utf8.h": data/ includes nothing of ours']),
    # Every fault of every file, not only the first one found.
    ({"runtime/a.cpp": '#include "ui/window.h"\n#include "runtime/clock.h"\n'
                       '#include "screens/menu_window.h"\n',
      "ui/b.cpp": '#include "library/systems.h"\n'},
     ['runtime/a.cpp:1: #include "ui/window.h": ui/ is above runtime/',
      'runtime/a.cpp:3: #include "screens/menu_window.h": screens/ is above runtime/',
      'ui/b.cpp:1: #include "library/systems.h": library/ is above ui/']),
    # The ways the compiler still reaches a header above: spaces in the directive, angle
    # brackets (the source root is on the include path), a path up from the file's own folder.
    ({"runtime/clock.cpp": '  #  include "ui/window.h"\n#include <library/systems.h>\n'
                           '#include "../ui/skin.h"\n'},
     ['runtime/clock.cpp:1: #include "ui/window.h": ui/ is above runtime/',
      'runtime/clock.cpp:2: #include <library/systems.h>: library/ is above runtime/',
      'runtime/clock.cpp:3: #include "../ui/skin.h": ui/ is above runtime/']),
    ({"ui/draw.cpp": '#include "tests/skin_fixture.h"\n'},
     ['ui/draw.cpp:1: #include "tests/skin_fixture.h": tests/ is on no floor']),
    # A bare name is the neighbour in the same folder: a ui/ header beside a runtime/ file is
    # still runtime/.
    ({"runtime/window.cpp": '#include "window.h"\n'}, None),
    ({"ui/draw.cpp": '#include "ui/skin.h"\n#include "runtime/utf8.h"\n#include "platform/root.h"\n'
                     '#include "data/builtin_texts.h"\n#include <utf8.h>\n#include "../runtime/clock.h"\n'
                     '#include <SDL/SDL.h>\n'}, None),
    ({"runtime/clock.cpp": '// #include "ui/window.h"\nconst char* s = "#include \\"ui/skin.h\\"";\n'},
     None),
    ({"main.cpp": '#include "screens/menu_window.h"\n#include "app/startup.h"\n'}, None),
    ({"app/startup.cpp": '#include "screens/menu_factory.h"\n'}, None),
    ({"tests/keys_test.cpp": '#include "screens/menu_window.h"\n'}, None),
    ({"bench/list_bench.cpp": '#include "app/startup.h"\n'}, None),
    ({"tools/gen.cpp": '#include "screens/menu_window.h"\n'}, None),
]


def run(tree):
    p = subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)
    return p.returncode, p.stdout


def main():
    failed = 0
    for files, faults in CASES:
        with tempfile.TemporaryDirectory() as tree:
            for path, text in files.items():
                os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as f:
                    f.write(text)
            rc, out = run(tree)
            printed = sorted(line for line in out.splitlines() if re.match(r"\S+:\d+: ", line))
            want_rc = 0 if faults is None else 1
            if rc != want_rc or printed != sorted(faults or []):
                print(f"FAIL {sorted(files)}: exit {rc}, wanted {want_rc} with {faults!r}; "
                      f"printed:\n{out}")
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
