"""Searching and favourites on the real program under Xvfb: the global search from the main
carousel's search icon, and a favourite added from a game list's popup menu."""
import json

import harness

# Keyboard moves from the shift key (focused when the keyboard opens): RIGHT twice and DOWN four
# times is "c"; LEFT twice and UP once is "a"; UP four times from "a" passes the top of its column
# and reaches the search key.
TYPE_CA = ["RIGHT", "RIGHT", "DOWN", "DOWN", "DOWN", "DOWN", "A", "LEFT", "LEFT", "UP", "A",
           "UP", "UP", "UP", "UP", "A"]

# The favourite mark of a list row: the star sits 10 pixels in from the list's right edge (300).
STAR_X = (274, 290)
ROW_H = 32
LIST_Y = 38


def gold(p):
    return p[0] > 200 and p[1] > 170 and p[2] < 175 and p[0] - p[2] > 50


def pixel(frame, x, y):
    i = (y * 320 + x) * 3
    return tuple(frame[2][i:i + 3])


def star_pixels(frame, row):
    y0 = LIST_Y + row * ROW_H + 8
    return sum(1 for y in range(y0, y0 + 16) for x in range(*STAR_X) if gold(pixel(frame, x, y)))


class SearchFavouritesTest(harness.LauncherTest):

    def test_global_search_lists_several_systems_and_a_row_launches_in_its_own(self):
        launcher, start = self.open_main_carousel()
        mark = launcher.log_size()
        launcher.press("A")  # the main carousel opens on its search icon
        # Every missing database is built behind the busy screen before the keyboard shows.
        launcher.wait_log("search keyboard ready\n", after=mark, timeout=60)
        keyboard = self.settle(launcher)
        self.assertNotEqual(start[2], keyboard[2])
        mark = launcher.log_size()
        launcher.press(*TYPE_CA)
        launcher.wait_log("ImeWindow connect ca\n", after=mark)
        end = launcher.wait_log("prepare cost ", after=mark)
        # "<rompath> have <n> items", one line per system with matches, in list order.
        segments = []
        for line in launcher.log()[mark:end].splitlines():
            if " have " in line:
                path, count = line.rsplit(" have ", 1)
                segments.append((path.rstrip("/").split("/")[-1], int(count.split()[0])))
        self.assertGreaterEqual(len(segments), 2, segments)
        names = [n for n, _ in segments]
        self.assertIn("FC", names)
        fc = names.index("FC")
        launcher.wait_log(f"put global_search_{fc}_FC_0 to cache", after=mark)
        launcher.wait_change(keyboard)
        results = self.settle(launcher)

        # Down to FC's first match, Castlevania: A writes the FC command line and quits.
        offset = sum(n for _, n in segments[:fc])
        for _ in range(offset):
            launcher.press("DOWN")
            results = launcher.wait_change(results)
        self.settle(launcher)
        launcher.press("A")
        launcher.wait_exit()
        command = self.root.read("/tmp/cmd_to_run.sh")
        self.assertIn("/usr/quorin/bin/fceux", command)
        self.assertIn(self.root.at("/mnt/SDCARD/Roms/FC//Castlevania.nes"), command)

    def test_add_favourite_in_a_game_list_marks_it_and_lists_it(self):
        launcher, start = self.open_main_carousel()
        first = self.open_fc_list(launcher)
        launcher.press("DOWN")  # row 0 is the Classics folder; row 1 the first game
        launcher.wait_change(first)
        before = self.settle(launcher)
        self.assertEqual(0, star_pixels(before, 1), "no star before the game is a favourite")

        mark = launcher.log_size()
        launcher.press("MENU")
        launcher.wait_change(before)
        popup = self.settle(launcher)
        launcher.press("DOWN", "A")  # "Add Favourite"
        launcher.wait_log("add favorite\n", after=mark)
        launcher.wait_log(", type -1\n", after=mark)  # the popup closes
        marked = launcher.wait_change(popup)
        marked = self.settle(launcher)
        self.assertGreater(star_pixels(marked, 1), 10, "the row shows the star at once")
        lines = [json.loads(l) for l in
                 self.root.read("/mnt/SDCARD/Roms/favourite2.json").splitlines()]
        added = lines[-1]
        self.assertEqual(7, added["type"])
        # The built-in FC folder is configured with a final "/": stored paths keep the "//".
        self.assertTrue(added["rompath"].endswith("/Roms/FC//" + added["label"] + ".nes"), added)

        # B twice to the main carousel, LEFT to FAVORITE, A: the favourites list holds the game.
        launcher.press("B")
        launcher.wait_log(", type 7\n", after=mark)
        launcher.press("B")
        launcher.wait_log(", type 1\n", after=mark)
        home = self.settle(launcher)
        launcher.press("LEFT", "LEFT")
        launcher.wait_change(home)
        favourite = self.settle(launcher)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log(f"favourite menu {added['label']} 7 \n", after=mark)
        shown = launcher.wait_change(favourite)
        shown = self.settle(launcher)
        rows = len([l for l in lines if l.get("type") in (7, 11)])
        self.assertGreaterEqual(rows, 2)
        self.assertEqual(0, star_pixels(shown, 0), "the favourites list marks none of its rows")


if __name__ == "__main__":
    harness.main()
