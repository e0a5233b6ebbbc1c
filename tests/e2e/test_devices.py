"""The status bar follows the console's devices while the launcher idles: the battery level under
the root and the second sound output appearing and going."""
import os
import time

import harness

BATTERY_BOX = (288, 7, 22, 23)
SOUND_OUTPUT_BOX = (234, 7, 22, 23)


def region(launcher, frame, box):
    x0, y0, w, h = box
    return [launcher.pixel(frame, x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]


class DevicesTest(harness.LauncherTest):
    def start_idle(self):
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        launcher.wait_frame(lambda f: any(min(p) > 200 for p in region(launcher, f, (261, 7, 22, 23))),
                            what="a frame of the main loop")
        return launcher, launcher.wait_stable()

    def test_battery_icon_follows_the_battery_within_one_period(self):
        launcher, frame = self.start_idle()
        full = region(launcher, frame, BATTERY_BOX)
        self.root.write("/sys/devices/soc/1c23400.battery/adc", "40\n")
        # One 5 s monitor period, with a margin for a loaded machine.
        changed = launcher.wait_frame(lambda f: region(launcher, f, BATTERY_BOX) != full,
                                      timeout=8, what="the battery icon to change")
        empty = region(launcher, changed, BATTERY_BOX)
        self.root.write("/sys/devices/soc/1c23400.battery/adc", "47\n")
        launcher.wait_frame(lambda f: region(launcher, f, BATTERY_BOX) != empty,
                            timeout=8, what="the battery icon to change back")

    def test_second_output_shows_its_icon_and_moves_the_audio(self):
        launcher, frame = self.start_idle()
        without = region(launcher, frame, SOUND_OUTPUT_BOX)
        after = launcher.log_size()
        self.root.write("/dev/dsp1", "")
        start = time.monotonic()
        shown = launcher.wait_frame(lambda f: region(launcher, f, SOUND_OUTPUT_BOX) != without,
                                    timeout=5, what="the headphone icon")
        print(f"headphone icon after {time.monotonic() - start:.2f}s")
        launcher.wait_log("audio reopened on /dev/dsp1", after=after)
        with_icon = region(launcher, shown, SOUND_OUTPUT_BOX)
        after = launcher.log_size()
        os.unlink(self.root.at("/dev/dsp1"))
        launcher.wait_log("audio reopened on /dev/dsp\n", after=after)
        # The main loop redraws the whole frame, and without the output no icon is drawn.
        launcher.wait_frame(lambda f: region(launcher, f, SOUND_OUTPUT_BOX) != with_icon,
                            timeout=5, what="the headphone icon to go")


if __name__ == "__main__":
    harness.main()
