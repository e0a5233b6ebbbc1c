"""Walking the launcher: the main carousel, the systems carousel, a list window and the popup menu
of the main carousel, on the real program under Xvfb."""
import harness

# The built-in systems' window types in the order the systems carousel shows them.
SYSTEM_ORDER = [5, 6, 7, 8, 9, 11, 10, 12, 13, 14]
MAIN_ITEMS = 6  # with no recent games


def band_pixels(frame, x0, x1, y0, y1, step=7):
    _, _, data = frame
    out = []
    for y in range(y0, y1, step):
        for x in range(x0, x1, step):
            i = (y * 320 + x) * 3
            out.append(tuple(data[i:i + 3]))
    return out


class NavigationTest(harness.LauncherTest):
    card = False

    def open_launcher(self):
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        # The start-up busy screen has no status bar; the main loop's frames show the volume icon.
        launcher.wait_frame(lambda f: any(min(p) > 200 for p in band_pixels(f, 261, 283, 7, 30, 1)),
                            what="the main carousel")
        # The frame settles once the loop waits for keys.
        launcher.wait_frame(lambda f: f[2] == launcher.grab()[2], what="a steady frame")
        return launcher, launcher.grab()

    def press_and_settle(self, launcher, *buttons, before=None):
        launcher.press(*buttons)
        if before is not None:
            launcher.wait_change(before)
        return launcher.wait_frame(lambda f: f[2] == launcher.grab()[2], what="a steady frame")

    def close_list(self, launcher, wtype, window, mark):
        """B on a list window; pressed again only while the list still shows unchanged, since a
        B that lands in the last moment of the build is dropped with the build's keys."""
        for _ in range(3):
            launcher.press("B")
            try:
                return launcher.wait_log(f", type {wtype}\n", after=mark, timeout=5.0)
            except AssertionError:
                if launcher.grab()[2] != window[2]:
                    break
        return launcher.wait_log(f", type {wtype}\n", after=mark)

    def test_main_carousel_wraps_and_opens_the_systems_carousel(self):
        launcher, start = self.open_launcher()
        frames = [start]
        for _ in range(MAIN_ITEMS - 1):
            frames.append(self.press_and_settle(launcher, "RIGHT", before=frames[-1]))
        self.assertEqual(MAIN_ITEMS, len({f[2] for f in frames}), "each item draws its own screen")
        back = self.press_and_settle(launcher, "RIGHT", before=frames[-1])
        self.assertEqual(start[2], back[2], "RIGHT from the last item wraps to the first")
        left = self.press_and_settle(launcher, "LEFT", before=back)
        self.assertEqual(frames[-1][2], left[2], "LEFT wraps back to the last item")
        # From the start item (the second, "Search"): LEFT is FAVORITE, one more LEFT wraps to
        # SETTING, and RIGHT from the start is RETROGAME.
        self.press_and_settle(launcher, "RIGHT", before=left)
        retrogame = self.press_and_settle(launcher, "RIGHT", before=start)
        self.assertEqual(frames[1][2], retrogame[2])

        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("game 0\n", after=mark)
        systems = launcher.wait_change(retrogame)
        systems = self.press_and_settle(launcher)
        self.assertNotEqual(retrogame[2], systems[2])

        mark = launcher.log_size()
        launcher.press("B")
        launcher.wait_log("hide window:title RETROGAME, type 1\n", after=mark)
        home = self.press_and_settle(launcher, before=systems)
        self.assertEqual(retrogame[2], home[2], "B returns to the main carousel at RETROGAME")

    def open_systems(self, launcher, start):
        retrogame = self.press_and_settle(launcher, "RIGHT", before=start)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("game 0\n", after=mark)
        launcher.wait_change(retrogame)
        return self.press_and_settle(launcher)

    def test_systems_carousel_opens_each_list_window_in_order(self):
        launcher, start = self.open_launcher()
        systems = self.open_systems(launcher, start)
        # The carousel opens on its second system; LEFT goes to the first.
        current = self.press_and_settle(launcher, "LEFT", before=systems)
        first = current
        for i, wtype in enumerate(SYSTEM_ORDER):
            if i:
                current = self.press_and_settle(launcher, "RIGHT", before=current)
            mark = launcher.log_size()
            launcher.press("A")
            launcher.wait_log(f"sdata->type is {wtype}\n", after=mark)
            # Keys pressed while the list is built are dropped: the busy screen's first frames
            # are as steady as the list window, so wait for the list itself.
            launcher.wait_log("prepareDB db ", after=mark)
            window = self.press_and_settle(launcher, before=current)
            if wtype == 6:
                # Without its game list the window reacts to B alone.
                for b in ("UP", "DOWN", "LEFT", "RIGHT", "MENU", "A", "L", "R"):
                    launcher.press(b)
                still = self.press_and_settle(launcher)
                self.assertEqual(window[2], still[2], "keys other than B change nothing")
            after = self.close_list(launcher, wtype, window, mark)
            log = launcher.log()[mark:after]
            self.assertEqual(1, log.count("hide window:"), log)
            back = self.press_and_settle(launcher, before=window)
            self.assertEqual(current[2], back[2], f"B from type {wtype} returns to the carousel")
        wrapped = self.press_and_settle(launcher, "RIGHT", before=current)
        self.assertEqual(first[2], wrapped[2], "ten systems, then the ring wraps")

    def test_menu_opens_the_refresh_popup_over_the_darkened_band(self):
        launcher, start = self.open_launcher()
        popup = self.press_and_settle(launcher, "MENU", before=start)
        # Right of the popup the list band is darkened; the popup itself sits bottom left.
        for before, after in zip(band_pixels(start, 200, 320, 40, 120),
                                 band_pixels(popup, 200, 320, 40, 120)):
            for b, a in zip(before, after):
                self.assertLessEqual(a, b * 0.45 + 2, "the list band is darkened")
        self.assertNotEqual(band_pixels(start, 0, 320, 0, 38), band_pixels(popup, 0, 320, 0, 38),
                            "the status bar shows the popup's title")
        mark = launcher.log_size()
        launcher.press("B")
        launcher.wait_log("hide window:title Refresh, type -1\n", after=mark)
        back = self.press_and_settle(launcher, before=popup)
        self.assertEqual(start[2], back[2], "closing the popup leaves the screen as it was")


if __name__ == "__main__":
    harness.main()
