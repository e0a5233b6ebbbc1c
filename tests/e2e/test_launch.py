"""The launch round trip: A on a game writes the command line and the launcher exits,
scripts/launcher-loop runs the line with a stand-in emulator and starts the launcher again, which
comes back on the same windows at the same row; the detail page steps and launches too."""
import os

import harness

HOSTILE = "Game $(touch X)"
# Records its arguments, NUL-separated, beside the emulator log.
RECORDER = ('#!/bin/sh\nout="$LAUNCHER_ROOT/fceux.args"\n: > "$out"\n'
            'for a in "$@"; do printf \'%s\\0\' "$a" >> "$out"; done\n'
            'echo "fceux ran" >> "$LAUNCHER_ROOT/emulator.log"\n')


def band_pixels(frame, x0, x1, y0, y1):
    _, _, data = frame
    return [tuple(data[(y * 320 + x) * 3:(y * 320 + x) * 3 + 3])
            for y in range(y0, y1) for x in range(x0, x1)]


class LaunchTest(harness.LauncherTest):
    card = False

    def setUp(self):
        super().setUp()
        for name in ["Alpha", HOSTILE, "Zeta"]:
            self.root.write(f"/mnt/SDCARD/Roms/FC/{name}.nes", "rom\n")
        self.root.write("/mnt/SDCARD/Roms/ARCADE/dino.zip", "rom\n")
        self.root.write("/proc/mounts", "/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n")
        self.root.write("/proc/swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n")
        self.root.write("/sys/module/gpio_keys_polled/parameters/button_config", "0\n")
        self.root.write("/usr/quorin/bin/fceux", RECORDER)
        os.chmod(self.root.at("/usr/quorin/bin/fceux"), 0o755)

    def settle(self, launcher, before=None):
        if before is not None:
            launcher.wait_change(before)
        return launcher.wait_frame(lambda f: f[2] == launcher.grab()[2], what="a steady frame")

    def on_carousel(self, launcher):
        """Waits for the main loop's first frames (the status bar's volume icon), then a
        steady one: keys pressed during the start-up screen are dropped."""
        launcher.find_window()
        launcher.wait_frame(lambda f: any(min(p) > 200 for p in band_pixels(f, 261, 283, 7, 30)),
                            what="the main carousel")
        return self.settle(launcher)

    def rom(self, name):
        # The list joins the folder, which ends in "/", and the file name with one more "/".
        return self.root.at(f"/mnt/SDCARD/Roms/FC//{name}.nes")

    def args(self):
        with open(self.root.at("/fceux.args"), "rb") as f:
            return [a.decode() for a in f.read().split(b"\0")[:-1]]

    def stray_files(self):
        return [os.path.join(d, n) for d, _, names in os.walk(self.root.path) for n in names
                if n == "X"]

    def open_fc_row(self, launcher, rows_down):
        launcher.wait_log("nothing to restore")
        start = self.on_carousel(launcher)
        launcher.press("RIGHT")
        retrogame = self.settle(launcher, before=start)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("game ", after=mark)
        systems = self.settle(launcher, before=retrogame)
        launcher.press("RIGHT")
        self.settle(launcher, before=systems)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("sdata->type is 7\n", after=mark)
        launcher.wait_log("put FC_2 to cache", after=mark)
        listed = self.settle(launcher)
        for _ in range(rows_down):
            launcher.press("DOWN")
            listed = self.settle(launcher, before=listed)
        return listed

    def test_a_hostile_name_round_trips_through_the_loop(self):
        launcher = harness.LoopLauncher(self.root.path, self.xvfb.display, harness.ARGS.source,
                                        self.root.at("/launcher.log"))
        self.launchers.append(launcher)
        try:
            self.round_trip(launcher)
        except AssertionError:
            print(launcher.log()[-4000:])
            raise

    def round_trip(self, launcher):
        self.open_fc_row(launcher, 1)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("launcher-loop: running: ", after=mark)
        line = self.root.at("/usr/quorin/bin/")
        launcher.wait_log(f'cd {line};HOME={self.root.at("/mnt/SDCARD/Roms/FC/")}  {line}fceux '
                          f'"{self.rom(HOSTILE).replace("$", chr(92) + "$")}"', after=mark)
        harness.wait_for(lambda: self.root.exists("/emulator.log"), what="the stand-in emulator")
        self.assertEqual([self.rom(HOSTILE)], self.args())
        self.assertEqual([], self.stray_files(), "nothing in the name ran")

        # The second run restores the three windows, removes the state file and is on the row.
        restored = launcher.wait_log("3 windows restored", after=mark)
        self.assertFalse(self.root.exists("/tmp/state.json"))
        # Keys pressed before the main loop runs are dropped: the list's first tick says it runs.
        launcher.wait_log("thumbpath ", after=restored)
        launcher.window = None
        launcher.find_window()
        self.settle(launcher)
        restored = launcher.log_size()
        launcher.press("RIGHT")
        launcher.wait_log(f"DetailWin Load thumbnail ", after=restored)
        self.assertIn(f"Load thumbnail {self.root.at('/mnt/SDCARD/Imgs/FC//')}{HOSTILE}.png",
                      launcher.log()[restored:], "the detail page opens on the same row")
        page = self.settle(launcher)
        launcher.press("DOWN")
        stepped = self.settle(launcher, before=page)
        self.assertNotEqual(page[2], stepped[2])
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("launcher-loop: running: ", after=mark)
        harness.wait_for(lambda: self.args() == [self.rom("Zeta")], what="Zeta started")

        # Third run: the detail page comes back on top; B three times reaches the carousel,
        # which now offers PLAYLIST as a seventh item.
        restored = launcher.wait_log("4 windows restored", after=mark)
        # The detail page's first tick finds the list below it: the main loop runs.
        launcher.wait_log("parent win is ", after=restored)
        launcher.window = None
        launcher.find_window()
        frame = self.settle(launcher)
        for _ in range(3):
            launcher.press("B")
            frame = self.settle(launcher, before=frame)
        frames = [frame]
        for _ in range(8):
            launcher.press("RIGHT")
            frames.append(self.settle(launcher, before=frames[-1]))
            if frames[-1][2] == frames[0][2]:
                break
        self.assertEqual(8, len(frames), "seven items, then back to the first")
        recent = self.root.read("/mnt/SDCARD/Roms/recentlist.json")
        self.assertLess(recent.index("Zeta"), recent.index("touch X"), "newest first")

    def test_a_game_in_a_one_letter_folder_comes_back_in_that_folder(self):
        """Folders A to Z sort many collections: the list restored after a game is the folder's
        own, on the same row, so that A starts the same game again."""
        for name in ["Castlevania", "Chip", "Contra"]:
            self.root.write(f"/mnt/SDCARD/Roms/FC/C/{name}.nes", "rom\n")
        launcher = harness.LoopLauncher(self.root.path, self.xvfb.display, harness.ARGS.source,
                                        self.root.at("/launcher.log"))
        self.launchers.append(launcher)
        try:
            listed = self.open_fc_row(launcher, 0)  # the folder row "C" comes first
            mark = launcher.log_size()
            launcher.press("A")
            launcher.wait_log("load dir C, C\n", after=mark)
            launcher.wait_log("put FC_1 to cache", after=mark)
            inside = self.settle(launcher, before=listed)
            launcher.press("DOWN")
            self.settle(launcher, before=inside)
            mark = launcher.log_size()
            launcher.press("A")
            harness.wait_for(lambda: self.root.exists("/fceux.args") and
                             self.args() == [self.rom("C/Chip")], what="Chip started")

            # The restored list is built in the folder before the windows are counted.
            restored = launcher.wait_log("4 windows restored", after=mark)
            self.assertIn("table FC, ppath C\n", launcher.log()[mark:restored])
            launcher.wait_log("thumbpath ", after=restored)
            launcher.window = None
            launcher.find_window()
            self.settle(launcher)
            os.remove(self.root.at("/fceux.args"))
            mark = launcher.log_size()
            launcher.press("A")
            launcher.wait_log("launcher-loop: running: ", after=mark)
            harness.wait_for(lambda: self.root.exists("/fceux.args"), what="the second start")
            self.assertEqual([self.rom("C/Chip")], self.args())
        except AssertionError:
            print(launcher.log()[-4000:])
            raise

    def test_arcade_without_swap_makes_the_cache_file_first(self):
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        start = self.on_carousel(launcher)
        # Whatever the start-up check made is taken away again: no swap, no swap file.
        self.root.write("/proc/swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n")
        if self.root.exists("/mnt/SDCARD/cachefile"):
            os.remove(self.root.at("/mnt/SDCARD/cachefile"))
        self.root.write("/tmp/cmd_to_run.sh", "previous")
        launcher.press("RIGHT")
        retrogame = self.settle(launcher, before=start)
        launcher.press("A")
        systems = self.settle(launcher, before=retrogame)
        launcher.press("LEFT")
        self.settle(launcher, before=systems)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("sdata->type is 5\n", after=mark)
        launcher.wait_log("put ARCADE_0 to cache", after=mark)
        self.settle(launcher)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("no swap, creating the cache file first", after=mark)
        harness.wait_for(lambda: "cachefile" in self.root.read("/proc/swaps"), what="swapon")
        self.assertEqual("previous", self.root.read("/tmp/cmd_to_run.sh"))
        self.assertTrue(os.path.exists(self.root.at("/mnt/SDCARD/cachefile")))
        self.assertIsNone(launcher.proc.poll(), "the launcher stays, the game is not started")


if __name__ == "__main__":
    harness.main()
