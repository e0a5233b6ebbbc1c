"""The file browser on the real program under Xvfb: FILE on the main carousel, into a folder, a
game started by its extension, and an update package accepted through its confirmation."""
import os
import zipfile

import harness

FILE_ICON_STEPS = 3  # from the start item ("Search") to FILE, with no recent games


class FileBrowserTest(harness.LauncherTest):
    card = False

    def setUp(self):
        super().setUp()
        sd = self.root.at("/mnt/SDCARD")
        # "0 Games" sorts first and the package last among what the card's root lists.
        os.makedirs(f"{sd}/0 Games/Sub", exist_ok=True)
        self.game = f"{sd}/0 Games/Mario Bros.nes"
        self.root.write("/mnt/SDCARD/0 Games/Mario Bros.nes", "demo rom\n")
        self.root.write("/mnt/SDCARD/0 Games/notes.txt", "not listed\n")
        self.package = f"{sd}/quorin_update.zip"
        with zipfile.ZipFile(self.package, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("updater", "#!/bin/sh\necho update\n")
        self.root.write("/sys/module/gpio_keys_polled/parameters/button_config", "0\n")

    def open_browser(self):
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        # Keys reach the carousel only once the start-up busy screen has gone and nothing moves;
        # the main loop's frames show the volume icon in the status bar.
        launcher.wait_frame(lambda f: any(min(f[2][(y * 320 + x) * 3:(y * 320 + x) * 3 + 3]) > 200
                                          for y in range(7, 30) for x in range(261, 283)),
                            what="a frame of the main loop")
        launcher.wait_stable()
        mark = launcher.log_size()
        launcher.press(*["RIGHT"] * FILE_ICON_STEPS, "A")
        launcher.wait_log(f"loaddir {self.root.at('/mnt/SDCARD')} ", after=mark)
        # Keys pressed while the busy screen is up are dropped: wait for the loop's next frame.
        launcher.wait_stable()
        return launcher

    def test_a_game_in_a_folder_starts_by_its_extension(self):
        launcher = self.open_browser()
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log(f"childdir {self.root.at('/mnt/SDCARD/0 Games')} return", after=mark)
        launcher.wait_stable()
        # Rows: "..", "Mario Bros.nes", "Sub".
        launcher.press("DOWN", "A")
        self.assertEqual(0, launcher.wait_exit())
        command = self.root.read("/tmp/cmd_to_run.sh")
        self.assertIn("/usr/quorin/bin/fceux", command)
        self.assertIn(f'"{self.game}"', command)
        self.assertIn("HOME=", command)
        self.assertFalse(self.root.exists("/tmp/.try_upgrade_file"))

    def test_an_accepted_update_package_is_left_for_the_installer(self):
        launcher = self.open_browser()
        mark = launcher.log_size()
        # UP wraps to the last row, the package; A opens the confirmation, whose OK is chosen.
        launcher.press("UP", "A")
        launcher.wait_log("a\n", after=mark)
        launcher.wait_stable()
        launcher.press("A")
        self.assertEqual(3, launcher.wait_exit())
        with open(self.root.at("/tmp/.try_upgrade_file"), "rb") as f:
            self.assertEqual(self.package.encode(), f.read())
        self.assertFalse(self.root.exists("/tmp/cmd_to_run.sh")
                         and self.root.read("/tmp/cmd_to_run.sh"))


if __name__ == "__main__":
    harness.main()
