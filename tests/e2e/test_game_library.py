"""The game lists: a built-in system's folder with a sub-folder, a folder of 100,000 games, a
damaged database and a custom emulator, on the real program under Xvfb."""
import os

import harness


def band_pixels(frame, x0, x1, y0, y1, step=7):
    _, _, data = frame
    return [tuple(data[(y * 320 + x) * 3:(y * 320 + x) * 3 + 3])
            for y in range(y0, y1, step) for x in range(x0, x1, step)]


class GameLibraryTest(harness.LauncherTest):
    card = False

    def settle(self, launcher, before=None):
        if before is not None:
            launcher.wait_change(before)
        return launcher.wait_frame(lambda f: f[2] == launcher.grab()[2], what="a steady frame")

    def open_launcher(self):
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        launcher.wait_frame(lambda f: any(min(p) > 200 for p in band_pixels(f, 261, 283, 7, 30, 1)),
                            what="the main carousel")
        return launcher, self.settle(launcher)

    def open_systems(self, launcher, start):
        """From the main carousel to the systems carousel, which opens on its second system."""
        retrogame = self.settle(launcher.press("RIGHT") or launcher, before=start)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("game ", after=mark)
        launcher.wait_change(retrogame)
        return self.settle(launcher)

    def open_fc(self, launcher, timeout=20.0):
        _, start = launcher, launcher.grab()
        systems = self.open_systems(launcher, start)
        current = self.settle(launcher.press("RIGHT") or launcher, before=systems)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("sdata->type is 7\n", after=mark, timeout=timeout)
        launcher.wait_log("prepareDB db ", after=mark, timeout=timeout)
        return mark, current

    def fc(self, name):
        return "/mnt/SDCARD/Roms/FC/" + name

    def test_a_folder_row_comes_first_and_opens_its_list(self):
        for game in ["Zelda.nes", "Contra.nes", "Batman.nes", "Classics/Ice Climber.nes",
                     "Classics/Balloon Fight.nes"]:
            self.root.write(self.fc(game), "rom\n")
        launcher, _ = self.open_launcher()
        mark, _ = self.open_fc(launcher)
        rows = self.root.at("/mnt/SDCARD/Roms/FC//")
        for i, (kind, name) in enumerate([(1, "Classics"), (0, "Batman.nes"), (0, "Contra.nes"),
                                          (0, "Zelda.nes")]):
            launcher.wait_log(f"put FC_{i} to cache , type={kind}, path ={rows}{name},", after=mark)
        self.assertIn("6 items added cost", launcher.log()[mark:])  # sub-folder games too
        listed = self.settle(launcher)

        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("load dir Classics, Classics\n", after=mark)
        launcher.wait_log("prepareDB db " + rows + "FC_cache7.db, table FC, ppath Classics\n",
                          after=mark)
        launcher.wait_log(f"put FC_1 to cache , type=0, path ={rows}Classics/Ice Climber.nes,",
                          after=mark)
        inside = self.settle(launcher, before=listed)
        self.assertNotIn("read from", launcher.log()[mark:], "the sub-folder's rows are stored")

        mark = launcher.log_size()
        launcher.press("B")
        launcher.wait_log("hide window:", after=mark)
        back = self.settle(launcher, before=inside)
        self.assertEqual(listed[2], back[2], "B returns to the folder row of the list")

    def test_a_folder_of_100000_games_is_built_once(self):
        folder = self.root.at(self.fc(""))
        os.makedirs(folder, exist_ok=True)
        for i in range(100000):
            with open(f"{folder}/Game {i:06d}.nes", "wb") as f:
                f.write(b"r")
        launcher, _ = self.open_launcher()
        mark, _ = self.open_fc(launcher, timeout=120)
        launcher.wait_log("100000 items added cost", after=mark, timeout=120)
        launcher.wait_log("put FC_4 to cache", after=mark, timeout=60)
        db = self.root.at(self.fc("/FC_cache7.db"))
        before = os.stat(db)
        with open(f"/proc/{launcher.proc.pid}/status") as f:
            rss = [l for l in f if l.startswith("VmRSS")]
        print("resident memory with the 100000-game list open:", rss[0].split(":")[1].strip())
        # Down a page and back keeps loading rows.
        mark = launcher.log_size()
        launcher.press("UP")
        launcher.wait_log("put FC_99999 to cache", after=mark)
        launcher.stop()

        second = self.start()
        second.wait_log("nothing to restore")
        second.find_window()
        second.wait_frame(lambda f: any(min(p) > 200 for p in band_pixels(f, 261, 283, 7, 30, 1)),
                          what="the main carousel")
        self.settle(second)
        mark, _ = self.open_fc(second)
        second.wait_log("put FC_0 to cache", after=mark)
        self.assertNotIn("read from", second.log()[mark:])
        after = os.stat(db)
        self.assertEqual((before.st_mtime_ns, before.st_size), (after.st_mtime_ns, after.st_size),
                         "the next start does not rewrite the database")

    def test_a_damaged_database_is_rebuilt(self):
        for game in ["Contra.nes", "Zelda.nes"]:
            self.root.write(self.fc(game), "rom\n")
        self.root.write(self.fc("/FC_cache7.db"), "garbage, not a database\n" * 40)
        launcher, _ = self.open_launcher()
        mark, _ = self.open_fc(launcher)
        launcher.wait_log("is damaged, rebuild it", after=mark)
        launcher.wait_log("put FC_1 to cache , type=0", after=mark)
        with open(self.root.at(self.fc("/FC_cache7.db")), "rb") as f:
            self.assertEqual(b"SQLite format 3\x00", f.read(16))

    def test_a_custom_emulator_joins_the_carousel_and_lists_its_gamelist(self):
        self.root.write("/mnt/SDCARD/Emus/Pico/config.json", """{
            "label": "Pico", "icon": "pico.png", "launch": "launch.sh",
            "rompath": "/mnt/SDCARD/Roms/PICO", "imgpath": "/mnt/SDCARD/Imgs/PICO",
            "gamelist": "/mnt/SDCARD/Roms/PICO/gamelist.xml", "extlist": "p8"}""")
        for game in ["celeste.p8", "jelpi.p8", "unlisted.p8"]:
            self.root.write("/mnt/SDCARD/Roms/PICO/" + game, "cart\n")
        self.root.write("/mnt/SDCARD/Roms/PICO/gamelist.xml", """<gameList>
            <game><path>./celeste.p8</path><name>Celeste Classic</name></game>
            <game><path>./jelpi.p8</path><name>Jelpi</name><image>./jelpi.png</image></game>
            </gameList>""")
        launcher, start = self.open_launcher()
        self.assertIn("add Pico run(", launcher.log())
        mark = launcher.log_size()
        systems = self.open_systems(launcher, start)
        self.assertIn("game 1\n", launcher.log()[mark:])
        arcade = self.settle(launcher.press("LEFT") or launcher, before=systems)
        pico = self.settle(launcher.press("LEFT") or launcher, before=arcade)
        mark = launcher.log_size()
        launcher.press("A")
        rom = self.root.at("/mnt/SDCARD/Roms/PICO")
        launcher.wait_log(f"load files in {rom} ", after=mark)
        launcher.wait_log(f"read xml from {rom}/gamelist.xml\n", after=mark)
        launcher.wait_log(f"put Pico_0 to cache , type=0, path ={rom}/./celeste.p8,", after=mark)
        launcher.wait_log(f"put Pico_1 to cache , type=0, path ={rom}/./jelpi.p8,", after=mark)
        log = launcher.log()[mark:]
        self.assertIn("2 items added cost", log)
        self.assertNotIn("read from", log, "the gamelist is used, not a scan")
        self.settle(launcher, before=pico)


if __name__ == "__main__":
    harness.main()
