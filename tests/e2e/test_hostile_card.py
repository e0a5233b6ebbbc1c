"""A card with what other tools and earlier runs leave behind: a FIFO where the window stack is
saved, an emulator that names its folders from its own, a database name that is a dangling link
out of the card, NUL bytes between the favourites. The real program comes up, lists the games,
writes nothing outside the card and keeps every favourite."""
import json
import os
import shutil
import signal
import tempfile

import harness


class HostileCardTest(harness.LauncherTest):

    def setUp(self):
        super().setUp()
        self.outside = tempfile.mkdtemp(prefix="launcher-outside-")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.outside, ignore_errors=True)

    def test_leftovers_neither_stop_nor_escape_nor_lose_anything(self):
        os.mkfifo(self.root.at("/tmp/state.json"))

        self.root.write("/mnt/SDCARD/Emus/Rel/config.json", json.dumps({
            "label": "RELPICO", "icon": "icon.png", "launch": "launch.sh",
            "rompath": "../../Roms/RELPICO", "imgpath": "../../Imgs/RELPICO"}))
        self.root.write("/mnt/SDCARD/Roms/RELPICO/Celeste.p8", "rom\n")

        fc_db = self.root.at("/mnt/SDCARD/Roms/FC/FC_cache7.db")
        if os.path.lexists(fc_db):
            os.unlink(fc_db)
        target = os.path.join(self.outside, "FC_cache7.db")
        os.symlink(target, fc_db)

        favourites = self.root.at("/mnt/SDCARD/Roms/favourite2.json")
        with open(favourites, "rb") as f:
            lines = f.read().splitlines()
        self.assertGreaterEqual(len(lines), 3)
        with open(favourites, "wb") as f:
            f.write(b"\n\0\0".join(lines) + b"\n")

        launcher, _ = self.open_main_carousel()
        self.assertIn(self.root.at("/tmp/state.json") + " is not a regular file, unreadable\n",
                      launcher.log())
        self.assertIn("add RELPICO run(", launcher.log())

        # The FC list builds past the dangling link.
        first = self.open_fc_list(launcher)
        self.assertFalse(os.path.lexists(target), "the database was made outside the card")
        self.assertFalse(os.path.lexists(target + "-journal"))
        self.assertFalse(os.path.islink(fc_db))
        self.assertTrue(os.path.isfile(fc_db))

        # A favourite added writes the file: every favourite around the NUL bytes stays.
        launcher.press("DOWN")
        launcher.wait_change(first)
        before = self.settle(launcher)
        mark = launcher.log_size()
        launcher.press("MENU")
        launcher.wait_change(before)
        self.settle(launcher)
        launcher.press("DOWN", "A")  # "Add Favourite"
        launcher.wait_log("add favorite\n", after=mark)
        launcher.wait_log(", type -1\n", after=mark)
        self.settle(launcher)
        launcher.proc.send_signal(signal.SIGTERM)
        self.assertEqual(0, launcher.wait_exit(10))

        with open(favourites, "rb") as f:
            kept = [l for l in f.read().replace(b"\0", b"\n").splitlines() if l.strip()]
        labels = [json.loads(l)["label"] for l in kept]
        for line in lines:
            self.assertIn(json.loads(line)["label"], labels)
        self.assertEqual(len(lines) + 1, len(labels), labels)


if __name__ == "__main__":
    harness.main()
