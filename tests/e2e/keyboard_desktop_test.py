#!/usr/bin/env python3
"""The keyboard and the listener's windows as a user meets them: the real
program on Xvfb under openbox, under xfwm4, and under openbox at
QT_SCALE_FACTOR=2, driven with xdotool keys and clicks at a person's speed
and read back from the X server (screenshots, window names):

- Tab runs through the open settings panel from top to bottom; Escape closes
  the panel and the focus goes back to the settings button;
- the focused control shows its ring on the screen, and loses it with the focus;
- in the channel chooser the arrows move the highlight without switching,
  Enter switches; a click on a separator chooses nothing;
- the Menu key and Shift+F10 open the right-click menu, whose items reach the
  history window and the Cookie dialog;
- a song coming in while a history row is chosen: the rows on the screen do
  not move, and Ctrl+C just after the song's start copies the chosen song.

  keyboard_desktop_test.py ORVANE_DRIVE [--shots DIR]   (exit 77: a tool is missing)
"""
import json, os, pathlib, shutil, subprocess, sys, tempfile, time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import contain  # noqa: E402

TOOLS = ["Xvfb", "openbox", "xfwm4", "dbus-run-session", "xdotool", "xwininfo", "import",
         "convert"]
DESKTOPS = [("openbox", 1), ("xfwm4", 1), ("openbox", 2)]
RING = (0x0B, 0x7A, 0x55)  # the focus ring's colour
SELECTION = (0x1A, 0xD5, 0x98)  # an open list's highlight
PANEL_ORDER = ["字体型号", "字体大小", "字体加粗", "字体倾斜", "字体下划线", "颜色选择器1",
               "颜色选择器2", "颜色选择器3", "文字渐变", "设置2"]
# Where the containers put their controls, in the client area.
PLAYER_AREA = (-16, -1)
KEY_DELAY_MS = "120"  # between keys, as a person types


class Failed(Exception):
    pass


def poll(what, probe, timeout=10.0):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = probe()
        if last:
            return last
        time.sleep(0.05)
    raise Failed(f"timed out waiting for {what} (last: {last!r})")


class Screen:
    """One screenshot, read as RGB pixels."""

    def __init__(self, env, path):
        subprocess.run(["import", "-window", "root", path], env=env, check=True)
        out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        self.path = path
        self.width = int(subprocess.run(["identify", "-format", "%w", path], capture_output=True,
                                        text=True).stdout)
        self.pixels = out

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, colour, box, tolerance=24):
        x0, y0, w, h = box
        n = 0
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                p = self.at(x, y)
                if all(abs(p[k] - colour[k]) < tolerance for k in range(3)):
                    n += 1
        return n

    def crop(self, box):
        x0, y0, w, h = box
        return b"".join(self.pixels[((y * self.width) + x0) * 3:((y * self.width) + x0 + w) * 3]
                        for y in range(y0, y0 + h))


class Session:
    def __init__(self, drive, wm, scale, work, shots):
        self.wm, self.scale, self.work, self.shots = wm, scale, work, shots
        self.procs = []
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "runtime"), HOME=work,
                        XDG_CONFIG_HOME=os.path.join(work, "config"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], 0o700, exist_ok=True)
        for k in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR",
                  "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(k, None)
        self.start_display()
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir)
        seed_history(os.path.join(run_dir, "history.json"))
        self.program = subprocess.Popen(
            [drive, "--station", "--display", "--run-dir", run_dir], env=self.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            bufsize=1)
        self.procs.append(self.program)
        self.settle(2000)
        self.main = poll("the main window", lambda: self.window("^OrvaneV1.3$"))

    def start_display(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1366x768x24",
                                 "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise Failed("Xvfb did not start")
            number += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        if self.wm == "xfwm4":
            args = ["dbus-run-session", "xfwm4", "--compositor=off", "--sm-client-disable"]
        else:
            args = ["openbox", "--sm-disable"]
        self.procs.append(subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        poll(self.wm, lambda: "window id" in self.run(["xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"]))

    def close(self):
        try:
            if self.program.poll() is None:
                self.send("close")
                self.program.wait(10)
        except Exception:
            pass
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
                p.wait()

    # --- the program and the X server ---

    def run(self, args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True).stdout

    def send(self, line):
        self.program.stdin.write(line + "\n")
        self.program.stdin.flush()

    def ask(self, line):
        self.send(line)
        while True:
            out = self.program.stdout.readline()
            if not out:
                raise Failed(f"the program ended during {line!r}")
            if out.startswith("{"):
                return json.loads(out)

    def settle(self, ms=600):
        self.send(f"wait {ms}")
        return self.ask("dump")  # answers once the wait is over

    def window(self, name):
        ids = self.run(["xdotool", "search", "--name", name]).split()
        return ids[0] if ids else None

    def client_origin(self, wid):
        info = self.run(["xwininfo", "-id", wid])
        x = int(info.split("Absolute upper-left X:")[1].split()[0])
        y = int(info.split("Absolute upper-left Y:")[1].split()[0])
        return x, y

    def xdotool(self, *args, wait=900):
        """Real input while the program's loop runs; the dump after."""
        self.send(f"wait {wait}")
        time.sleep(0.15)
        self.run(["xdotool", *args])
        return self.ask("dump")

    def keys(self, *keys, wait=900):
        # xdotool waits between a key's press and release too: the program's
        # loop runs until the last key is in.
        return self.xdotool("key", "--delay", KEY_DELAY_MS, *keys,
                            wait=max(wait, 400 + 300 * len(keys)))

    def focus(self):
        return self.ask("focus")["focus"]

    def screen(self, name):
        return Screen(self.env, os.path.join(self.shots, f"{self.wm}-x{self.scale}-{name}.png"))

    def box(self, control, offset):
        """The control's place on the screen, in device pixels."""
        c = self.ask("dump")["controls"][control]
        ox, oy = self.client_origin(self.main)
        s = self.scale
        return (ox + (c["left"] + offset[0]) * s, oy + (c["top"] + offset[1]) * s,
                c["width"] * s, c["height"] * s)


def seed_history(path):
    songs = [{"sid": str(900 + i), "title": f"旧歌 {i}", "artist": "歌手", "albumtitle": "专辑",
              "album": "", "when": 1700000000 - i * 60, "heart": False} for i in range(30)]
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        json.dump({"history": songs}, f, ensure_ascii=False)


def expect(ok, message):
    if not ok:
        raise Failed(message)


def panel_and_escape(s):
    s.keys("Tab", "Tab", "Tab", "Tab")
    expect(s.focus() == "设置", f"four Tabs reach the settings button, not {s.focus()!r}")
    dump = s.keys("space")
    expect(dump["controls"]["外形框1"]["left"] == 182, "Space on the settings button opens the panel")
    seen = [s.focus()]
    for _ in PANEL_ORDER[1:]:
        s.keys("Tab", wait=400)
        seen.append(s.focus())
    expect(seen == PANEL_ORDER, f"Tab runs through the panel top-down: {seen}")
    dump = s.keys("Escape")
    expect(dump["controls"]["外形框1"]["left"] == 430, "Escape closes the panel")
    expect(s.focus() == "设置", f"the focus goes back to the settings button, not {s.focus()!r}")
    print(f"ok: panel top-down, Escape closes it ({s.wm} x{s.scale})")


def focus_ring(s):
    expect(s.focus() == "设置", "the settings button has the focus")
    box = s.box("设置", (0, 0))
    ring = s.screen("ring-settings").count(RING, box)
    s.keys("Tab")
    after = s.screen("ring-pause").count(RING, box)
    pause = s.screen("ring-pause").count(RING, s.box("暂停按钮", PLAYER_AREA))
    need = 30 * s.scale * s.scale
    expect(ring >= need, f"the settings button's ring shows ({ring} pixels)")
    expect(after < 6, f"the ring goes with the focus ({after} pixels left)")
    expect(pause >= need, f"the pause button's ring shows ({pause} pixels)")
    print(f"ok: the focus ring shows on the screen ({ring}, {pause} px; {s.wm} x{s.scale})")


def chooser(s):
    s.keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    expect(s.focus() == "标签5", f"Shift+Tab reaches the channel label, not {s.focus()!r}")
    dump = s.keys("space")
    expect(dump["controls"]["组合框1"]["visible"], "Space on the channel label opens the chooser")
    expect(s.focus() == "组合框1", f"the chooser takes the focus, not {s.focus()!r}")
    dump = s.keys("Down", "Down", "Down")
    expect(dump["state"]["channelId"] == "-10", "the arrows switch no channel")
    expect(dump["controls"]["组合框1"]["visible"], "the arrows leave the chooser open")
    s.screen("chooser-open")
    dump = s.keys("Return", wait=2500)
    expect(dump["state"]["channelId"] == "2", f"Enter switches to 欧美: {dump['state']['channelId']}")
    expect(not dump["controls"]["组合框1"]["visible"], "the chooser closes")
    expect(s.focus() == "标签5", f"the focus returns to the channel label, not {s.focus()!r}")

    # The mouse: the list opened with a click, a click on the first separator.
    s.keys("space")
    box = s.box("组合框1", PLAYER_AREA)
    s.xdotool("mousemove", str(box[0] + box[2] // 2), str(box[1] + box[3] // 2), "sleep", "0.3",
              "click", "1", wait=1200)
    shot = s.screen("chooser-mouse")
    # The highlight marks the chosen row (欧美, row 3): its band gives the rows' pitch.
    x = box[0] + 2 * s.scale
    band = [y for y in range(box[1] + box[3], min(768, box[1] + box[3] + 400 * s.scale))
            if shot.count(SELECTION, (x, y, 1, 1)) == 1]
    expect(band, "the open list shows its highlight")
    pitch = (band[-1] - band[0] + 1)
    row0 = band[0] - 3 * pitch
    separator_y = row0 + pitch + pitch // 2
    dump = s.xdotool("mousemove", str(x + 10 * s.scale), str(separator_y), "sleep", "0.3",
                     "click", "1")
    expect(dump["state"]["channelId"] == "2", "a click on a separator chooses nothing")
    expect(dump["controls"]["组合框1"]["visible"], "the chooser stays open")
    s.keys("Escape", "Escape")
    dump = s.ask("dump")
    expect(not dump["controls"]["组合框1"]["visible"], "Escape closes the list, then the chooser")
    print(f"ok: the chooser switches on Enter only, never to a separator ({s.wm} x{s.scale})")


def menus_and_history(s):
    # Shift+F10, then the item above the desktop's own three (the overlay's
    # lock, 桌面通知, 全局快捷键…) at the bottom: the Cookie dialog.
    s.keys("shift+F10", "Up", "Up", "Up", "Up", "Return")
    dialog = poll("the Cookie dialog", lambda: s.window("^粘贴登录 Cookie$"), timeout=5)
    s.screen("cookie-dialog")
    s.keys("Escape")
    poll("the Cookie dialog to close", lambda: not s.window("^粘贴登录 Cookie$"), timeout=5)
    # The Menu key, six up from the bottom: the history.
    s.keys("Menu", "Up", "Up", "Up", "Up", "Up", "Up", "Return")
    history = poll("the history window", lambda: s.window("^最近播放$"), timeout=5)
    print(f"ok: Shift+F10 and the Menu key open the menu ({s.wm} x{s.scale}; dialog {dialog})")

    # Songs play on; a row is chosen with the mouse and copied.
    s.send("click 下一曲")
    s.settle(1500)
    hx, hy = s.client_origin(history)
    row = (hx + 60 * s.scale, hy + 6 * s.scale + 26 * s.scale + 18 * s.scale * 6)
    chosen = s.xdotool("mousemove", str(row[0]), str(row[1]), "click", "1", "sleep", "0.2",
                       "key", "ctrl+c")["clipboard"]
    expect(chosen.strip(), f"Ctrl+C copies the chosen row: {chosen!r}")
    area = (hx, hy, 300 * s.scale, 260 * s.scale)  # the rows, without the scroll bar
    before = s.screen("history-before").crop(area)
    # The next song's start, by the main window's title; Ctrl+C at once.
    title = s.ask("dump")["window"]["title"]
    s.send("wait 9000")
    poll("a song to start", lambda: s.run(["xdotool", "getwindowname", s.main]).strip() != title,
         timeout=8)
    s.run(["xdotool", "key", "ctrl+c"])
    time.sleep(0.4)
    after = s.screen("history-after").crop(area)
    dump = s.ask("dump")
    expect(dump["clipboard"] == chosen,
           f"Ctrl+C at the song's start copies the chosen song: {dump['clipboard']!r}")
    expect(before == after, "the history's rows stay where they were when a song came in")
    print(f"ok: the history keeps its place; Ctrl+C at a song's start copies {chosen!r} "
          f"({s.wm} x{s.scale})")


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    drive = args[0]
    # The session bus xfwm4 runs under, and what it starts, end with this script.
    contain.reexec()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing", " ".join(missing))
        return 77
    keep = None
    if "--shots" in args:
        keep = args[args.index("--shots") + 1]
        os.makedirs(keep, exist_ok=True)
    failures = 0
    for wm, scale in DESKTOPS:
        work = tempfile.mkdtemp(prefix="orvane-keys-")
        shots = keep or work
        s = None
        try:
            s = Session(drive, wm, scale, work, shots)
            for check in (panel_and_escape, focus_ring, chooser, menus_and_history):
                try:
                    check(s)
                except Failed as e:
                    failures += 1
                    print(f"FAIL ({wm} x{scale}, {check.__name__}): {e}")
        except Failed as e:
            failures += 1
            print(f"FAIL ({wm} x{scale}): {e}")
        finally:
            if s:
                s.close()
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
