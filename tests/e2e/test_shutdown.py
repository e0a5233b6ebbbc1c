"""The console's shutdown signals end the real program the orderly way: its saves and its
shutdown order run, and it exits with status 0."""
import os
import signal

import harness


class ShutdownTest(harness.LauncherTest):
    card = False

    def test_sigterm_and_sigint_end_the_run_with_its_saves(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                state = self.root.at("/tmp/state.json")
                if os.path.exists(state):
                    os.unlink(state)
                launcher = self.start()
                launcher.wait_log("nothing to restore")
                launcher.find_window()
                launcher.wait_stable()
                mark = launcher.log_size()
                launcher.proc.send_signal(sig)
                self.assertEqual(0, launcher.wait_exit(10))
                log = launcher.log()[mark:]
                for line in ("quit requested\n", "1 window to free\n", "what happen\n"):
                    self.assertIn(line, log)
                self.assertTrue(os.path.exists(state), "the window stack was not saved")


if __name__ == "__main__":
    harness.main()
