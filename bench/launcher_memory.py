"""Whole-process peak memory (VmHWM) of the real launcher, under Xvfb as the end-to-end tests run
it, while it builds large game lists: a scan of 100,000 files, a scan of 1,000,000 files named as
ROM sets name them (about 50 bytes; some 4 minutes and 1 GB of disk), a 70 MB gamelist of 100,000
entries of 700 bytes, a gamelist nested 100,000 deep, one with a 20 MB attribute on <gameList>,
one with a 20 MB description in an entry, one of 80 MB of entries that lack a field, and a
crafted window file of 5,000 game-list windows
beside its floor, a file of the 16 that are restored. Run by hand after a build:

    python3 bench/launcher_memory.py --build build --source .
    python3 bench/launcher_memory.py --build build --source . Measure.test_scan_1000000

Each case prints a MEASURE line on standard error, with the build's own time ("total cost") for
the scans."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from test_game_library import GameLibraryTest  # noqa: E402


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key):
                return line.split(":")[1].strip()


# Titles and tags of ROM-set file names.
SET_TITLES = ["Super Mario Bros", "Street Fighter II", "Metal Slug", "Final Fantasy", "Dragon Quest",
              "The Legend of Zelda", "Sonic the Hedgehog", "Rockman", "Contra", "King of Fighters"]
SET_TAGS = ["(USA) (Rev 1)", "(Europe) (En,Fr,De)", "(Japan) [!]", "(USA, Europe) (Beta)",
            "(World) (Proto 2)"]


def wait_log_from(launcher, text, after, timeout):
    """wait_log for a log of many megabytes: reads only what was added, once a second. `after`
    counts characters, never more than bytes, so the first read may start a little early."""
    at, tail = after, ""

    def seen():
        nonlocal at, tail
        launcher.alive()
        with open(launcher.log_path, "rb") as f:
            f.seek(at)
            tail = tail[-len(text):] + f.read().decode("utf-8", "replace")
            at = f.tell()
        return text in tail
    harness.wait_for(seen, timeout, interval=1.0, what=f"log line {text!r}")


# About 700 bytes an entry, as scrapers write them.
ENTRY_DESC = ("A side-scrolling run and gun game in which two soldiers fight their way through "
              "the jungle, a base and an alien hive. ") * 4


class Measure(GameLibraryTest):
    def pico(self, gamelist_body_writer, files):
        self.root.write("/mnt/SDCARD/Emus/Pico/config.json", """{
            "label": "Pico", "icon": "pico.png", "launch": "launch.sh",
            "rompath": "/mnt/SDCARD/Roms/PICO", "imgpath": "/mnt/SDCARD/Imgs/PICO",
            "gamelist": "/mnt/SDCARD/Roms/PICO/gamelist.xml", "extlist": "p8"}""")
        folder = self.root.at("/mnt/SDCARD/Roms/PICO")
        os.makedirs(folder, exist_ok=True)
        for i in range(files):
            open(f"{folder}/Game {i:06d}.p8", "wb").close()
        with open(f"{folder}/gamelist.xml", "w") as f:
            gamelist_body_writer(f)
        launcher, start = self.open_launcher()
        idle = status(launcher.proc.pid, "VmHWM")
        systems = self.open_systems(launcher, start)
        arcade = self.settle(launcher.press("LEFT") or launcher, before=systems)
        self.settle(launcher.press("LEFT") or launcher, before=arcade)
        mark = launcher.log_size()
        launcher.press("A")
        return launcher, mark, idle

    def report(self, what, launcher, idle):
        print(f"\nMEASURE {what}: idle VmHWM {idle}, peak VmHWM "
              f"{status(launcher.proc.pid, 'VmHWM')}, now VmRSS {status(launcher.proc.pid, 'VmRSS')}",
              file=sys.stderr)

    def report_built(self, what, launcher, mark, idle, rows, table):
        """Waits until the list is built and its first page is loaded, then reports."""
        launcher.wait_log(f"{rows} items added cost", after=mark, timeout=120)
        launcher.wait_log(f"put {table}_4 to cache", after=mark, timeout=60)
        self.report(what, launcher, idle)

    def test_scan_100000(self):
        self.scan("scan 100000", [f"Game {i:06d}.nes" for i in range(100000)], timeout=120)

    def scan(self, what, names, timeout):
        """Opens the FC list on a folder of the given file names; reports memory and the build's
        time as the launcher logs it."""
        folder = self.root.at(self.fc(""))
        os.makedirs(folder, exist_ok=True)
        for name in names:
            open(f"{folder}/{name}", "wb").close()
        launcher, _ = self.open_launcher()
        idle = status(launcher.proc.pid, "VmHWM")
        mark, _ = self.open_fc(launcher, timeout=timeout)
        wait_log_from(launcher, f"{len(names)} items added cost", mark, timeout)
        wait_log_from(launcher, "put FC_4 to cache", mark, 60)
        with open(launcher.log_path, "rb") as f:
            f.seek(mark)
            log = f.read().decode("utf-8", "replace")
        # The scan's own lines: the import before it found no gamelist and logged its own.
        scan = log[log.find("\nread from "):]
        cost = scan.split("\ntotal cost ", 1)[1].split("ms", 1)[0] if "\ntotal cost " in scan else "?"
        print(f"\nMEASURE {what}: build total cost {cost} ms", file=sys.stderr)
        self.report(what, launcher, idle)

    def test_scan_1000000(self):
        names = [f"{SET_TITLES[i % 10]} {i:07d} {SET_TAGS[i * 7 % 5]}.nes" for i in range(1000000)]
        self.scan("scan 1000000", names, timeout=900)

    def test_gamelist_100000(self):
        def body(f):
            f.write("<?xml version=\"1.0\"?>\n<gameList>\n")
            for i in range(100000):
                entry = (f"  <game id=\"{i}\" source=\"ScreenScraper.fr\">\n    <path>./Game {i:06d}.p8"
                         f"</path>\n    <name>Game {i:06d}</name>\n    <image>./media/images/Game "
                         f"{i:06d}.png</image>\n    <rating>0.7</rating>\n    <developer>Konami"
                         f"</developer>\n    <desc>")
                tail = "</desc>\n  </game>\n"
                f.write(entry + ENTRY_DESC[:700 - len(entry) - len(tail)] + tail)
            f.write("</gameList>\n")
        launcher, mark, idle = self.pico(body, 100000)
        print("gamelist bytes", os.path.getsize(self.root.at("/mnt/SDCARD/Roms/PICO/gamelist.xml")),
              file=sys.stderr)
        self.report_built("gamelist 100000 x 700", launcher, mark, idle, 100000, "Pico")

    def test_window_file_5000(self):
        for i in range(20):
            self.root.write(self.fc(f"Game {i:02d}.nes"), "rom\n")
        for windows in (16, 5000):
            self.root.write("/tmp/state.json", json.dumps(
                {"list": [{"title": 107, "type": 0}] + [{"title": 5, "type": 7}] * (windows - 1)},
                separators=(",", ":")))
            launcher = self.start()
            launcher.wait_log("windows restored", timeout=60)
            launcher.wait_log("focus on ", timeout=60)
            self.report(f"window file of {windows} list windows", launcher, "-")
            launcher.stop()

    def test_nested_100000(self):
        def body(f):
            f.write("<gameList><game><path>./Game 000000.p8</path><name>A</name>")
            f.write("<d>" * 100000 + "</d>" * 100000 + "</game></gameList>\n")
        launcher, mark, idle = self.pico(body, 1000)
        launcher.wait_log("fail: nested too deep", after=mark, timeout=60)
        self.report_built("nested 100000 deep", launcher, mark, idle, 1001, "Pico")

    def listed(self, f, games, head="<gameList>", long_desc_at=None, desc_bytes=0):
        """A gamelist of the folder's games; one entry's description is desc_bytes long."""
        f.write(head + "\n")
        for i in range(games):
            f.write(f"  <game><path>./Game {i:06d}.p8</path><name>Listed {i:06d}</name><desc>")
            if i == long_desc_at:
                for _ in range(desc_bytes >> 20):
                    f.write("d" * (1 << 20))
            f.write("</desc></game>\n")
        f.write("</gameList>\n")

    def test_gamelist_list_attribute_20mb(self):
        # Well-formed: its games are listed from it, the attribute checked as it passes.
        launcher, mark, idle = self.pico(
            lambda f: self.listed(f, 1000, head="<gameList a='" + "b" * (20 << 20) + "'>"), 1000)
        self.report_built("gamelist with a 20 MB attribute on <gameList>", launcher, mark, idle,
                          1000, "Pico")
        log = launcher.log()[mark:]
        self.assertNotIn("read from", log, "the gamelist is used, not a scan")
        self.assertIn("/./Game 000000.p8", log, "a row of the gamelist")

    def test_gamelist_description_20mb(self):
        # One entry past what an entry may take: the file is refused and the folder scanned.
        launcher, mark, idle = self.pico(
            lambda f: self.listed(f, 1000, long_desc_at=500, desc_bytes=20 << 20), 1000)
        launcher.wait_log("fail: entry over 1048576 bytes", after=mark, timeout=60)
        # The scan lists the gamelist file beside the games, as for the nested file.
        self.report_built("gamelist with a 20 MB <game> description", launcher, mark, idle, 1001,
                          "Pico")
        log = launcher.log()[mark:]
        self.assertIn("read from", log, "the folder is scanned")
        self.assertNotIn("/./Game ", log, "no row of the gamelist")

    def test_gamelist_faulty_entries_80mb(self):
        # 80 MB of entries that each lack a field, two kinds taking turns: every one logs its
        # line once the file is found well-formed, and what keeps those lines is bounded.
        pair = "<game><path>./x.p8</path></game><game/>\n"
        pairs = (80 << 20) // len(pair)

        def body(f):
            f.write("<gameList>\n")
            for i in range(1000):
                f.write(f"  <game><path>./Game {i:06d}.p8</path><name>Listed {i:06d}</name>"
                        "<image>./i.png</image></game>\n")
            chunk = pair * 1000
            for _ in range(pairs // 1000):
                f.write(chunk)
            f.write("</gameList>\n")
        launcher, mark, idle = self.pico(body, 1000)
        self.report_built("gamelist of 80 MB of entries lacking a field", launcher, mark, idle,
                          1000, "Pico")
        log = launcher.log()[mark:]
        self.assertEqual(pairs // 1000 * 1000, log.count("no 'path' in xml"))
        self.assertEqual(pairs // 1000 * 1000, log.count("no 'name' in xml"))


if __name__ == "__main__":
    argv = harness.parse_args()
    # Only these cases (those named, else all), not the game-library tests they build on.
    names = [n.split(".")[-1] for n in argv[1:]] or [n for n in Measure.__dict__
                                                     if n.startswith("test_")]
    suite = unittest.TestSuite(Measure(n) for n in names)
    sys.exit(not unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful())
