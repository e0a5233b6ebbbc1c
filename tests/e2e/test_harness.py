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


    def test_stopping_a_run_ends_its_own_launcher_only(self):
        mine = self.start()
        mine.find_window()
        # Another launcher on the same machine, with a root and a server of its own.
        other_x = harness.Xvfb()
        self.addCleanup(other_x.stop)
        other_root = harness.Root(card=False)
        self.addCleanup(other_root.remove)
        other = harness.Launcher(other_root, other_x.display)
        self.addCleanup(other.stop)
        other.find_window()
        mine.stop()
        self.assertIsNotNone(mine.proc.poll(), "the run stopped has ended")
        self.assertEqual([], harness.group_members(mine.proc.pid), "with all it started")
        time.sleep(0.5)
        self.assertIsNone(other.proc.poll(), "the other launcher still runs")

    def test_each_x_server_is_its_own(self):
        other = harness.Xvfb()
        self.addCleanup(other.stop)
        self.assertNotEqual(self.xvfb.display, other.display)
        self.assertTrue(self.xvfb.ours())
        self.assertTrue(other.ours())
        # Our server, asked about a display that another server holds.
        mixed = harness.Xvfb.__new__(harness.Xvfb)
        mixed.proc, mixed.display = self.xvfb.proc, other.display
        self.assertFalse(mixed.ours())

if __name__ == "__main__":
    harness.main()
