"""The factory test on the real program: SETTING, its Hardware Test row, the LCD test's colour
bars, a PASS on the results page, kept in /mnt/test_result.json after the launcher has gone."""
import json
import struct

import harness

BAR_CENTRES = [32, 96, 160, 224, 288]
RED, GREEN, BLUE, WHITE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)


def pure(rgb):
    """A colour as full (255) or empty (0) channels: the 16-bit screen drops the low bits."""
    return tuple(255 if c > 200 else 0 if c < 50 else c for c in rgb)


def bars(launcher, frame):
    return [pure(launcher.pixel(frame, x, 120)) for x in BAR_CENTRES]


def has_green(launcher, frame, x0, x1, y0, y1):
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = launcher.pixel(frame, x, y)
            if g > 240 and r < 16 and b < 16:
                return True
    return False


class HardwareTestTest(harness.LauncherTest):
    card = False

    def steady(self, launcher, before=None):
        if before is not None:
            launcher.wait_change(before)
        return launcher.wait_stable()

    def test_lcd_pass_is_shown_and_kept_after_exit(self):
        self.root.write("/mnt/SDCARD/test/dino.zip", "PK")
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        # Keys sent before the main loop's first frame are drained with the start-up busy screen;
        # the loop's frames show the volume icon in the status bar.
        launcher.wait_frame(lambda f: any(min(f[2][(y * 320 + x) * 3:(y * 320 + x) * 3 + 3]) > 200
                                          for y in range(7, 30) for x in range(261, 283)),
                            what="a frame of the main loop")
        main = self.steady(launcher)
        # From the start item LEFT is FAVORITE and one more LEFT wraps to SETTING.
        launcher.press("LEFT", "LEFT")
        setting = self.steady(launcher, main)
        launcher.press("A")
        page = self.steady(launcher, setting)
        # Hardware Test is the settings page's last row: UP from the first wraps to it.
        mark = launcher.log_size()
        launcher.press("UP", "A")
        launcher.wait_log("HardwareTestMenu\n", after=mark)
        tests = self.steady(launcher, page)
        self.assertFalse(has_green(launcher, tests, 250, 310, 38, 200), "a fresh device has no PASS")

        launcher.press("DOWN", "A")
        lcd = launcher.wait_frame(lambda f: bars(launcher, f) == [RED, GREEN, BLUE, WHITE, BLACK],
                                  what="the five colour bars")
        launcher.press("RIGHT")
        launcher.wait_frame(lambda f: bars(launcher, f) == [BLACK, RED, GREEN, BLUE, WHITE],
                            what="the bars turned by RIGHT")
        launcher.press("LEFT", "UP")
        launcher.wait_frame(lambda f: bars(launcher, f) == [RED] * 5, what="the red screen")
        launcher.press("DOWN", "A")
        harness.wait_for(lambda: self.root.exists("/mnt/test_result.json")
                         and '"testitem1":1' in self.root.read("/mnt/test_result.json"),
                         what="the LCD verdict in the results file")
        # The LCD row (the second, y 70 to 102) shows PASS in green, the others nothing green.
        results = launcher.wait_frame(lambda f: has_green(launcher, f, 250, 310, 72, 100),
                                      what="PASS on the LCD row")
        self.assertFalse(has_green(launcher, results, 250, 310, 40, 68), "the key test has no PASS")
        self.assertFalse(has_green(launcher, results, 250, 310, 104, 200))
        self.assertNotEqual(lcd[2], results[2])

        # The stress run ends the launcher with its command written.
        launcher.press("DOWN", "DOWN", "DOWN", "DOWN", "A")
        launcher.wait_exit()
        self.assertIn("mame4allx", self.root.read("/tmp/cmd_to_run.sh"))
        with open(self.root.at("/tmp/.stress_start_time"), "rb") as f:
            self.assertEqual(4, len(f.read()))
        stored = json.loads(self.root.read("/mnt/test_result.json"))
        self.assertEqual({"testitem0": 0, "testitem1": 1, "testitem2": 0, "testitem3": 0,
                          "testitem4": 0}, {k: v for k, v in stored.items() if k != "serial"})
        self.assertRegex(stored["serial"], r"^[0-9A-F]{10}$")

        # Back from the game, the restored page (its cursor still on Stress Test, so the page
        # shows rows 1 to 5) still shows the verdict and the run's age.
        again = self.start()
        again.wait_log("mStressRunSeconds=")
        again.find_window()
        again.wait_frame(lambda f: has_green(again, f, 250, 310, 40, 68),
                         what="PASS on the restored page")


if __name__ == "__main__":
    harness.main()
