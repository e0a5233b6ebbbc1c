"""The harness itself: a launcher that dies early fails whatever the test waits on, at once; the
launcher runs in the root's theme folder, whether the harness or scripts/launcher-loop starts it."""
import os
import signal
import time

import harness


class HarnessTest(harness.LauncherTest):
    def test_a_dead_launcher_fails_every_wait_at_once(self):
        launcher = self.start()
        launcher.find_window()
        launcher.wait_stable()
        launcher.proc.send_signal(signal.SIGKILL)
        launcher.proc.wait(5)
        waits = [
            ("grab", launcher.grab),
            ("wait_frame", lambda: launcher.wait_frame(lambda f: False)),
            ("wait_stable", launcher.wait_stable),
            ("press", lambda: launcher.press("DOWN")),
            ("wait_log", lambda: launcher.wait_log("a line never logged")),
        ]
        for name, wait in waits:
            with self.subTest(wait=name):
                began = time.monotonic()
                with self.assertRaises(AssertionError):
                    wait()
                self.assertLess(time.monotonic() - began, 3.0, name)

    def test_the_launcher_runs_where_its_pad_pictures_are_found(self):
        # The key test loads "skin/left.png" and the rest relative to the working folder.
        starts = [
            ("harness", self.start),
            ("launcher-loop", lambda: harness.LoopLauncher(
                self.root.path, self.xvfb.display, harness.ARGS.source,
                self.root.at("/loop.log"))),
        ]
        for name, start in starts:
            with self.subTest(name):
                launcher = start()
                try:
                    pid = harness.wait_for(launcher.launcher_pid, what="the launcher's process")
                    cwd = os.readlink(f"/proc/{pid}/cwd")
                    self.assertEqual(os.path.realpath(self.root.at(harness.WORKDIR)), cwd)
                    self.assertTrue(os.path.isfile(os.path.join(cwd, "skin", "left.png")))
                finally:
                    launcher.stop()


if __name__ == "__main__":
    harness.main()
