"""The real program comes up under Xvfb: environment, key memory, the frame, and refusing to start
without its skin."""
import os

import harness

VOLUME_BOX = (261, 7, 22, 23)


def region(launcher, frame, box):
    x0, y0, w, h = box
    return [launcher.pixel(frame, x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]


class StartupTest(harness.LauncherTest):
    def show_frame(self, settings):
        self.root.write("/mnt/system.json", settings)
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        # The start-up busy screen has no status bar; the main loop's frames show the volume icon.
        launcher.wait_frame(
            lambda f: any(min(p) > 200 for p in region(launcher, f, VOLUME_BOX)),
            what="a frame of the main loop")
        return launcher, launcher.wait_stable()

    def test_comes_up_with_environment_and_key_memory(self):
        launcher, frame = self.show_frame('{"vol": 5, "brightness": 3, "bgmvol": 7, "language": "en.lang"}')
        log = launcher.log()
        self.assertIn("quorin_show=yes AUDIODEV=/dev/dsp\n", log)
        slots = launcher.key_memory()
        self.assertIsNotNone(slots, "key memory not attached")
        self.assertEqual([5, 3, 0, 0, 0, 7], slots)
        # First start writes the English language file and its short companion.
        self.assertTrue(self.root.exists("/usr/quorin/res/lang/en.lang"))
        self.assertTrue(self.root.exists("/usr/quorin/res/lang/en.lang.short"))
        sound_box = region(launcher, frame, VOLUME_BOX)
        launcher.stop()

        # Muted volume and a second sound output: another icon, the other audio device.
        self.root.write("/dev/dsp1", "")
        launcher, frame = self.show_frame('{"vol": 0}')
        self.assertIn("AUDIODEV=/dev/dsp1\n", launcher.log())
        self.assertNotEqual(sound_box, region(launcher, frame, VOLUME_BOX),
                            "the volume icon does not follow the volume")

    def make_fifos(self, fifos):
        for path in fifos:
            full = self.root.at(path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if os.path.lexists(full):
                os.remove(full)
            os.mkfifo(full)

    def test_comes_up_past_fifos_and_takes_folders_named_from_an_emulator_folder(self):
        # The built-in theme's sounds and music, the confirmation sound and the English texts are
        # read before the first frame too.
        fifos = ["/tmp/state.json", "/mnt/system.json", "/mnt/romwinidx.json",
                 "/mnt/SDCARD/Roms/recentlist.json", "/mnt/SDCARD/Emus/Pipe/config.json",
                 "/mnt/SDCARD/Apps/Pipe/config.json", "/mnt/SDCARD/Themes/Pipe/config.json",
                 "/usr/quorin/res/sound/click.wav", "/usr/quorin/res/sound/Sonvara-BGM-091.mp3",
                 "/etc/enter.wav", "/usr/quorin/res/lang/en.lang"]
        self.make_fifos(fifos)
        self.root.write("/mnt/SDCARD/Emus/Pico/config.json",
                        '{"label": "PICO-8", "icon": "icon.png", "launch": "launch.sh",'
                        ' "rompath": "../../Roms/PICO", "imgpath": "../../Imgs/PICO"}')
        launcher, _ = self.open_main_carousel()
        log = launcher.log()
        for path in fifos:
            self.assertIn(self.root.at(path) + " is not a regular file, unreadable\n", log)
        self.assertIn("add PICO-8 run(", log)
        self.assertIn("rom(" + self.root.at("/mnt/SDCARD/Emus/Pico/../../Roms/PICO") + ")", log)

    def test_comes_up_past_fifos_at_the_chosen_themes_font_and_sounds(self):
        theme = "/mnt/SDCARD/Themes/Night/"
        # The theme names no font: its folder's copy of the default font is opened first.
        fifos = [theme + "HYZhengYuan-95W.ttf", theme + "sound/click.wav",
                 theme + "sound/Sonvara-BGM-091.mp3"]
        self.make_fifos(fifos)
        self.root.write("/mnt/system.json", '{"language": "en.lang", "theme": "%s"}' % theme)
        launcher, _ = self.open_main_carousel()
        log = launcher.log()
        self.assertIn("init_skin Night\n", log)
        for path in fifos:
            self.assertIn(self.root.at(path) + " is not a regular file, unreadable\n", log)
        self.assertIn("fail, try open /usr/quorin/res/HYZhengYuan-95W.ttf\n", log)

    def test_refuses_to_start_without_background_or_font(self):
        cases = [("skin/background.png", "open background fail"),
                 ("HYZhengYuan-95W.ttf", "open font fail")]
        for name, message in cases:
            with self.subTest(missing=name):
                path = self.root.at("/usr/quorin/res/" + name)
                os.rename(path, path + ".away")
                try:
                    launcher = self.start()
                    self.assertEqual(2, launcher.wait_exit())
                    errors = launcher.errors()
                    self.assertIn("Couldn't initialize skin", errors)
                    self.assertIn(message, errors)
                finally:
                    os.rename(path + ".away", path)


if __name__ == "__main__":
    harness.main()
