"""The demo's tour (scripts/demo-tour, as scripts/demo runs it without a display) on a fresh root
in the build tree: it passes, and its pictures stay there for a failed run to be looked at. A
tour that waits for a line the launcher never logs fails, and names that step."""
import os
import shutil
import signal
import subprocess
import sys
import unittest

import harness

# The whole tour takes a few minutes on a busy machine.
TOUR_TIMEOUT = 840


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

    def tour(self, root, env=None):
        """Runs the tour in a process group of its own; returns its status and output."""
        proc = subprocess.Popen(
            [sys.executable, os.path.join(harness.ARGS.source, "scripts", "demo-tour"), root],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, **(env or {})), start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=TOUR_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
            self.fail(f"the tour took more than {TOUR_TIMEOUT}s\n{out[-3000:]}")
        return proc.returncode, out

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


if __name__ == "__main__":
    harness.main()
