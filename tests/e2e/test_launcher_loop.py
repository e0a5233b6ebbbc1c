"""scripts/launcher-loop with a stand-in launcher: it runs the launcher in the theme folder, runs
the line the launcher left once, empties the command file and ends when a run leaves none."""
import os
import signal
import subprocess
import tempfile
import unittest

import harness

# A launcher that notes its folder, and on its first run only leaves a command.
FAKE = """#!/bin/sh
pwd >> "$LAUNCHER_ROOT/folders"
if [ ! -e "$LAUNCHER_ROOT/started" ]; then
  : > "$LAUNCHER_ROOT/started"
  echo 'echo ran >> "$LAUNCHER_ROOT/commands"' > "$LAUNCHER_ROOT/tmp/cmd_to_run.sh"
fi
"""


class LauncherLoopTest(unittest.TestCase):
    def test_the_left_command_runs_once_and_the_launcher_runs_in_the_theme_folder(self):
        with tempfile.TemporaryDirectory(prefix="launcher-loop-") as root:
            os.makedirs(os.path.join(root, "usr/quorin/res"))
            fake = os.path.join(root, "fake-launcher")
            with open(fake, "w") as f:
                f.write(FAKE)
            os.chmod(fake, 0o755)
            loop = os.path.join(harness.ARGS.source, "scripts", "launcher-loop")
            proc = subprocess.Popen([loop, root, fake], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, start_new_session=True)
            try:
                out, _ = proc.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                out, _ = proc.communicate()
            with open(os.path.join(root, "folders")) as f:
                folders = f.read().split()
            with open(os.path.join(root, "commands")) as f:
                commands = f.read().split()
            self.assertEqual(0, proc.returncode, out)
            self.assertIn("done after 2 run(s)", out)
            self.assertEqual(["ran"], commands, "the command ran once")
            self.assertEqual([os.path.join(root, "usr/quorin/res")] * 2, folders)
            self.assertEqual(0, os.path.getsize(os.path.join(root, "tmp/cmd_to_run.sh")))


if __name__ == "__main__":
    harness.main()
