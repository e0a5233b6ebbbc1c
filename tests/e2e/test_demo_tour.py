"""The demo's tour (scripts/demo-tour, as scripts/demo runs it without a display) on a fresh root
in the build tree: it passes, and its pictures stay there for a failed run to be looked at. A
tour that waits for a line the launcher never logs fails, and names that step. However a tour
ends, nothing it started is left running."""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import unittest
import uuid

import harness

# The whole tour takes a few minutes on a busy machine.
TOUR_TIMEOUT = 840
# How long a tour ended from outside may take to end what it started.
CLEANUP_TIMEOUT = 30


class DemoTourTest(unittest.TestCase):
    def fresh_root(self, name):
        root = os.path.join(harness.ARGS.build, name)
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        subprocess.run(["cmake", "--install", harness.ARGS.build], check=True,
                       env=dict(os.environ, DESTDIR=root), stdout=subprocess.DEVNULL)
        subprocess.run([os.path.join(harness.ARGS.source, "scripts", "make-demo-card"), root],
                       check=True, stdout=subprocess.DEVNULL)
        return root

    def start_tour(self, root, env=None):
        """Starts the tour in a process group of its own, its processes marked by a token in
        their environment, which whatever it starts inherits."""
        self.token = uuid.uuid4().hex
        return subprocess.Popen(
            [sys.executable, os.path.join(harness.ARGS.source, "scripts", "demo-tour"), root],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, DEMO_TOUR_RUN=self.token, **(env or {})),
            start_new_session=True)

    def finish(self, proc, timeout):
        """Waits for the tour; one that outlives timeout is ended with SIGTERM, so that it ends
        the X server and the launcher loop it started (which a kill of its group would not
        reach), and killed only if it does not end. Returns its status, output and whether it
        was ended."""
        try:
            out, _ = proc.communicate(timeout=timeout)
            return proc.returncode, out, False
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            out, _ = proc.communicate(timeout=CLEANUP_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
        return proc.returncode, out, True

    def tour(self, root, env=None):
        """Runs the tour; returns its status and output."""
        status, out, ended = self.finish(self.start_tour(root, env), TOUR_TIMEOUT)
        self.assert_nothing_left()
        if ended:
            self.fail(f"the tour took more than {TOUR_TIMEOUT}s\n{out[-3000:]}")
        return status, out

    def left_running(self):
        """The processes that carry this run's token, zombies aside."""
        needle = f"DEMO_TOUR_RUN={self.token}".encode() + b"\0"
        left = []
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        if needle in f.read():
                            left.append(pid)
                except OSError:
                    pass
        return left

    def assert_nothing_left(self):
        # The tour's own processes may still be on their way out.
        try:
            harness.wait_for(lambda: not self.left_running(), 10, what="the tour's processes")
        except AssertionError:
            left = self.left_running()
            described = [open(f"/proc/{p}/cmdline", "rb").read().replace(b"\0", b" ").decode()
                         for p in left if os.path.exists(f"/proc/{p}/cmdline")]
            # They are ours (they carry our token): they go, so that a failed run leaves the
            # machine clean.
            for p in left:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(int(p), signal.SIGKILL)
            self.fail(f"left running after the tour: {described}")

    def test_the_tour_passes_on_a_fresh_root(self):
        root = self.fresh_root("demo-tour")
        status, out = self.tour(root)
        self.assertEqual(0, status, f"pictures and log in {root}\n{out[-3000:]}")
        shots = os.listdir(os.path.join(root, "screens"))
        for shot in ["01-main-carousel.png", "18a-key-test.png", "36-loading-notice.png",
                     "37-restored-detail-page.png"]:
            self.assertIn(shot, shots)
        self.assertFalse(os.path.exists(os.path.join(root, "pwned")))

    def test_a_step_waiting_for_a_line_never_logged_fails_the_tour_by_name(self):
        root = self.fresh_root("demo-tour-stuck")
        status, out = self.tour(root, {"DEMO_TOUR_STUCK": "1"})
        self.assertEqual(1, status, out[-3000:])
        self.assertIn("step 'a line that never comes' failed", out)
        self.assertIn("01-main-carousel.png", out, "the steps before it ran")
        self.assertNotIn("02-main-favourite.png", out, "none after it")

    def test_a_tour_ended_from_outside_leaves_nothing_running(self):
        # Each is ended while it waits in a step, with the X server, the loop and the launcher
        # up: by this test's own time-out, by a closed terminal, and by Ctrl-C.
        for how, sig in [("time-out", None), ("hang-up", signal.SIGHUP),
                         ("interrupt", signal.SIGINT)]:
            with self.subTest(how):
                root = self.fresh_root("demo-tour-ended")
                proc = self.start_tour(root, {"DEMO_TOUR_STUCK": "1",
                                              "DEMO_TOUR_STUCK_SECONDS": "600"})
                try:
                    harness.wait_for(
                        lambda: proc.poll() is not None or os.path.exists(
                            os.path.join(root, "screens", "01-main-carousel.png")),
                        TOUR_TIMEOUT, what="the tour's first picture")
                    self.assertIsNone(proc.poll(), "the tour is still waiting")
                    if sig:
                        os.killpg(proc.pid, sig)
                    status, out, _ = self.finish(proc, 0 if sig is None else CLEANUP_TIMEOUT)
                finally:
                    if proc.poll() is None:
                        self.finish(proc, 0)
                    self.assert_nothing_left()
                self.assertNotIn(status, (0, -signal.SIGKILL), f"it ended itself\n{out[-3000:]}")


if __name__ == "__main__":
    harness.main()
