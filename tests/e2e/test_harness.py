"""The harness itself: a launcher that dies early fails whatever the test waits on, at once."""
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


if __name__ == "__main__":
    harness.main()
