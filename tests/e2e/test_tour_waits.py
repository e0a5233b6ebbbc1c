"""The demo tour's waits, on a log written by the test instead of a launcher: a step is done only
by a line logged after its key (after a launch, by the next launcher), and a picture is of a frame
that held."""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

import harness


def load_tour():
    path = os.path.join(harness.ARGS.source, "scripts", "demo-tour")
    loader = importlib.machinery.SourceFileLoader("demo_tour", path)
    spec = importlib.util.spec_from_loader("demo_tour", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class AliveLoop:
    def alive(self):
        pass


class TourWaitsTest(unittest.TestCase):
    def setUp(self):
        self.tour_module = load_tour()
        self.tour_module.STEP_TIMEOUT = 1.0
        self.dir = tempfile.TemporaryDirectory(prefix="launcher-tour-")
        self.tour = self.tour_module.Tour.__new__(self.tour_module.Tour)
        self.tour.log_path = os.path.join(self.dir.name, "launcher.log")
        self.tour.shots = self.dir.name
        self.tour.loop = AliveLoop()
        self.tour.run_start = 0
        self.tour.launches = 0
        self.logged("focus on RETROGAME, window type 0\n")

    def tearDown(self):
        self.dir.cleanup()

    def logged(self, text):
        with open(self.tour.log_path, "a") as f:
            f.write(text)

    def test_a_key_is_done_only_by_a_line_logged_after_it(self):
        tour, M = self.tour, self.tour_module
        cases = [
            ("open", lambda: tour.open("B", M.MAIN, "RETROGAME")),
            ("move", lambda: tour.move("RIGHT")),
        ]
        for what, step in cases:
            with self.subTest(step=what):
                # The key changes nothing: the line from before it must not end the wait.
                tour.press = lambda *buttons: None
                with self.assertRaises(AssertionError):
                    step()
                tour.press = lambda *buttons: self.logged("focus on RETROGAME, window type 0\n")
                step()

    def test_after_a_launch_only_the_next_launchers_lines_count(self):
        tour, M = self.tour, self.tour_module

        class Screen:
            @staticmethod
            def screen_pixels():
                return b""

        tour.pid, tour.xvfb = "1", Screen
        tour.held = lambda hold=0.8: None
        tour.follow_run = lambda: None
        self.logged("focus on Contra, window type 27\n")
        # The windows come back wrong: the keyboard on top of the results.
        tour.press = lambda *buttons: self.logged("launcher-loop: running: fceux\n"
                                                  "focus on delete, window type 26\n")
        tour.relaunch("A")
        with self.assertRaises(AssertionError):
            tour.wait_focus(tour.run_start, M.GLOBAL_SEARCH, "Contra")

    def test_a_picture_is_of_the_frame_that_held(self):
        frames = [b"moving"] + [b"held"] * 40
        self.tour.grab = lambda: (320, 240, frames.pop(0) if len(frames) > 1 else frames[0])
        saved = []

        class Convert:
            @staticmethod
            def run(args, input=None, check=False):
                saved.append(input)

        self.tour_module.subprocess = Convert
        self.tour.shoot("shot")
        self.assertEqual([b"held"], saved)


if __name__ == "__main__":
    harness.main()
