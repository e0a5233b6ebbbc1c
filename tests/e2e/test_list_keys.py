"""A game list under the real program's keys: a held arrow key speeds up, and the busy screen of
a list build shows the system's title."""
import os
import re
import signal
import time

import harness

TITLE_BAR = (0, 130, 0, 38)  # the title, left of the list's page counter
GAMES_FOR_A_VISIBLE_BUILD = 100000


def region(frame, box):
    x0, x1, y0, y1 = box
    _, _, data = frame
    return [data[(y * 320 + x) * 3:(y * 320 + x) * 3 + 3] for y in range(y0, y1)
            for x in range(x0, x1)]


def band_pixels(frame, x0, x1, y0, y1, step=7):
    _, _, data = frame
    return [tuple(data[(y * 320 + x) * 3:(y * 320 + x) * 3 + 3])
            for y in range(y0, y1, step) for x in range(x0, x1, step)]


class ListKeysTest(harness.LauncherTest):
    card = False

    def settle(self, launcher, before=None):
        if before is not None:
            launcher.wait_change(before)
        return launcher.wait_frame(lambda f: f[2] == launcher.grab()[2], what="a steady frame")

    def fill_fc(self, count):
        folder = self.root.at("/mnt/SDCARD/Roms/FC")
        os.makedirs(folder, exist_ok=True)
        for i in range(count):
            with open(f"{folder}/Game {i:05d}.nes", "wb") as f:
                f.write(b"r")

    def open_systems(self):
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        launcher.wait_frame(lambda f: any(min(p) > 200 for p in band_pixels(f, 261, 283, 7, 30, 1)),
                            what="the main carousel")
        start = self.settle(launcher)
        launcher.press("RIGHT")
        retrogame = self.settle(launcher, before=start)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("game ", after=mark)
        systems = self.settle(launcher, before=retrogame)
        # The systems carousel opens on its second system; FC is the third.
        launcher.press("RIGHT")
        return launcher, self.settle(launcher, before=systems)

    def frame_during_build(self, launcher, predicate, mark, timeout=60):
        """A frame that holds predicate, grabbed while the build is still running. A build can
        end within one screen grab, so the launcher runs in short steps and is stopped while each
        frame is taken."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            launcher.alive()
            os.kill(launcher.proc.pid, signal.SIGSTOP)
            try:
                if "items added cost" in launcher.log()[mark:]:
                    self.fail("the build ended before the busy screen was seen")
                frame = launcher.grab()
            finally:
                os.kill(launcher.proc.pid, signal.SIGCONT)
            if len(frame[2]) == 320 * 240 * 3 and predicate(frame):
                return frame
            time.sleep(0.01)
        self.fail(f"no busy screen in {timeout}s")

    def last_row_loaded(self, launcher, after):
        rows = [int(n) for n in re.findall(r"put FC_(\d+) to cache", launcher.log()[after:])]
        return max(rows) if rows else -1

    def wait_rows_settled(self, launcher):
        """Waits until no more rows are being loaded."""
        last = [launcher.log_size()]

        def quiet():
            time.sleep(0.3)
            size = launcher.log_size()
            same = size == last[0]
            last[0] = size
            return same
        harness.wait_for(quiet, 20, interval=0, what="the list to stop loading rows")

    def test_a_held_arrow_key_scrolls_faster_than_single_presses(self):
        self.fill_fc(1000)
        launcher, carousel = self.open_systems()
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("1000 items added cost", after=mark, timeout=60)
        launcher.wait_log("put FC_0 to cache", after=mark)
        self.settle(launcher, before=carousel)
        self.wait_rows_settled(launcher)
        first = self.last_row_loaded(launcher, mark)

        # Single presses 250 ms apart, about 4.5 s of them: every one is a run of its own.
        mark = launcher.log_size()
        for _ in range(18):
            launcher.press("DOWN", delay_ms=0)
            time.sleep(0.25)
        self.wait_rows_settled(launcher)
        singles = self.last_row_loaded(launcher, mark) - first

        # The same time with the key held: SDL repeats it, the list pages after about 3 s.
        mark = launcher.log_size()
        launcher.alive()
        launcher.xdotool("keydown", harness.BUTTONS["DOWN"])
        time.sleep(4.5)
        launcher.xdotool("keyup", harness.BUTTONS["DOWN"])
        self.wait_rows_settled(launcher)
        held = self.last_row_loaded(launcher, mark) - first - singles
        print(f"rows moved: 18 presses {singles}, held for the same time {held}")
        self.assertGreater(singles, 10, "single presses move a row each")
        self.assertGreater(held, 2 * singles, "holding the key did not speed the list up")
        # The press, the first repeat after 500 ms and one every 100 ms give at most 42 rows in
        # 4.5 s; only the five-row steps after about 3 s go beyond.
        self.assertGreater(held, 55, "a held key never switched to pages")

    def test_the_busy_screen_shows_the_systems_title_while_the_list_builds(self):
        # Big enough that the build outlasts a few screen grabs on a fast, idle machine.
        self.fill_fc(GAMES_FOR_A_VISIBLE_BUILD)
        launcher, carousel = self.open_systems()
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("sdata->type is 7\n", after=mark)
        # While the main thread builds, the busy screen has the title bar to itself.
        busy = self.frame_during_build(
            launcher, lambda f: region(f, TITLE_BAR) != region(carousel, TITLE_BAR), mark)
        self.assertNotIn("items added cost", launcher.log()[mark:], "the build ended first")
        launcher.wait_log(f"{GAMES_FOR_A_VISIBLE_BUILD} items added cost", after=mark, timeout=120)
        listed = self.settle(launcher)
        self.assertEqual(region(listed, TITLE_BAR), region(busy, TITLE_BAR),
                         "the busy screen's title bar is not the list's own")


if __name__ == "__main__":
    harness.main()
