"""The settings page on the real program: a volume step shows in the status bar at once, B saves
the settings, and the next start comes up with them."""
import json

import harness

VOLUME_BOX = (261, 7, 22, 23)
BACKGROUND = (4, 150)  # left of the row icons, below the cursor row
MAIN_ITEMS = 6  # with no recent games; the carousel opens on the second, SETTING is the last


def region(launcher, frame, box):
    x0, y0, w, h = box
    return [launcher.pixel(frame, x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]


class SettingsTest(harness.LauncherTest):
    def come_up(self):
        return self.open_main_carousel()

    def settle(self, launcher, before=None):
        if before is not None:
            launcher.wait_change(before)
        return launcher.wait_stable()

    def open_settings(self, launcher, frame):
        launcher.press("LEFT", "LEFT")
        frame = self.settle(launcher, before=frame)
        launcher.press("A")
        return self.settle(launcher, before=frame)

    def find_volume_row(self, launcher, frame):
        """Moves the cursor down to the Volume row: the first row on which RIGHT moves slot 0.
        A step taken on another value row is taken back."""
        for _ in range(10):
            volume = launcher.key_memory()[0]
            launcher.press("RIGHT")
            frame = launcher.wait_stable()
            if launcher.key_memory()[0] != volume:
                return frame
            launcher.press("LEFT", "DOWN")
            frame = launcher.wait_stable()
        self.fail("no Volume row")

    def test_volume_step_shows_at_once_and_survives_a_restart(self):
        self.root.write("/mnt/system.json", json.dumps(
            {"vol": 0, "keymap": 0, "mute": 1, "bgmvol": 8, "brightness": 10,
             "language": "en.lang"}))
        self.root.write("/dev/disp", "")
        launcher, home = self.come_up()
        self.assertEqual(0, launcher.key_memory()[0])
        page = self.open_settings(launcher, home)
        muted_icon = region(launcher, page, VOLUME_BOX)

        mark = launcher.log_size()
        stepped = self.find_volume_row(launcher, page)
        slots = launcher.key_memory()
        self.assertEqual(1, slots[0])
        self.assertEqual(0, slots[3], "a volume step unmutes")
        self.assertNotEqual(muted_icon, region(launcher, stepped, VOLUME_BOX),
                            "the speaker icon follows the volume at once")
        launcher.wait_log("Mix_PlayChannel enter.wav\n", after=mark)
        on_disk = json.loads(self.root.read("/mnt/system.json"))
        self.assertEqual(0, on_disk["vol"], "nothing is saved while the page is open")

        mark = launcher.log_size()
        launcher.press("B")
        launcher.wait_log("hide window:title SETTING, type 16\n", after=mark)
        saved = json.loads(self.root.read("/mnt/system.json"))
        self.assertEqual(1, saved["vol"])
        self.assertEqual(0, saved["mute"])
        self.assertEqual("en.lang", saved["language"])
        launcher.stop()

        harness.drop_key_memory(self.root.path)
        launcher, home = self.come_up()
        self.assertEqual(1, launcher.key_memory()[0])
        self.assertIn("restore background music volume 25\n", launcher.log())
        self.assertEqual("130\n", self.root.read("/dev/disp"), "start-up applies the brightness")
        self.assertEqual(region(launcher, stepped, VOLUME_BOX), region(launcher, home, VOLUME_BOX))

    def test_theme_switch_shows_at_once_and_is_kept(self):
        # The card's second theme: a dark blue background, and the second language that comes
        # with the default theme, so that the rows start Keys Map, Language, Themes.
        self.assertTrue(self.root.exists("/mnt/SDCARD/Themes/Night/config.json"))
        self.assertTrue(self.root.exists("/usr/quorin/res/lang/zh.lang"))
        launcher, home = self.come_up()
        page = self.open_settings(launcher, home)
        launcher.press("DOWN", "DOWN")
        on_themes = launcher.wait_stable()
        launcher.press("A")
        themes = self.settle(launcher, before=on_themes)
        launcher.press("DOWN")
        night_row = self.settle(launcher, before=themes)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("init_skin Night\n", after=mark)
        switched = self.settle(launcher, before=night_row)
        before, after = launcher.pixel(page, *BACKGROUND), launcher.pixel(switched, *BACKGROUND)
        self.assertNotEqual(before, after, "the background changes at once")
        self.assertTrue(all(c < 48 for c in after) and after[2] > after[0], after)

        mark = launcher.log_size()
        launcher.press("B")
        launcher.wait_log("hide window:title SETTING, type 16\n", after=mark)
        saved = json.loads(self.root.read("/mnt/system.json"))
        self.assertEqual("/mnt/SDCARD/Themes/Night/", saved["theme"])
        launcher.stop()

        launcher, home = self.come_up()
        self.assertIn("init_skin Night\n", launcher.log(), "the next start uses the theme")
        self.assertEqual(after, launcher.pixel(home, *BACKGROUND))

    def test_factory_reset_behind_its_dialogs(self):
        self.root.write("/mnt/system.json", json.dumps(
            {"vol": 5, "keymap": 1, "mute": 0, "bgmvol": 3, "brightness": 4,
             "language": "zh.lang", "theme": "/mnt/SDCARD/Themes/Night/"}))
        self.root.write("/mnt/SDCARD/Roms/favourite2.json", "{}")
        launcher, home = self.come_up()
        self.assertIn("init_skin Night\n", launcher.log())
        page = self.open_settings(launcher, home)
        # Keys Map, Language, Themes, Volume, BGM Volume, Brightness, Refresh Roms, Factory Reset.
        launcher.press(*["DOWN"] * 7)
        on_reset = launcher.wait_stable()
        launcher.press("A")
        dialog = self.settle(launcher, before=on_reset)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("removeAllDBFiles\n", after=mark)
        launcher.wait_log("restore background music volume 25\n", after=mark)
        after_reset = self.settle(launcher, before=dialog)
        log = launcher.log()[mark:]
        self.assertEqual(1, log.count("removeAllDBFiles\n"), "the job runs once")
        self.assertNotIn("init_skin", log, "the theme stays in effect")
        night = launcher.pixel(after_reset, *BACKGROUND)
        self.assertTrue(all(c < 48 for c in night) and night[2] > night[0], night)
        self.assertEqual([20, 10, 0, 0, 0, 8], launcher.key_memory())
        self.assertEqual("130\n", self.root.read("/dev/disp"))
        self.assertFalse(self.root.exists("/mnt/SDCARD/Roms/favourite2.json"))
        self.assertFalse(self.root.exists("/mnt/system.json"))

        launcher.press("B")
        # The page's title is still in the language that was in effect.
        launcher.wait_log("hide window:title \u8bbe\u7f6e, type 16\n", after=mark)
        saved = json.loads(self.root.read("/mnt/system.json"))
        self.assertEqual({"vol": 20, "keymap": 0, "mute": 0, "bgmvol": 8, "brightness": 10,
                          "language": "zh.lang", "theme": "/mnt/SDCARD/Themes/Night/"}, saved)


if __name__ == "__main__":
    harness.main()
