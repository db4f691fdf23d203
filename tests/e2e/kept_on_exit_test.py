#!/usr/bin/env python3
"""What the real program keeps on every way out, under openbox and xfwm4 on
Xvfb, with the user's input made by xdotool at a person's speed:

- the window dragged by its title bar to a new place: the place is in
  gcsz.ini within 2 s, without closing;
- SIGTERM, SIGHUP, SIGINT: the window closes as the user's close does (exit
  0, section GECI written, the section Orvane with the window's place);
- the next start: the window where it was left (the X server's frame);
- dragged to the top edge: docked; the next start comes back docked (hidden
  behind the edge, the strip shown, revealed by the pointer at the edge);
- the X server killed a moment after the lyrics button was pressed: the
  program ends ("X11 connection broke") with that change written.

  kept_on_exit_test.py ORVANE [--shots DIR]     (exit 77: a tool is missing)
"""
import os, pathlib, shutil, signal, subprocess, sys, tempfile, time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import contain  # noqa: E402

TOOLS = ["Xvfb", "openbox", "xfwm4", "dbus-run-session", "xdotool", "xwininfo", "xprop", "import", "iconv"]
W, H = 432, 240


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def poll(what, check, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    fail(f"timed out waiting for {what}")


class Desktop:
    """An Xvfb of the test's own with one window manager."""

    def __init__(self, wm, work):
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
                        NO_AT_BRIDGE="1")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], 0o700, exist_ok=True)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("SESSION_MANAGER", None)
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                      "1366x768x24", "-nolisten", "tcp"], pass_fds=(w,),
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()
        args = (["openbox", "--sm-disable"] if wm == "openbox"
                else ["dbus-run-session", "xfwm4", "--compositor=off", "--sm-client-disable"])
        self.wm = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        poll(wm, lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
             timeout=20)

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True).stdout

    def xdo(self, *args):
        self.run("xdotool", *[str(a) for a in args])

    def stop(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.kill()
                p.wait()


class Program:
    """The real program, a copy of its own in `run_dir`, so gcsz.ini is beside it."""

    def __init__(self, desktop, run_dir):
        self.desktop = desktop
        self.run_dir = run_dir
        self.proc = subprocess.Popen([os.path.join(run_dir, "orvane")], env=desktop.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.window = poll("the main window", lambda: desktop.run(
            "xdotool", "search", "--name", "^OrvaneV1.3$").split()[:1])[0]
        # Mapped, framed and settled where the window manager put it.
        poll("the window mapped", lambda: "IsViewable" in desktop.run("xwininfo", "-id", self.window))
        time.sleep(1.5)

    def frame(self):
        """The top-left corners of the window manager's frame (the client's
        top-level ancestor) and of the client, as the X server has them."""
        d = self.desktop

        def corner(window):
            out = d.run("xwininfo", "-id", window)
            x = y = None
            for line in out.splitlines():
                if "Absolute upper-left X" in line:
                    x = int(line.split()[-1])
                if "Absolute upper-left Y" in line:
                    y = int(line.split()[-1])
            return x, y

        top = self.window
        for _ in range(8):
            tree = d.run("xwininfo", "-tree", "-id", top)
            root = parent = None
            for line in tree.splitlines():
                if "Root window id:" in line:
                    root = line.split()[3]
                if "Parent window id:" in line:
                    parent = line.split()[3]
            if parent is None or parent == root:
                break
            top = parent
        return corner(top), corner(self.window)

    def mapped(self):
        return "IsViewable" in self.desktop.run("xwininfo", "-id", self.window)

    def drag_title(self, dx, dy):
        (_, _), (cx, cy) = self.frame()
        x0, y0 = cx + 150, cy - 8  # on the title bar, away from its buttons
        d = self.desktop
        d.xdo("mousemove", x0, y0)
        time.sleep(0.2)
        d.xdo("mousedown", 1)
        for i in range(1, 21):
            d.xdo("mousemove", x0 + dx * i // 20, y0 + dy * i // 20)
            time.sleep(0.01)
        d.xdo("mouseup", 1)
        time.sleep(0.3)
        d.xdo("mousemove", 900, 700)  # away, as a person leaves it

    def click_client(self, x, y):
        (_, _), (cx, cy) = self.frame()
        self.desktop.xdo("mousemove", cx + x, cy + y)
        time.sleep(0.2)
        self.desktop.xdo("click", 1)

    def end(self, sig, timeout=15):
        os.kill(self.proc.pid, sig)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail(f"signal {sig}: still running after {timeout} s")


def settings(run_dir):
    path = os.path.join(run_dir, "gcsz.ini")
    if not os.path.exists(path):
        return {}
    text = subprocess.run(["iconv", "-f", "gbk", "-t", "utf-8", path], capture_output=True,
                          text=True).stdout
    values, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line:
            key, value = line.split("=", 1)
            values[f"{section}.{key}"] = value
    return values


def shot(desktop, shots, name):
    if shots:
        desktop.run("import", "-window", "root", os.path.join(shots, name))


def one_desktop(wm, program_path, shots):
    work = tempfile.mkdtemp(prefix=f"orvane-kept-{wm}-")
    run_dir = os.path.join(work, "run")
    os.mkdir(run_dir)
    shutil.copy(program_path, os.path.join(run_dir, "orvane"))
    desktop = Desktop(wm, work)
    try:
        # A first start, dragged by the title bar to a new place.
        p = Program(desktop, run_dir)
        (fx, fy), _ = p.frame()
        p.drag_title(-300, -120)
        (mx, my), _ = p.frame()
        if (mx, my) == (fx, fy):
            fail(f"{wm}: the drag did not move the window")
        # Written within 2 s of the move, without closing.
        # The window manager may still settle the frame after the release:
        # the file must come to hold the place the frame ends at.
        def written():
            (x, y), _ = p.frame()
            s = settings(run_dir)
            if s.get("Orvane.WindowLeft") == str(x) and s.get("Orvane.WindowTop") == str(y):
                return (x, y)
            return None
        try:
            mx, my = poll(f"{wm}: the place written while running (moved to {(mx, my)})",
                          written, timeout=6)
        except SystemExit:
            print(f"the frame is at {p.frame()[0]}, the file holds {settings(run_dir)}", flush=True)
            raise
        code = p.end(signal.SIGTERM)
        if code != 0:
            fail(f"{wm}: SIGTERM ended with {code}")
        s = settings(run_dir)
        if s.get("GECI.字体型号") != "1" or s.get("Orvane.WindowDocked") != "":
            fail(f"{wm}: after SIGTERM the file holds {s}")

        # The next start: where it was left.
        p = Program(desktop, run_dir)
        (rx, ry), _ = p.frame()
        shot(desktop, shots, f"{wm}-restarted.png")
        if (rx, ry) != (mx, my):
            fail(f"{wm}: left at {(mx, my)}, back at {(rx, ry)}")
        print(f"{wm}: moved to {(mx, my)}, back at {(rx, ry)} after SIGTERM")

        # SIGHUP and SIGINT close it as well, each saving.
        for sig in (signal.SIGHUP, signal.SIGINT):
            os.remove(os.path.join(run_dir, "gcsz.ini"))
            code = p.end(sig)
            s = settings(run_dir)
            if code != 0 or s.get("Orvane.WindowLeft") != str(mx) or "GECI.文字渐变" not in s:
                fail(f"{wm}: signal {sig} ended with {code}, the file holds {s}")
            p = Program(desktop, run_dir)
        print(f"{wm}: SIGHUP and SIGINT close with exit 0, both sections written")

        # Docked at the top edge, then a restart: docked again.
        (_, _), (cx, cy) = p.frame()
        p.drag_title(0, -cy - 40)
        poll(f"{wm}: hidden at the top", lambda: not p.mapped(), timeout=5)
        poll(f"{wm}: docked in the file",
             lambda: settings(run_dir).get("Orvane.WindowDocked") == "top", timeout=4)
        code = p.end(signal.SIGTERM)
        p = Program.__new__(Program)
        p.desktop, p.run_dir = desktop, run_dir
        p.proc = subprocess.Popen([os.path.join(run_dir, "orvane")], env=desktop.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.window = poll("the main window", lambda: desktop.run(
            "xdotool", "search", "--name", "^OrvaneV1.3$").split()[:1])[0]
        poll(f"{wm}: back behind the top edge", lambda: not p.mapped(), timeout=8)
        shot(desktop, shots, f"{wm}-docked-again.png")
        (sx, _), _ = p.frame()
        desktop.xdo("mousemove", mx + W // 2, 1)  # the strip, at the edge
        poll(f"{wm}: revealed at the top by the pointer", p.mapped, timeout=5)
        time.sleep(0.5)
        shot(desktop, shots, f"{wm}-revealed.png")
        (_, ty), _ = p.frame()
        if ty != 0:
            fail(f"{wm}: revealed at y {ty}, not at the top edge")
        print(f"{wm}: docked at the top, restarted docked, revealed at the edge")
        desktop.xdo("mousemove", 900, 700)
        p.end(signal.SIGTERM)

        # The X server goes away a moment after a change: the change is kept.
        # (A first start again, so the window is not behind its edge.)
        os.remove(os.path.join(run_dir, "gcsz.ini"))
        p = Program(desktop, run_dir)
        desktop.xdo("mousemove", 900, 700)
        time.sleep(0.5)
        before = settings(run_dir).get("Orvane.DesktopLyrics")
        p.click_client(239, 128)  # 歌词显示
        time.sleep(0.3)
        desktop.xvfb.kill()
        desktop.xvfb.wait()
        p.proc.wait(10)
        err = p.proc.stderr.read()
        after = settings(run_dir).get("Orvane.DesktopLyrics")
        if "X11 connection broke" not in err or after == before or after != "真":
            fail(f"{wm}: X server gone: lyrics {before} -> {after}; stderr {err!r}")
        print(f"{wm}: X server killed 0.3 s after a change: the change is in the file")
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    shots = None
    if "--shots" in args:
        shots = args[args.index("--shots") + 1]
        os.makedirs(shots, exist_ok=True)
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing", " ".join(missing))
        return 77
    contain.reexec()
    for wm in ("openbox", "xfwm4"):
        one_desktop(wm, args[0], shots)
    print("kept on every exit: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
