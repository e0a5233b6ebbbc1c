"""End-to-end harness: runs the installed launcher in a temporary root under Xvfb and drives it
with xdotool, waiting on the files and log lines it writes rather than on fixed sleeps."""
import argparse
import contextlib
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

# Console buttons and the keyboard keys the launcher reads for them.
BUTTONS = {
    "A": "space", "B": "Control_L", "X": "Shift_L", "Y": "Alt_L", "MENU": "Escape",
    "SELECT": "Control_R", "START": "Return", "L": "Tab", "R": "BackSpace",
    "UP": "Up", "DOWN": "Down", "LEFT": "Left", "RIGHT": "Right",
}

ARGS = None
# No single X request may hold a test up for long: a launcher that died takes its window along,
# and a screenshot of a window that is gone would otherwise block.
X_TIMEOUT = 5.0


def parse_args():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    ARGS, rest = p.parse_known_args()
    return [sys.argv[0]] + rest


def main():
    """Entry point of a test file: unittest with the harness's own arguments taken off."""
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def key_memory_name(root_path):
    """The shared-memory name the launcher uses for a root (a djb2 hash of the root path)."""
    h = 5381
    for c in root_path.rstrip("/").encode():
        h = (h * 33 + c) & 0xFFFFFFFFFFFFFFFF
    return "quorin_keybox_%x" % h


def read_key_memory(root_path):
    import struct
    path = "/dev/shm/" + key_memory_name(root_path)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        data = f.read(28)
    return list(struct.unpack("<7i", data))[1:]


def drop_key_memory(root_path):
    with contextlib.suppress(FileNotFoundError):
        os.unlink("/dev/shm/" + key_memory_name(root_path))


class Xvfb:
    """An X server of our own: it picks a free display itself (-displayfd), and the display's
    socket must belong to its process before a test may use it."""

    def __init__(self):
        # A server that loses the race for a display number, or is not answering yet, is
        # replaced rather than handed to a test.
        for _ in range(5):
            if self._start():
                return
            self.stop()
        raise RuntimeError("Xvfb did not start")

    def _start(self):
        r, w = os.pipe()
        # The screen is also kept as a file there, which can be read without asking the server.
        self.fbdir = tempfile.mkdtemp(prefix="launcher-xvfb-")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             "-noreset", "-br", "-fbdir", self.fbdir],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            return False
        self.display = ":" + number
        end = time.monotonic() + 10
        while time.monotonic() < end and self.proc.poll() is None:
            ok = subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode == 0
            if ok:
                return self.ours()
            time.sleep(0.05)
        return False

    def ours(self):
        """Whether the display's socket is held by the process we started."""
        if self.proc.poll() is not None:
            return False
        number = self.display[1:]
        names = {f"@/tmp/.X11-unix/X{number}", f"/tmp/.X11-unix/X{number}"}
        with open("/proc/net/unix") as f:
            inodes = {fields[6] for fields in (line.split() for line in f)
                      if len(fields) >= 8 and fields[7] in names}
        held = set()
        fds = f"/proc/{self.proc.pid}/fd"
        for fd in os.listdir(fds):
            with contextlib.suppress(OSError):
                link = os.readlink(os.path.join(fds, fd))
                if link.startswith("socket:["):
                    held.add(link[8:-1])
        return bool(inodes & held)

    def screen_pixels(self):
        """The whole screen as the server keeps it in its frame-buffer file (an XWD image of
        32-bit pixels, blue first), read without an X request: fast enough to catch a frame
        that shows for a few milliseconds. Without a window the screen is black (-br) but for
        the server's cursor in its middle."""
        with open(os.path.join(self.fbdir, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header_size, ncolors = struct.unpack(">I", data[:4])[0], struct.unpack(">I", data[76:80])[0]
        return data[header_size + 12 * ncolors:][:320 * 240 * 4]

    @staticmethod
    def rgb(pixels):
        """Pixels of screen_pixels as RGB bytes, as a grab gives them."""
        rgb = bytearray(320 * 240 * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
        return bytes(rgb)

    def stop(self):
        self.proc.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.proc.wait(5)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        shutil.rmtree(self.fbdir, ignore_errors=True)


class Root:
    """A temporary console file system with the program installed into it."""

    def __init__(self, card=True, keep=None):
        self.path = tempfile.mkdtemp(prefix="launcher-e2e-")
        env = dict(os.environ, DESTDIR=self.path)
        subprocess.run(["cmake", "--install", ARGS.build], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        if card:
            subprocess.run([os.path.join(ARGS.source, "scripts", "make-demo-card"), self.path],
                           check=True, stdout=subprocess.DEVNULL)
        else:
            for d in ("tmp", "mnt/SDCARD", "proc", "sys", "dev"):
                os.makedirs(os.path.join(self.path, d), exist_ok=True)

    def at(self, console_path):
        return self.path + console_path

    def write(self, console_path, text):
        full = self.at(console_path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def read(self, console_path):
        with open(self.at(console_path), encoding="utf-8", errors="replace") as f:
            return f.read()

    def exists(self, console_path):
        return os.path.exists(self.at(console_path))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# The folder the launcher runs in, inside the root, as scripts/launcher-loop and the console's
# starter use it: the key test loads its pad pictures ("skin/left.png") relative to it.
WORKDIR = "/usr/quorin/res"


def launcher_env(root_path, display, source, env=None):
    """The environment of a run: the root, the display, no sound card, the stubs first on PATH."""
    stubs = os.path.join(source, "scripts", "stubs")
    full_env = dict(os.environ)
    full_env.update({
        "LAUNCHER_ROOT": root_path, "DISPLAY": display, "SDL_AUDIODRIVER": "dummy",
        "PATH": stubs + os.pathsep + os.environ.get("PATH", ""),
    })
    full_env.update(env or {})
    return full_env


class Launcher:
    """One run of the installed program in a root, on an X display, in a process group of its
    own so that whatever it starts ends with it."""

    def __init__(self, root, display, env=None):
        self.root = root
        self.log_path = root.at("/launcher.log")
        self.err_path = root.at("/launcher.err")
        self.display = display
        self.env = launcher_env(root.path, display, ARGS.source, env)
        self.proc = subprocess.Popen([root.at("/usr/quorin/bin/launcher")], cwd=root.at(WORKDIR),
                                     env=self.env, stdout=open(self.log_path, "wb"),
                                     stderr=open(self.err_path, "wb"), start_new_session=True)
        self.window = None

    def launcher_pid(self):
        """The process id of the launcher itself."""
        return str(self.proc.pid)

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def errors(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_log(self, text, timeout=20.0, after=0):
        """Waits for text in the log past offset `after`; returns the offset just past it."""
        def found():
            if self.proc.poll() is not None and text not in self.log()[after:]:
                raise AssertionError(f"launcher exited ({self.proc.returncode}) before "
                                     f"logging {text!r}\n{self.log()[-2000:]}\n{self.errors()[-2000:]}")
            i = self.log().find(text, after)
            return i + len(text) if i >= 0 else None
        return wait_for(found, timeout, what=f"log line {text!r}")

    def log_size(self):
        return len(self.log())

    def alive(self):
        """Raises at once when the program has ended, with its last log lines."""
        if self.proc.poll() is not None:
            raise AssertionError(f"launcher exited ({self.proc.returncode})\n"
                                 f"{self.log()[-2000:]}\n{self.errors()[-2000:]}")

    def xdotool(self, *args, check=True):
        try:
            return subprocess.run(["xdotool", *args], env=self.env, check=check,
                                  capture_output=True, text=True,
                                  timeout=X_TIMEOUT).stdout.strip()
        except subprocess.TimeoutExpired:
            self.alive()
            raise AssertionError(f"xdotool {' '.join(args)} did not answer in {X_TIMEOUT}s")

    def find_window(self, timeout=20.0):
        def search():
            if self.proc.poll() is not None:
                raise AssertionError(f"launcher exited ({self.proc.returncode})\n{self.errors()}")
            pid = self.launcher_pid()
            out = self.xdotool("search", "--pid", pid, check=False) if pid else ""
            return out.split()[0] if out else None
        self.window = wait_for(search, timeout, what="the launcher's window")
        self.xdotool("windowfocus", "--sync", self.window, check=False)
        return self.window

    def press(self, *buttons, delay_ms=60):
        """Presses and releases console buttons in order."""
        if self.window is None:
            self.find_window()
        for b in buttons:
            self.alive()
            self.xdotool("key", "--delay", str(delay_ms), BUTTONS[b])

    def grab(self):
        """The window's pixels as (width, height, bytes of RGB)."""
        self.alive()
        win = self.window or self.find_window()
        try:
            data = subprocess.run(["import", "-window", win, "-depth", "8", "rgb:-"],
                                  env=self.env, check=True, capture_output=True,
                                  timeout=X_TIMEOUT).stdout
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
            self.alive()
            raise AssertionError(f"no screenshot of window {win} in {X_TIMEOUT}s")
        return 320, 240, data

    def pixel(self, frame, x, y):
        w, _, data = frame
        i = (y * w + x) * 3
        return tuple(data[i:i + 3])

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with contextlib.suppress(subprocess.TimeoutExpired):
            subprocess.run(["import", "-window", "root", path], env=self.env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=X_TIMEOUT)
        return path

    def wait_frame(self, predicate, timeout=20.0, what="screen"):
        """Polls the screen until predicate(frame) holds; returns that frame."""
        def check():
            frame = self.grab()
            return frame if len(frame[2]) == 320 * 240 * 3 and predicate(frame) else None
        return wait_for(check, timeout, interval=0.1, what=what)

    def wait_stable(self, timeout=10.0):
        """Waits until two grabs 100 ms apart are the same: nothing is being drawn."""
        last = [self.grab()]

        def settled():
            time.sleep(0.1)
            frame = self.grab()
            same = frame[2] == last[0][2]
            last[0] = frame
            return frame if same else None
        return wait_for(settled, timeout, interval=0, what="the screen to settle")

    def wait_change(self, before, timeout=10.0):
        return self.wait_frame(lambda f: f[2] != before[2], timeout, what="the screen to change")

    def key_memory(self):
        """The six slots of the key memory the launcher attached, read from /dev/shm."""
        return read_key_memory(self.root.path)

    def wait_exit(self, timeout=20.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"launcher still running after {timeout}s")

    def stop(self):
        """Ends the run and whatever it started: its own process group, by id. Once the run has
        been waited for, its number names our group only while members are left."""
        if self.proc.returncode is None or group_members(self.proc.pid):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.proc.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.proc.wait(5)


def group_members(pgid):
    """The process ids in a process group, read from /proc."""
    members = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks; the group is the fifth field.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[2]) == pgid:
            members.append(pid)
    return members


class LoopLauncher(Launcher):
    """scripts/launcher-loop on a root: the launcher, the command it leaves, the launcher again.
    The loop leads a process group of its own; the launcher of each run is found in it."""

    def __init__(self, root_path, display, source, log_path, env=None):
        self.root = None
        self.root_path = root_path
        self.log_path = log_path
        self.err_path = log_path
        self.display = display
        self.env = launcher_env(root_path, display, source, env)
        self.exe = os.path.join(root_path, "usr/quorin/bin/launcher")
        loop = os.path.join(source, "scripts", "launcher-loop")
        log = open(log_path, "wb")
        self.proc = subprocess.Popen([loop, root_path], cwd=root_path, env=self.env, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.window = None

    def launcher_pid(self):
        for pid in group_members(self.proc.pid):
            with contextlib.suppress(OSError):
                if os.readlink(f"/proc/{pid}/exe") == self.exe:
                    return pid
        return None

    def alive(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"launcher-loop exited ({self.proc.returncode})\n"
                                 f"{self.log()[-2000:]}")

    def errors(self):
        return ""


class LauncherTest(unittest.TestCase):
    """Gives each test a root and a display; keeps a screenshot and the logs of a failure."""

    card = True

    def setUp(self):
        self.xvfb = Xvfb()
        self.root = Root(card=self.card)
        self.launchers = []

    def start(self, env=None):
        launcher = Launcher(self.root, self.xvfb.display, env)
        self.launchers.append(launcher)
        return launcher

    def settle(self, launcher):
        return launcher.wait_frame(lambda f: f[2] == launcher.grab()[2], what="a steady frame")

    def open_main_carousel(self):
        """Starts the program and gives it with the main carousel's first steady frame."""
        launcher = self.start()
        launcher.wait_log("nothing to restore")
        launcher.find_window()
        # The start-up busy screen has no status bar; the main loop's frames show the volume icon.
        launcher.wait_frame(lambda f: any(min(launcher.pixel(f, x, y)) > 200
                                          for x in range(261, 283) for y in range(7, 30)),
                            what="the main carousel")
        return launcher, self.settle(launcher)

    def open_fc_list(self, launcher):
        """From the main carousel to the FC list with its first rows loaded; gives that frame."""
        launcher.press("RIGHT")  # RETROGAME
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("game ", after=mark)
        systems = self.settle(launcher)
        launcher.press("RIGHT")  # from NEOGEO to FC
        launcher.wait_change(systems)
        self.settle(launcher)
        mark = launcher.log_size()
        launcher.press("A")
        launcher.wait_log("sdata->type is 7\n", after=mark, timeout=60)
        launcher.wait_log("put ", after=mark, timeout=60)
        return self.settle(launcher)

    def failed(self):
        """Whether this test has failed so far; the result holds it where the outcome does not."""
        result = getattr(self._outcome, "result", None)
        recorded = result.failures + result.errors if result else []
        return not getattr(self._outcome, "success", True) or any(t is self for t, _ in recorded)

    def tearDown(self):
        if self.failed() and self.launchers:
            out = os.path.join(ARGS.build, "e2e-failures", self.id())
            self.launchers[-1].screenshot(os.path.join(out, "screen.png"))
            for name in ("launcher.log", "launcher.err", "stubs.log"):
                if self.root.exists("/" + name):
                    shutil.copy(self.root.at("/" + name), os.path.join(out, name))
            print(f"failure artifacts in {out}", file=sys.stderr)
        for launcher in self.launchers:
            launcher.stop()
        self.xvfb.stop()
        drop_key_memory(self.root.path)
        self.root.remove()
