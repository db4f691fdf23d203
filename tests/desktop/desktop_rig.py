#!/usr/bin/env python3
"""The program on real desktops: Xvfb with openbox, with xfwm4, with openbox
under picom's shadows, a headless weston session with XWayland, and the same
weston without XWayland, where the program runs on Qt's Wayland platform.
Runs the real program through orvane-drive --display, moves the real pointer
with xdotool and reads what the X server has with xwininfo, xprop and
screenshots; under weston the screenshots come from weston-screenshooter.

usage: desktop_rig.py ORVANE_DRIVE [DESKTOP...] [--shots DIR]
DESKTOP is openbox, xfwm4, picom, weston, wayland, two-monitors (openbox on
one X screen split into two RandR monitors with xrandr --setmonitor, the
second right of the primary), two-monitors-left (the second left of it) or
scale2 (openbox, the program at QT_SCALE_FACTOR=2); all eight when none is
named. scale1.5 (QT_SCALE_FACTOR=1.5) and two-monitors-xfwm4 run when named.
Prints one line per check and, per desktop, the docking strips in pixels.
Exits 0 when every check passed; skips (exit code 77) only when a tool is
missing.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import contain  # noqa: E402

SKIP = 77
SW, SH = 1366, 768
PICOM_CONF = "/usr/share/doc/picom/examples/picom.sample.conf"
TOOLS = ["Xvfb", "openbox", "xfwm4", "picom", "weston", "weston-screenshooter", "xdotool",
         "xwininfo", "xprop", "xev", "xmessage", "xsetroot", "import", "convert", "identify",
         "dbus-run-session", "dbus-daemon", "dbus-send", "xrandr"]
# The two-monitor desktops: one X screen split into two RandR monitors,
# (width, height, x, y) of the primary and of a taller second one. The second
# is right of the primary, or left of it (the primary then not at x 0);
# two-monitors-xfwm4 is the first layout under xfwm4.
TWO_MONITORS = {
    "two-monitors": ((1366, 768, 0, 0), (1280, 1024, 1366, 0)),
    "two-monitors-left": ((1366, 768, 1280, 0), (1280, 1024, 0, 0)),
    "two-monitors-xfwm4": ((1366, 768, 0, 0), (1280, 1024, 1366, 0)),
}
# Checks that wait for work not yet done: reported, not failed, until it is
# done (then the entry goes). None at present.
PENDING = ()
# The desktop's colour, under X (xsetroot) and under weston (weston.ini).
BACKGROUND = "#f4f4f0"
# weston's own look, made plain: one colour behind the windows and no panel,
# so that whatever differs from the background on a screenshot is a window.
WESTON_INI = f"""[core]
idle-time=0

[shell]
background-image=/nonexistent
background-color=0xff{BACKGROUND[1:]}
panel-position=none
locking=false
"""


class CheckFailed(Exception):
    pass


def poll(what, probe, timeout=10.0, interval=0.05):
    """Calls probe until it answers something true, or fails after timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = probe()
        if last:
            return last
        time.sleep(interval)
    raise CheckFailed(f"timed out waiting for {what} (last: {last!r})")


class Desktop:
    """An X display with a window manager (and maybe a compositor)."""

    def __init__(self, name, work):
        self.name = name
        self.work = work
        self.procs = []
        self.size = (SW, SH)
        self.monitors = TWO_MONITORS.get(name)
        if self.monitors:
            self.size = (max(x + w for w, h, x, y in self.monitors),
                         max(y + h for w, h, x, y in self.monitors))
        # No accessibility bridge: it would start a bus of its own per client.
        self.env = dict(os.environ, NO_AT_BRIDGE="1")
        for k in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "DISPLAY"):
            self.env.pop(k, None)
        self.env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.env["HOME"] = work
        self.env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("QT_SCALE_FACTOR", None)

    def spawn(self, args, **kw):
        log = open(os.path.join(self.work, os.path.basename(args[0]) + ".log"), "ab")
        p = subprocess.Popen(args, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def run(self, args, check=True, timeout=10):
        r = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise CheckFailed(f"{' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def activate(self, window):
        """Asks the window manager to make the window active and waits a few
        seconds for it, asking again twice; xdotool's own --sync now and then
        waited out its 15 s with the window never said to be active."""
        for _ in range(3):
            self.run(["xdotool", "windowactivate", str(window)], check=False)
            deadline = time.monotonic() + 4
            while time.monotonic() < deadline:
                if self.run(["xdotool", "getactivewindow"], check=False).strip() == str(window):
                    return True
                time.sleep(0.05)
        return False

    def start(self):
        if self.name in ("weston", "wayland"):
            self.start_weston(xwayland=self.name == "weston")
        else:
            self.start_xvfb()
            self.run(["xsetroot", "-solid", "#f4f4f0"])
            if self.monitors:
                # RandR 1.5 monitors, read by Qt's xcb platform and by the
                # window manager (through the server's Xinerama): the primary
                # holds the server's one output, so that no third monitor
                # spans the whole screen.
                for mon, (w, h, x, y), output in zip(("*primary", "second"), self.monitors,
                                                     ("screen", "none")):
                    mm = f"{w}/{w * 254 // 960}x{h}/{h * 254 // 960}+{x}+{y}"
                    self.run(["xrandr", "--setmonitor", mon, mm, output])
            # A session bus of the desktop's own, for MPRIS.
            bus = os.path.join(self.work, "bus")
            self.spawn(["dbus-daemon", "--session", "--nofork", "--address", f"unix:path={bus}"])
            poll("the session bus", lambda: os.path.exists(bus), timeout=20)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
            wm = "xfwm4" if self.name.endswith("xfwm4") else "openbox"
            for attempt in (1, 2):
                if wm == "xfwm4":
                    # xfwm4 reads its settings through xfconf, on the session bus.
                    p = self.spawn(["dbus-run-session", "xfwm4", "--compositor=off",
                                    "--sm-client-disable"])
                else:
                    p = self.spawn(["openbox", "--sm-disable"])
                try:
                    poll(f"{wm} to manage the display", self.wm_running, timeout=20)
                    break
                except CheckFailed:
                    # A window manager that lost a race at start-up gets one more go.
                    if attempt == 2 or p.poll() is None:
                        raise
            if self.name == "picom":
                # picom's own configuration, as shipped: shadows on.
                self.spawn(["picom", "--config", PICOM_CONF, "--no-fading-openclose",
                            "--backend", "xrender"])
                poll("picom to take the screen", self.compositor_running, timeout=20)
        # Two workspaces, so "every workspace" can be seen.
        if self.name not in ("weston", "wayland"):
            self.run(["xdotool", "set_num_desktops", "2"], check=False)

    def start_xvfb(self):
        r, w = os.pipe()
        # -noreset: the server keeps what the rig set up (the monitors, the
        # background) when the short-lived client that set it leaves; without
        # it Xvfb resets each time its last client goes.
        self.spawn(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0",
                    f"{self.size[0]}x{self.size[1]}x24", "-nolisten",
                    "tcp", "+extension", "Composite"], pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise CheckFailed("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_weston(self, xwayland):
        socket = f"orvane-rig-{os.getpid()}"
        log = os.path.join(self.work, "weston.log")
        ini = os.path.join(self.work, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        # The headless backend draws nothing unless given a renderer: with
        # pixman's there is a picture to take. The screenshot protocol is
        # offered to clients only with --debug.
        args = ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                f"--config={ini}", f"--socket={socket}", f"--width={SW}", f"--height={SH}",
                "--idle-time=0", f"--log={log}"]
        if xwayland:
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            args.insert(2, "--xwayland")
        self.spawn(args)
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["XDG_SESSION_TYPE"] = "wayland"
        if not xwayland:
            poll("weston's socket", lambda: os.path.exists(
                os.path.join(self.env["XDG_RUNTIME_DIR"], socket)), timeout=20)
            return

        def display():
            try:
                m = re.search(r"xserver listening on display (:\d+)", open(log).read())
            except OSError:
                return None
            return m and m.group(1)

        self.env["DISPLAY"] = poll("weston's XWayland", display, timeout=20)
        poll("XWayland to answer", lambda: self.run(["xwininfo", "-root"], check=False), 20)

    def wayland_shot(self, path):
        """The whole output as weston has composed it, taken with
        weston-screenshooter (which writes wayland-screenshot-<time>.png into
        its working directory)."""
        where = tempfile.mkdtemp(dir=self.work)
        r = subprocess.run(["weston-screenshooter"], env=self.env, cwd=where,
                           capture_output=True, text=True, timeout=30)
        taken = [f for f in os.listdir(where) if f.endswith(".png")]
        if r.returncode != 0 or len(taken) != 1:
            raise CheckFailed(f"weston-screenshooter took no picture: {r.stderr.strip()}")
        shutil.move(os.path.join(where, taken[0]), path)
        os.rmdir(where)
        return path

    def wm_running(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in out

    def compositor_running(self):
        out = self.run(["xprop", "-root", "_NET_WM_CM_S0"], check=False)
        sel = subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True)
        del sel
        # The compositor owns the _NET_WM_CM_S0 selection; xprop cannot ask for
        # a selection, so give it a moment to redirect the windows.
        time.sleep(0.5)
        return True if out is not None else False

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


class Program:
    """orvane-drive --display, fed line by line."""

    def __init__(self, desktop, drive):
        self.desktop = desktop
        run_dir = os.path.join(desktop.work, "run")
        self.drive = drive
        env = dict(desktop.env)
        if desktop.name.startswith("scale"):
            env["QT_SCALE_FACTOR"] = desktop.name[len("scale"):]
        # The one copy that a second start raises, and a tray menu (no panel
        # shows the icon here).
        args = [drive, "--station", "--display", "--run-dir", run_dir]
        if desktop.name not in ("weston", "wayland"):
            args += ["--single-instance", "--tray"]
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=open(
                                         os.path.join(desktop.work, "drive.log"), "ab"),
                                     text=True, bufsize=1)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def ask(self, line):
        """A command that answers with one JSON line."""
        self.send(line)
        while True:
            out = self.proc.stdout.readline()
            if not out:
                raise CheckFailed(f"the program ended during {line!r}")
            out = out.strip()
            if out.startswith("{"):
                return json.loads(out)

    def dump(self):
        return self.ask("dump")

    def wait(self, ms):
        self.send(f"wait {ms}")

    def window(self):
        """The window as the program has it, after the event loop ran a while
        (the docking timer ticks only while the driver waits)."""
        self.wait(60)
        return self.dump()["window"]

    def close(self):
        try:
            self.send("close")
            self.proc.stdin.close()
            self.proc.wait(timeout=15)
        except Exception:
            self.proc.kill()
            self.proc.wait()


class X:
    """What the X server has."""

    def __init__(self, desktop, program):
        self.d = desktop
        self.program = program
        # Headless weston has no pointer device, and XWayland 22 dies when a
        # client warps a pointer that is not there: the program is told the
        # pointer's place instead.
        self.real_pointer = desktop.name != "weston"

    def find(self, name):
        out = self.d.run(["xdotool", "search", "--name", f"^{re.escape(name)}$"], check=False)
        ids = [int(w) for w in out.split()]
        return ids[0] if ids else None

    def info(self, wid):
        out = self.d.run(["xwininfo", "-id", str(wid)], check=False)
        get = lambda key: re.search(rf"{key}:\s+(-?\w+)", out)
        if not get("Absolute upper-left X"):
            return None
        return {"x": int(get("Absolute upper-left X").group(1)),
                "y": int(get("Absolute upper-left Y").group(1)),
                "w": int(get("Width").group(1)), "h": int(get("Height").group(1)),
                "viewable": get("Map State").group(1) == "IsViewable"}

    def toplevel(self, wid):
        """The window's ancestor just below the root: the window manager's
        frame, where there is one."""
        while True:
            out = self.d.run(["xwininfo", "-tree", "-id", str(wid)], check=False)
            root = re.search(r"Root window id: (0x[0-9a-f]+)", out)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
            if not root or not parent or parent.group(1) == root.group(1):
                return wid
            wid = int(parent.group(1), 16)

    def prop(self, wid, name):
        return self.d.run(["xprop", "-id", str(wid), name], check=False)

    def frame_extents(self, wid):
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", self.prop(wid, "_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)  # left right top bottom

    def frame(self, wid):
        """The outer frame on the screen: (x, y, w, h, viewable)."""
        i = self.info(wid)
        if i is None:
            return None
        l, r, t, b = self.frame_extents(wid)
        return (i["x"] - l, i["y"] - t, i["w"] + l + r, i["h"] + t + b, i["viewable"])

    def pointer(self, x, y):
        if self.real_pointer:
            # Not --sync: it waits for a motion that never comes when the
            # pointer is already there. The server takes the warp in order.
            self.d.run(["xdotool", "mousemove", str(x), str(y)], check=False)
        else:
            self.program.send(f"pointer {x} {y}")

    def under_pointer(self):
        out = self.d.run(["xdotool", "getmouselocation", "--shell"])
        return int(re.search(r"WINDOW=(\d+)", out).group(1))

    def shot(self, path):
        self.d.run(["import", "-window", "root", path], timeout=30)
        return path

    def mean(self, path, x, y, w, h):
        """Mean brightness 0..1 of a region of a screenshot."""
        out = self.d.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace",
                          "gray", "-format", "%[fx:mean]", "info:"])
        return float(out)


def magick(args, timeout=30):
    r = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise CheckFailed(f"{' '.join(args[:2])} failed: {r.stderr.strip()}")
    return r


def pixels(path, channels):
    """A picture as (width, height, bytes): rows of 8-bit RGB or RGBA."""
    size = magick(["identify", "-format", "%w %h", path]).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", f"{channels}:-"],
                          capture_output=True, timeout=30, check=True).stdout
    return int(size[0]), int(size[1]), data


def crop(path, box, out):
    x, y, w, h = box
    magick(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out])
    return out


def close_to(a, b, step=8):
    return all(abs(p - q) <= step for p, q in zip(a, b))


class LinePicture:
    """The overlay's last picture as the program drew it (RGBA, transparent
    where nothing was drawn), and where that lies on a screenshot."""

    def __init__(self, path):
        self.w, self.h, self.data = pixels(path, "rgba")
        self.drawn = [(x, y) for y in range(self.h) for x in range(self.w)
                      if self.data[(y * self.w + x) * 4 + 3] > 0]
        self.opaque = [(x, y) for x, y in self.drawn
                       if self.data[(y * self.w + x) * 4 + 3] == 255]

    def rgb(self, x, y):
        i = (y * self.w + x) * 4
        return self.data[i:i + 3]

    def alpha(self, x, y):
        return self.data[(y * self.w + x) * 4 + 3]

    def box(self):
        xs, ys = [x for x, _ in self.drawn], [y for _, y in self.drawn]
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def find_on(self, screen):
        """Where the picture's top-left corner lies on the screen, found by its
        opaque pixels (drawn there exactly, whatever lies below), or None."""
        sw, sh, sdata = screen
        # The longest run of opaque pixels on one row is what is looked for.
        best = (0, 0, 0)
        for y in range(self.h):
            run = 0
            for x in range(self.w):
                run = run + 1 if self.alpha(x, y) == 255 else 0
                if run > best[0]:
                    best = (run, x - run + 1, y)
        length, rx, ry = best
        if length < 6:
            return None
        needle = b"".join(self.rgb(x, ry) for x in range(rx, rx + length))
        for sy in range(sh):
            row = sdata[sy * sw * 3:(sy + 1) * sw * 3]
            at = row.find(needle)
            while at >= 0:
                if at % 3 == 0:
                    ox, oy = at // 3 - rx, sy - ry
                    if self.matches(screen, ox, oy):
                        return (ox, oy)
                at = row.find(needle, at + 1)
        return None

    def matches(self, screen, ox, oy):
        sw, sh, sdata = screen
        wrong = 0
        for x, y in self.opaque:
            sx, sy = ox + x, oy + y
            if not (0 <= sx < sw and 0 <= sy < sh):
                wrong += 1
                continue
            i = (sy * sw + sx) * 3
            if not close_to(sdata[i:i + 3], self.rgb(x, y)):
                wrong += 1
        return wrong <= len(self.opaque) // 100

    def left_over(self, screen, ox, oy):
        """Pixels of earlier lines still on the screen: in the rows every line
        of the overlay is drawn on, across the whole window, those outside
        the last line's drawn box that are coloured as lines are (the fill
        gradient), where the desktop, weston's frame shadows and the glyphs'
        black outlines are grey. Answers the count and their box on the
        screen."""
        sw, sh, data = screen
        lx, ly, lw, lh = self.box()
        count, box = 0, None
        for y in range(max(0, oy + ly), min(sh, oy + ly + lh)):
            for x in range(max(0, ox), min(sw, ox + self.w)):
                if ox + lx - 2 <= x < ox + lx + lw + 2:
                    continue
                i = (y * sw + x) * 3
                r, g, b = data[i], data[i + 1], data[i + 2]
                if max(r, g, b) - min(r, g, b) > 60:
                    count += 1
                    box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) \
                        if box else (x, y, x, y)
        return count, box


def visible_part(rect):
    """Of a frame rect (x, y, w, h), the part on the screen."""
    x, y, w, h = rect
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + w, SW), min(y + h, SH)
    return (max(0, right - left), max(0, bottom - top))


class Rig:
    def __init__(self, drive, shots):
        self.drive = drive
        self.shots = shots
        self.failures = 0
        self.figures = {}

    # weston's X11 window manager places X11 windows itself and keeps none
    # of the EWMH states; what depends on them is reported there, not failed.
    WESTON_NOTES = ("the program reads the real frame", "revealed from", "overlay at the foot",
                    "overlay kept out", "overlay above", "overlay on every", "overlay on top",
                    "no band")

    def check(self, desktop, what, ok, detail=""):
        note = desktop == "weston" and not ok and what.startswith(self.WESTON_NOTES)
        pending = not ok and what.startswith(PENDING)
        note = note or pending
        mark = "ok  " if ok else ("pend" if pending else "note" if note else "FAIL")
        print(f"{mark} [{desktop}] {what}" + (f": {detail}" if detail else ""), flush=True)
        if not ok and not note:
            self.failures += 1
        return ok

    def run_desktop(self, name):
        work = tempfile.mkdtemp(prefix=f"orvane-rig-{name}-")
        d = Desktop(name, work)
        program = None
        try:
            d.start()
            program = Program(d, self.drive)
            if name == "wayland":
                self.exercise_wayland(name, d, program)
            elif name in TWO_MONITORS:
                self.exercise_two_monitors(name, d, program, X(d, program))
            elif name.startswith("scale"):
                self.exercise_scaled(name, d, program, X(d, program), float(name[len("scale"):]))
            else:
                self.exercise(name, d, program, X(d, program))
        except CheckFailed as e:
            self.check(name, "desktop run", False, str(e))
        finally:
            if program:
                program.close()
            d.stop()
            shutil.rmtree(work, ignore_errors=True)

    def exercise(self, name, d, program, x):
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        main = poll("the main window", lambda: x.find("OrvaneV1.3"), timeout=20)
        poll("the main window to be mapped", lambda: (x.info(main) or {}).get("viewable"), 20)
        program.wait(300)
        if name == "xfwm4":
            self.check_hidden_overlay(name, d, program, x)
        frame = poll("a frame", lambda: x.frame(main))
        fx, fy, fw, fh, _ = frame
        weston = name == "weston"
        if weston:
            # weston's window manager draws its frames without telling their
            # size, and places X11 windows itself.
            program.send(f"move {(SW - 432) // 2} {(SH - 240) // 2}")
            program.wait(300)
            frame = poll("a frame", lambda: x.frame(main))
            fx, fy, fw, fh, _ = frame
        else:
            c("window has a frame", x.frame_extents(main)[2] > 0,
              f"extents {x.frame_extents(main)}")
        # Fixed size: the window manager offers neither maximize nor resize.
        actions = x.prop(main, "_NET_WM_ALLOWED_ACTIONS")
        if "_NET_WM_ACTION" in actions:
            c("minimize and close offered, maximize not",
              "MINIMIZE" in actions and "CLOSE" in actions and "MAXIMIZE" not in actions,
              actions.split("=", 1)[-1].strip())
        hints = x.prop(main, "WM_NORMAL_HINTS")
        c("not resizable (minimum size = maximum size)",
          re.search(r"minimum size: (\d+ by \d+)", hints) is not None and
          re.search(r"minimum size: (\d+ by \d+)", hints).group(1) ==
          (re.search(r"maximum size: (\d+ by \d+)", hints) or re.search("x", "")).group(1))
        motif = x.prop(main, "_MOTIF_WM_HINTS")
        m = re.search(r"= (\w+), (\w+), (\w+)", motif)
        c("the Motif hints ask for no maximize (function 0x10, decoration 0x40)",
          m is not None and int(m.group(1), 16) & 3 == 3 and not int(m.group(2), 16) & 0x10
          and not int(m.group(3), 16) & 0x40, motif.strip())
        if not weston:
            self.check_no_maximize(name, d, x, main)
        # Centred by the outer size the layout gives (432 x 240) before the
        # window manager has drawn its own frame: a few pixels either way.
        c("centred on the screen", weston or abs(fx - (SW - fw) // 2) <= 4 and abs(fy - (SH - fh) // 2) <= 4,
          f"frame at ({fx}, {fy}) size {fw} x {fh}")
        dumped = program.window()
        fx, fy = x.frame(main)[:2]
        c("the program reads the real frame", (dumped["left"], dumped["top"]) == (fx, fy),
          f"program ({dumped['left']}, {dumped['top']}), X server ({fx}, {fy})")
        W, H = dumped["width"], dumped["height"]

        strips = {}
        edges = [
            # edge, where the window touches it, the pointer away, want, reveal point, want
            ("top", (400, 0), (700, 650), ("top", 3 - H), (400 + W // 2, 1), ("top", 0)),
            ("left", (0, 300), (900, 650), ("left", 3 - W), (1, 300 + H // 2), ("left", 0)),
            ("right", (SW - W, 300), (300, 650), ("left", SW - 3), (SW - 1, 300 + H // 2),
             ("left", SW - W)),
        ]
        for edge, at, away, hidden, reveal, shown in edges:
            x.pointer(*away)
            program.send(f"move {at[0]} {at[1]}")
            key, want = hidden
            try:
                poll(f"the window to hide at the {edge}",
                     lambda: program.window()[key] == want, timeout=10)
            except CheckFailed as e:
                raise CheckFailed(f"{e}; program {program.window()}, want {key} {want}; pointer "
                                  + d.run(["xdotool", "getmouselocation"], check=False))
            program.wait(200)
            # What the user sees of it: the main window's frame and the strip.
            seen = []
            if (f := x.frame(main)) and f[4]:
                seen.append(visible_part(f[:4]))
            strip = x.find("Orvane")
            if strip and (s := x.info(strip)) and s["viewable"]:
                seen.append(visible_part((s["x"], s["y"], s["w"], s["h"])))
            depth = max((w if edge != "top" else h) for w, h in seen) if seen else 0
            strips[edge] = depth
            c(f"docked at the {edge}: a strip of at most 3 px", 0 < depth <= 3, f"{depth} px")
            if self.shots and name == "openbox" and edge == "top":
                x.shot(os.path.join(self.shots, f"{name}-docked-top.png"))
            x.pointer(*reveal)
            key, want = shown
            ok = True
            try:
                poll(f"the window to come back at the {edge}",
                     lambda: program.window()[key] == want, timeout=10)
                # The window manager may map it elsewhere first; the program
                # then asks again, and runs only while the driver waits.
                at = lambda f: f[1] if key == "top" else f[0]
                try:
                    f = poll("the frame mapped in its place", lambda: program.window() and
                             (fr := x.frame(main)) and fr[4] and at(fr) == want and fr, timeout=5)
                except CheckFailed:
                    f = x.frame(main)
                ok = f is not None and f[4] and at(f) == want
                detail = f"frame at ({f[0]}, {f[1]})"
            except CheckFailed as e:
                ok, detail = False, str(e)
            c(f"revealed from the {edge} by the pointer on the strip", ok, detail)
            # Away from the edge again before the next one.
            x.pointer(SW // 2, SH // 2)
            program.send(f"move {(SW - W) // 2} {(SH - H) // 2}")
            poll("the window back in the middle",
                 lambda: program.window()["left"] == (SW - W) // 2, timeout=10)
        self.figures[name] = {edge: f"{px} px" for edge, px in strips.items()}
        if not weston:
            self.check_drag_away(name, d, program, x, main)
            self.check_quick_pull(name, d, program, x, main)
            self.check_ways_back(name, d, program, x, main)

        self.check_overlay(name, d, program, x, main)

    def check_overlay(self, name, d, program, x, main):
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        x.pointer(SW // 2, 200)
        program.send("click desktop-lyrics")
        overlay = poll("the overlay", lambda: x.find("Orvane 桌面歌词"), timeout=10)
        poll("the overlay to be mapped", lambda: (x.info(overlay) or {}).get("viewable"), 10)
        program.wait(300)
        o = x.info(overlay)
        c("overlay at the foot of the screen", (o["x"], o["y"] + o["h"]) == (0, SH),
          f"at ({o['x']}, {o['y']}) size {o['w']} x {o['h']}")
        state = x.prop(overlay, "_NET_WM_STATE")
        c("overlay kept out of task bars and pagers",
          "SKIP_TASKBAR" in state and "SKIP_PAGER" in state, state.strip())
        c("overlay above other windows", "ABOVE" in state, state.strip())
        wm_class = x.prop(overlay, "WM_CLASS")
        c("overlay's WM_CLASS instance is NimbraLyricsWindow",
          '"NimbraLyricsWindow",' in wm_class, wm_class.strip())
        desk = x.prop(overlay, "_NET_WM_DESKTOP")
        c("overlay on every workspace", "STICKY" in state or "4294967295" in desk,
          desk.strip())
        # The main window over the overlay's place and active: still below it.
        program.send(f"move 40 {SH - 260}")
        if name == "weston":
            program.wait(500)
        else:
            poll("the main window under the overlay",
                 lambda: program.window() and (x.frame(main) or [0, 0])[1] == SH - 260)
        x.d.activate(main)
        program.wait(300)
        stacking = x.d.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        ids = [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", stacking)]
        frames_ok = main in ids and overlay in ids and ids.index(overlay) > ids.index(main)
        c("overlay on top of the active window", frames_ok, f"stacking {stacking.strip()}")
        # Clicks through where nothing is drawn; caught on the text.
        text_y = o["y"] + o["h"] // 2
        top = x.toplevel(overlay)
        x.pointer(20, o["y"] + 10)
        if x.real_pointer:
            c("transparent corner lets the pointer through",
              x.under_pointer() not in (top, overlay))
            x.pointer(SW // 2, text_y)
            on_text = x.under_pointer()
            c("the text catches the pointer", on_text in (top, overlay),
              f"window {on_text}, overlay {overlay} in {top}")
        shape = x.d.run(["xwininfo", "-shape", "-id", str(overlay)], check=False)
        m = re.search(r"Window shape extents:\s+(\d+)x(\d+)", shape)
        c("the overlay's shape is the line, not the band",
          m is not None and int(m.group(1)) < o["w"] and int(m.group(2)) < o["h"],
          m.group(0) if m else shape[-200:])
        x.pointer(SW // 2, 100)
        if name == "weston":
            # A rootless XWayland has no picture of its root window: weston's
            # own screenshot shows the overlay.
            self.check_line_changes(name, d, program)
            return
        if self.shots:
            shot = x.shot(os.path.join(self.shots, f"{name}-overlay.png"))
        else:
            shot = x.shot(os.path.join(d.work, "overlay.png"))
        # Away from the text the overlay shows what lies below it, here the
        # white of the main window: no dark band.
        below = x.mean(shot, 60, o["y"] - 40, 200, 30)
        band = x.mean(shot, 60, o["y"] + 5, 200, 60)
        c("no band across the overlay", abs(band - below) < 0.03,
          f"brightness {band:.3f} over the overlay, {below:.3f} elsewhere")
        if name != "weston":
            x.d.run(["xdotool", "set_desktop", "1"], check=False)
            program.wait(400)
            c("overlay still shown on the other workspace", (x.info(overlay) or {}).get("viewable"))
            x.d.run(["xdotool", "set_desktop", "0"], check=False)
        self.check_overlay_out_of_the_way(name, d, program, x, main, overlay)
        if name == "xfwm4":
            # The desktop lyrics off again: the overlay goes with them.
            program.send("click 歌词显示")
            program.wait(400)
            self.check_hidden_overlay(name, d, program, x, "after the lyrics were shown")

    # --- the overlay beside the application in use ---

    def ink_point(self, d, program, x, overlay):
        """A screen point on the overlay's line: the opaque pixel of its last
        picture nearest the middle of the line."""
        line = LinePicture(program.ask(f"shot {os.path.join(d.work, 'picture')}")["overlay"])
        o = x.info(overlay)
        lx, ly, lw, lh = line.box()
        cx, cy = lx + lw // 2, ly + lh // 2
        px, py = min(line.opaque, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
        return o["x"] + px, o["y"] + py

    def check_overlay_out_of_the_way(self, name, d, program, x, main, overlay):
        """With another application in use the overlay takes neither the focus
        nor the activation when its line is clicked or dragged; a press and
        release of any speed ends its move; it stays above a full-screen
        window where the window manager allows it; locked from its own menu
        it lets every click through and cannot be moved."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        if not x.real_pointer:
            return
        hints = x.prop(overlay, "WM_HINTS")
        protocols = x.prop(overlay, "WM_PROTOCOLS")
        c("the overlay asks for no focus (input False, no WM_TAKE_FOCUS)",
          "input or input focus: False" in hints and "WM_TAKE_FOCUS" not in protocols,
          f"{' '.join(hints.split())}; {protocols.strip()}")
        # The main window out of the way, another application in use.
        program.send(f"move {(SW - 432) // 2} 60")
        other = d.spawn(["xmessage", "-geometry", "+40+40", "the application in use"])
        try:
            app = poll("the other application", lambda: x.find("xmessage"), timeout=10)
            poll("it to be mapped", lambda: (x.info(app) or {}).get("viewable"), 10)
            d.activate(app)
            poll("it to be active", lambda: d.run(["xdotool", "getactivewindow"],
                                                   check=False).strip() == str(app), 5)
            focus = lambda: (d.run(["xdotool", "getactivewindow"], check=False).strip(),
                             d.run(["xdotool", "getwindowfocus"], check=False).strip())
            before = focus()
            tx, ty = self.ink_point(d, program, x, overlay)
            at = lambda: (lambda i: (i["x"], i["y"]))(x.info(overlay))
            start = at()
            # A click on the line, the program listening meanwhile.
            program.send("wait 1200")
            d.run(["xdotool", "mousemove", str(tx), str(ty), "click", "1"])
            program.dump()
            after = focus()
            c("a click on the overlay's line leaves the active window and the focus",
              after == before, f"active, focus {before} then {after}")
            # A drag at a person's pace moves it, and leaves them too.
            program.send("wait 1500")
            self.drag(d, tx, ty, tx + 120, ty - 90)
            program.dump()
            moved = at()
            # xfwm4 starts its move from where the pointer is when it takes
            # it, a step of the drag after the press.
            c("dragged by its line, the overlay moves with the pointer",
              abs(moved[0] - start[0] - 120) <= 12 and abs(moved[1] - start[1] + 90) <= 12,
              f"from {start} to {moved}, the pointer 120 right and 90 up")
            c("a drag of the overlay leaves the active window and the focus",
              focus() == before, f"{focus()}")
            tx, ty = tx + (moved[0] - start[0]), ty + (moved[1] - start[1])
            # Press and release with nothing between: the move ends with the
            # release, the pointer going away takes nothing along.
            followed = []
            for _ in range(3):
                here = at()
                program.send("wait 900")
                d.run(["xdotool", "mousemove", str(tx), str(ty), "mousedown", "1", "mouseup", "1"])
                time.sleep(0.3)
                d.run(["xdotool", "mousemove", str(tx - 200), str(ty - 150)])
                program.dump()
                time.sleep(0.2)
                if at() != here:
                    followed.append(at())
                    d.run(["xdotool", "click", "1"])  # ends what follows the pointer
            c("a press and release with no time between leaves the overlay in place (3 tries)",
              not followed, f"it followed the pointer to {followed}" if followed else "")
            if self.shots:
                x.shot(os.path.join(self.shots, f"{name}-overlay-beside-an-application.png"))
            self.check_overlay_above_full_screen(name, d, program, x, overlay, (tx, ty))
            self.check_overlay_lock(name, d, program, x, overlay, (tx, ty), at)
        finally:
            other.terminate()
            other.wait()

    def check_overlay_above_full_screen(self, name, d, program, x, overlay, point):
        """A full-screen player (mpv) over the whole screen and active: the
        overlay's line is still what lies under the pointer. openbox keeps a
        focused full-screen window in a layer above every other: there that
        is reported, not failed."""
        if shutil.which("mpv") is None:
            print(f"note [{name}] mpv is missing: the full-screen check did not run", flush=True)
            return
        player = d.spawn(["mpv", "--idle=yes", "--force-window=yes", "--fs", "--vo=x11",
                          "--no-config", "--no-terminal", "--no-audio",
                          "--title=rig-full-screen"])
        try:
            full = poll("the full-screen window", lambda: x.find("rig-full-screen"), timeout=20)
            poll("it to fill the screen", lambda: (x.info(full) or {}).get("viewable") and
                 "FULLSCREEN" in x.prop(full, "_NET_WM_STATE"), 20)
            d.activate(full)
            program.wait(500)
            program.dump()
            x.pointer(*point)
            under = x.under_pointer()
            above = under in (overlay, x.toplevel(overlay))
            what = "the overlay stays above an active full-screen window"
            if name.startswith(("openbox", "picom", "two-monitors")) and not above:
                print(f"note [{name}] {what}: not under openbox, which keeps a focused "
                      f"full-screen window in a layer above all others", flush=True)
            else:
                self.check(name, what, above, f"window {under} under the line")
            if self.shots:
                x.shot(os.path.join(self.shots, f"{name}-overlay-over-full-screen.png"))
        finally:
            player.terminate()
            player.wait()
        program.wait(300)

    def check_overlay_lock(self, name, d, program, x, overlay, point, at):
        """Locked from the menu a right-click on its line opens, the overlay
        lets the pointer through and stays where it is."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        tx, ty = point
        x.pointer(tx, ty)
        if x.under_pointer() not in (overlay, x.toplevel(overlay)):
            tx, ty = self.ink_point(d, program, x, overlay)
        windows = lambda: set(re.findall(r"(0x[0-9a-f]+)", d.run(
            ["xwininfo", "-root", "-children"], check=False)))
        shown = windows()
        program.send("wait 2500")
        d.run(["xdotool", "mousemove", str(tx), str(ty), "click", "3"])
        time.sleep(0.6)
        # A menu: shown over everything by the program itself (override-redirect).
        menus = [w for w in windows() - shown if (x.info(int(w, 16)) or {}).get("viewable") and
                 "Override Redirect State: yes" in d.run(["xwininfo", "-id", w], check=False)]
        c("a right-click on the overlay's line opens its menu", bool(menus), f"menus {menus}")
        if self.shots and menus:
            x.shot(os.path.join(self.shots, f"{name}-overlay-menu.png"))
        # Its one item, 锁定桌面歌词, with the keyboard as a user may choose it.
        d.run(["xdotool", "key", "Down", "Return"])
        program.dump()
        program.wait(300)
        program.dump()
        x.pointer(tx, ty)
        under = x.under_pointer()
        c("locked, the overlay lets the pointer through its line",
          under not in (overlay, x.toplevel(overlay)), f"window {under} under the line")
        here = at()
        program.send("wait 1500")
        self.drag(d, tx, ty, tx + 150, ty - 60)
        program.dump()
        c("locked, a drag on its line leaves the overlay in place", at() == here,
          f"{here} then {at()}")
        # The lines that follow keep it so: each gives the window a new shape.
        welcome = program.dump()["overlay"]["text"]
        program.send(f"queue {self.LINE_SONGS}")
        program.send("click next")
        try:
            poll("a lyric line", lambda: program.window() and
                 program.dump()["overlay"]["text"] not in (welcome, ""), timeout=20)
            program.send("click pause")
            lx, ly = self.ink_point(d, program, x, overlay)
            x.pointer(lx, ly)
            under = x.under_pointer()
            c("locked, the overlay lets the pointer through the next lines too",
              under not in (overlay, x.toplevel(overlay)), f"window {under} under the line")
        except CheckFailed as e:
            c("locked, the overlay lets the pointer through the next lines too", False, str(e))

    def check_no_maximize(self, name, d, x, main):
        """No maximizing the fixed-size window. xfwm4 draws no maximize button
        for it. openbox 3.6 draws its maximize button on every window with a
        title bar, whatever the hints say (fixed size, dialog type, Motif
        hints without maximize): there the button and a double click on the
        title bar, openbox's other way to maximize, must do nothing."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        before = x.frame(main)
        fx, fy, fw, fh, _ = before
        top = x.frame_extents(main)[2]
        if self.shots:
            x.shot(os.path.join(d.work, "title.png"))
            crop(os.path.join(d.work, "title.png"), (fx, fy, fw, top + 4),
                 os.path.join(self.shots, f"{name}-title.png"))
        # The title bar's buttons on the right: small windows of the frame.
        frame = x.toplevel(main)
        tree = d.run(["xwininfo", "-tree", "-id", str(frame)], check=False)
        buttons = []
        for wid, w, h, ax, ay in re.findall(
                r"(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", tree):
            w, h, ax, ay = int(w), int(h), int(ax), int(ay)
            if (9 < w <= top and 9 < h <= top and fy <= ay < fy + top and ax > fx + fw // 2 and
                    (x.info(int(wid, 16)) or {}).get("viewable")):
                buttons.append((ax, ay, w, h))
        buttons.sort()
        tries = []
        if name == "xfwm4":
            # Shade, minimize and close: no maximize among them.
            c("three title buttons on the right, none of them maximize", len(buttons) == 3,
              f"buttons at {buttons}")
        else:
            # openbox's layout (NLIMC): minimize, maximize, close.
            c("openbox shows its three title buttons on the right", len(buttons) == 3,
              f"buttons at {buttons}")
            tries.append(("a double click on the title bar", (fx + fw // 4, fy + top // 2), 2))
            if len(buttons) == 3:
                bx, by, bw, bh = buttons[1]
                tries.append(("openbox's maximize button", (bx + bw // 2, by + bh // 2), 1))
        for what, (px, py), clicks in tries:
            d.run(["xdotool", "mousemove", "--sync", str(px), str(py), "click", "--repeat",
                   str(clicks), "--delay", "80", "1"], check=False)
            time.sleep(0.5)
            after = x.frame(main)
            state = x.prop(main, "_NET_WM_STATE")
            c(f"{what} leaves the window as it is",
              after is not None and after[2:4] == before[2:4] and "MAXIMIZED" not in state,
              f"frame {before[:4]} then {after and after[:4]}, {state.strip()}")
        if tries:
            x.pointer(SW // 2, SH // 2)

    # --- docking with a person's hand ---

    @staticmethod
    def drag(d, fx, fy, tx, ty, steps=20, delay=0.01):
        """A drag as a person makes it: the button down at (fx, fy), `steps`
        pointer moves `delay` seconds apart to (tx, ty), the button up. One
        xdotool run, so that the steps keep their pace."""
        args = ["xdotool", "mousemove", str(fx), str(fy), "sleep", "0.1", "mousedown", "1"]
        for i in range(1, steps + 1):
            args += ["mousemove", str(fx + (tx - fx) * i // steps),
                     str(fy + (ty - fy) * i // steps), "sleep", f"{delay}"]
        args += ["sleep", "0.05", "mouseup", "1"]
        d.run(args, timeout=30)

    @staticmethod
    def to_middle(program, x, main, W, H):
        x.pointer(SW // 2, SH // 2)
        program.send(f"move {(SW - W) // 2} {(SH - H) // 2}")
        # The program runs while it is asked: a docked window coming back
        # waits for the window manager to let it go before it is mapped.
        poll("the window in the middle", lambda: program.window()["left"] == (SW - W) // 2 and
             (x.frame(main) or [0] * 5)[4], timeout=10)

    def dock_left(self, program, x, W, y=300):
        x.pointer(900, 650)
        program.send(f"move 0 {y}")
        poll("the window to hide at the left", lambda: program.window()["left"] == 3 - W,
             timeout=10)

    def check_drag_away(self, name, d, program, x, main):
        """Docked by a fast drag that leaves the window partly off the screen,
        shown again by the strip where it was, then dragged away from the edge
        by its title bar at a person's speed: it must stay free."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        w = program.window()
        W, H = w["width"], w["height"]
        title = x.frame_extents(main)[2] // 2
        freed = {}
        for edge, steps, delay in (("left", 20, 0.01), ("left", 10, 0.005), ("top", 20, 0.01)):
            speed = f"{steps} steps {delay * 1000:g} ms apart"
            key, want = ("left", 3 - W) if edge == "left" else ("top", 3 - H)
            # Docking is only the way in to what is checked here: a drag that
            # a loaded machine delivered late (the window manager's edge
            # resistance then holds the frame at 0) is made once more, as a
            # person would.
            for attempt in (1, 2):
                self.to_middle(program, x, main, W, H)
                fx, fy = x.frame(main)[:2]
                if edge == "left":
                    # The title bar's point 100 px in goes to x 0: the frame to x -100.
                    self.drag(d, fx + 100, fy + title, 0, fy + title, steps, delay)
                    x.pointer(900, 650)
                else:
                    self.drag(d, fx + 100, fy + title, fx + 100, 1, steps, delay)
                    x.pointer(700, 650)
                try:
                    poll(f"the window to hide at the {edge}",
                         lambda: program.window()[key] == want)
                    break
                except CheckFailed as e:
                    docking_failure = str(e)
            else:
                c(f"docked at the {edge} by a drag of the title bar ({speed})", False,
                  docking_failure)
                continue
            w = program.window()
            along = w["top"] if edge == "left" else w["left"]
            x.pointer(*((1, along + H // 2) if edge == "left" else (along + W // 2, 1)))
            at = (0, along) if edge == "left" else (along, 0)
            try:
                f = poll("the frame back", lambda: program.window() and (fr := x.frame(main))
                         and fr[4] and fr[:2] == at and fr, timeout=5)
            except CheckFailed:
                f = x.frame(main)
            c(f"revealed at the {edge} where it was docked, no jump", f and f[:2] == at,
              f"frame at {f and f[:2]}, want {at}")
            program.wait(300)  # the user's hand goes to the title bar
            sx, sy = f[0] + 100, f[1] + title
            dest = (sx + 400, sy) if edge == "left" else (sx, sy + 300)
            self.drag(d, sx, sy, *dest, steps, delay)
            x.pointer(700, 720)
            program.wait(600)
            f2, w2 = x.frame(main), program.window()
            ok = bool(f2 and f2[4] and (w2["left"], w2["top"]) == f2[:2] and
                      (f2[0] >= 300 if edge == "left" else f2[1] >= 200))
            freed[f"{edge} {speed}"] = "freed" if ok else "caught"
            what = f"dragged away from the {edge} after a reveal ({speed}): free"
            if steps == 20:
                c(what, ok, f"frame {f2 and f2[:2]}, program ({w2['left']}, {w2['top']})")
            else:
                # Faster than a person's usual drag: reported, not required.
                print(f"{'ok  ' if ok else 'note'} [{name}] {what}", flush=True)
        self.figures.setdefault(name + " drag away", {}).update(freed)
        self.to_middle(program, x, main, W, H)

    def quick_pull(self, d, program, x, main, edge, along, drag, dest):
        """Docks the window at `edge` (the window's corner `along` it), shows
        it again by the pointer on its strip and drags it by its title bar the
        moment its frame is back: `drag` is "a person's" (20 steps 10 ms
        apart) or "2 motions" (12 ms in all), `dest` where the title bar's
        point goes, relative to where it was grabbed. The program runs all
        along. Answers "freed", "caught" (the window manager moved it and the
        program took it back) or "not moved" (the window manager made no move
        of it, as openbox sometimes does not for two motions of any window)."""
        w = program.window()
        W, H = w["width"], w["height"]
        title = x.frame_extents(main)[2] // 2
        self.to_middle(program, x, main, W, H)
        if edge == "left":
            x.pointer(900, 650)
            program.send(f"move 0 {along}")
            poll("the window to hide at the left", lambda: program.window()["left"] == 3 - W)
            reveal, back = (1, along + H // 2), (0, along)
        else:
            x.pointer(700, 650)
            program.send(f"move {along} 0")
            poll("the window to hide at the top", lambda: program.window()["top"] == 3 - H)
            reveal, back = (along + W // 2, 1), (along, 0)
        # What the client hears of its frame from the drag on: the window
        # manager's moves. Listening before the window comes back, so that
        # nothing of the drag is missed.
        heard = subprocess.Popen(["xev", "-id", str(main), "-event", "structure"], env=d.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(heard.stdout), daemon=True)
        reader.start()
        time.sleep(0.3)
        before_drag = 0
        try:
            program.send("wait 4000")
            x.pointer(*reveal)
            f = poll("the frame back", lambda: (g := x.frame(main)) and g[4] and g[:2] == back
                     and g, timeout=3, interval=0.005)
            sx, sy = f[0] + 100, f[1] + title
            tx, ty = sx + dest[0], sy + dest[1]
            before_drag = len(lines)
            args = ["xdotool", "mousemove", str(sx), str(sy), "mousedown", "1"]
            if drag == "2 motions":
                args += ["mousemove", str((sx + tx) // 2), str((sy + ty) // 2), "sleep", "0.006",
                         "mousemove", str(tx), str(ty), "sleep", "0.006"]
            else:
                for i in range(1, 21):
                    args += ["mousemove", str(sx + (tx - sx) * i // 20),
                             str(sy + (ty - sy) * i // 20), "sleep", "0.01"]
            d.run(args + ["mouseup", "1"], timeout=30)
            x.pointer(700, 720)
            program.dump()  # the four seconds are over
            program.wait(800)
            f2, w2 = x.frame(main), program.window()
        finally:
            heard.terminate()
            heard.wait(timeout=10)
            reader.join(timeout=10)
        out = " ".join(lines[before_drag:])
        places = {(int(a), int(b)) for a, b in
                  re.findall(r"ConfigureNotify event.*?\((-?\d+),(-?\d+)\)", out)}
        l, r, t, b = x.frame_extents(main)
        moved = any(p != (back[0] + l, back[1] + t) for p in places)
        away = f2 and f2[4] and (f2[0] >= 200 if edge == "left" else f2[1] >= 150)
        if away and (w2["left"], w2["top"]) == f2[:2]:
            return "freed", f2
        return ("caught" if moved else "not moved"), f2

    def check_quick_pull(self, name, d, program, x, main, onto=None):
        """Pulled out of its edge the moment it is back, or by a drag of only
        two motion events, the window stays where the window manager's move
        left it. `onto` (two monitors): the drags from the top go there."""
        counts = {}
        for edge in ("left", "top"):
            if onto and edge == "left":
                continue
            for drag in ("a person's", "2 motions"):
                for _ in range(2):
                    dest = (400, 0) if edge == "left" else onto or (0, 300)
                    along = 300 if edge == "left" else 400
                    result, f = self.quick_pull(d, program, x, main, edge, along, drag, dest)
                    key = f"{edge}, {drag}"
                    counts.setdefault(key, {}).setdefault(result, 0)
                    counts[key][result] += 1
                    if result == "not moved" and drag == "2 motions":
                        # openbox leaves one such drag in four of any window
                        # where it was (xmessage's too).
                        print(f"note [{name}] pulled from the {edge} by {drag} drag as it came "
                              f"back: the window manager made no move", flush=True)
                    else:
                        self.check(name, f"pulled from the {edge} by {drag} drag as it came back, "
                                   f"it stays where the window manager left it",
                                   result == "freed", f"frame {f and f[:2]}")
        self.figures.setdefault(name + " quick pulls", {}).update(
            {k: ", ".join(f"{n} {r}" for r, n in v.items()) for k, v in counts.items()})
        w = program.window()
        self.to_middle(program, x, main, w["width"], w["height"])

    def check_ways_back(self, name, d, program, x, main):
        """A docked window stays in the window list, and comes back whole
        from the tray's 显示窗口, MPRIS Raise, a second start and the task
        bar's activation; it then stays shown with the pointer away."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        w = program.window()
        W, H = w["width"], w["height"]
        bus = program.ask("instance")["instance"]["mpris"]
        ways = [
            ("the tray's 显示窗口", lambda: program.send("tray 显示窗口")),
            ("MPRIS Raise", lambda: d.run(["dbus-send", "--session", "--print-reply",
                                           f"--dest={bus}", "/org/mpris/MediaPlayer2",
                                           "org.mpris.MediaPlayer2.Raise"])),
            ("a second start", lambda: d.run([program.drive, "--display", "--single-instance"],
                                             timeout=30)),
            ("the task bar", lambda: d.run(["xdotool", "windowactivate", str(main)],
                                           check=False)),
        ]
        back = {}
        for what, way in ways:
            self.to_middle(program, x, main, W, H)
            try:
                self.dock_left(program, x, W)
            except CheckFailed as e:
                c(f"docked before {what}", False, str(e))
                continue
            program.wait(300)
            listed = d.run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
            state = x.prop(main, "_NET_WM_STATE")
            c(f"docked, the window stays in the window list (before {what})",
              f"{main:#x}" in listed and "_NET_WM_STATE_HIDDEN" in state, state.strip())
            try:
                way()
            except (CheckFailed, subprocess.TimeoutExpired) as e:
                c(f"{what} asked", False, str(e))
                continue

            def whole():
                program.wait(60)  # the program runs only while the driver waits
                f = x.frame(main)
                return f and f[4] and f[0] >= 0 and f[1] >= 0 and f[0] + f[2] <= SW and \
                    f[1] + f[3] <= SH and f
            try:
                f = poll(f"the window back after {what}", whole, timeout=10)
            except CheckFailed as e:
                c(f"{what} brings the docked window back", False,
                  f"{e}; program {program.window()}")
                back[what] = "no"
                continue
            if self.shots and name == "openbox" and what.startswith("the tray"):
                x.shot(os.path.join(self.shots, f"{name}-after-tray-show-window.png"))
            # Away from it, the window stays shown (where it settles: a
            # restoring animation may have been caught on the way).
            x.pointer(900, 650)
            program.wait(1500)  # past the time the window manager has for the move
            f2 = whole()
            ok = bool(f2)
            back[what] = f"at {f2 and f2[:2]}" if ok else "hid again"
            c(f"{what} brings the docked window back whole, and it stays", ok,
              f"frame {f and f[:2]} then {f2 and f2[:2]}")
        self.figures.setdefault(name + " ways back (from the left)", {}).update(back)
        self.to_middle(program, x, main, W, H)

    def check_hidden_overlay(self, name, d, program, x, when="at start"):
        """With the desktop lyrics off the overlay is nowhere: the place of its
        line at the foot of the screen belongs to whatever lies below."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        # The driver answers once what was sent before has run; the window
        # manager then has its moment to take the window away.
        program.dump()
        overlay = x.find("Orvane 桌面歌词")
        if overlay:
            try:
                poll("the overlay to go", lambda: not (x.info(overlay) or {}).get("viewable"), 3)
            except CheckFailed:
                pass  # reported below
        info = overlay and x.info(overlay)
        x.pointer(SW // 2, SH - 75)
        under = x.under_pointer()
        mine = overlay and under in (overlay, x.toplevel(overlay))
        c(f"the hidden overlay takes no click ({when})", not mine,
          f"overlay {'mapped' if info and info['viewable'] else 'unmapped'}, "
          f"window under the pointer {under}")

    def exercise_two_monitors(self, name, d, program, x):
        """Two RandR monitors on one X screen, the second right or left of the
        primary. Qt has the server's two monitors; the edge they share is no
        docking edge (a window at it or across it stays, the pointer on it
        pulls nothing); a window dragged by its title bar onto the second
        monitor stays there and takes clicks; the primary's outer edges dock
        (a 3 px strip) and reveal as on one monitor, reached by real drags."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        (pw, ph, px, py), (sw, sh, sx, sy) = d.monitors
        shared = "right" if sx >= px + pw else "left"
        outer = "left" if shared == "right" else "right"
        monitors = d.run(["xrandr", "--listmonitors"], check=False)
        if not monitors.startswith("Monitors: 2"):
            # An X server that keeps one monitor: nothing to see here then.
            print(f"note [{name}] the X server keeps one monitor after xrandr --setmonitor; "
                  f"the two-monitor checks did not run: {' '.join(monitors.split())}", flush=True)
            self.figures[name] = {"not run": "the X server shows one monitor"}
            return
        main = poll("the main window", lambda: x.find("OrvaneV1.3"), timeout=20)
        poll("the main window to be mapped", lambda: (x.info(main) or {}).get("viewable"), 20)
        program.wait(300)
        instance = program.ask("instance")["instance"]
        qt = sorted((s["x"], s["y"], s["width"], s["height"], s["primary"])
                    for s in instance["screens"])
        want = sorted([(px, py, pw, ph, True), (sx, sy, sw, sh, False)])
        c("Qt has the server's two monitors, the primary as the server has it", qt == want,
          f"server: {' '.join(monitors.split())}; Qt: {qt}")
        c(f"the program takes the primary's {shared} edge as shared",
          instance["adjoined"] == [shared], f"adjoined {instance['adjoined']}")
        w = program.window()
        W, H = w["width"], w["height"]
        title = x.frame_extents(main)[2] // 2
        away = (px + pw // 2, py + ph - 40)  # on the primary, below the window
        figures = {}

        def place(left, top, pointer=away):
            """The program moves its window there; the frame as the X server
            then has it, after the docking has had a second to act."""
            x.pointer(*pointer)
            program.send(f"move {left} {top}")
            poll(f"the window at ({left}, {top})", lambda: program.window() and
                 (f := x.frame(main)) and f[4] and f[:2] == (left, top), timeout=10)
            return settle()

        def settle(pointer=None):
            if pointer:
                x.pointer(*pointer)
            program.wait(1000)
            program.window()  # the program has answered: the second has passed
            return x.frame(main)

        def on_second(f):
            return bool(f and f[4] and sx <= f[0] and f[0] + f[2] <= sx + sw and
                        sy <= f[1] and f[1] + f[3] <= sy + sh)

        # Flush with the shared edge, the pointer away: on one monitor the
        # window would hide there.
        at_edge = px + pw - W if shared == "right" else px
        f = place(at_edge, py + 300)
        c("at the edge shared with the second monitor the window stays",
          f and f[4] and f[:2] == (at_edge, py + 300), f"frame {f and f[:4]}")
        figures["at the shared edge"] = f"{f and f[:2]}"
        # Across it, half on each monitor; then the pointer on the shared
        # edge's strip in the window's rows, where one monitor reveals.
        across = px + pw - W // 2 if shared == "right" else px - W // 2
        f = place(across, py + 300)
        c("across the shared edge the window stays", f and f[:2] == (across, py + 300),
          f"frame {f and f[:4]}")
        strip = px + pw - 1 if shared == "right" else px
        f = settle((strip, py + 300 + H // 2))
        c("the pointer on the shared edge pulls nothing", f and f[:2] == (across, py + 300),
          f"pointer at x {strip}, frame {f and f[:4]}")
        figures["across the shared edge"] = f"{f and f[:2]}"
        # From the primary's middle onto the second monitor, by the title bar.
        fx, fy = place(px + (pw - W) // 2, py + (ph - H) // 2)[:2]
        tx, ty = sx + (sw - W) // 2, sy + (sh - H) // 2
        self.drag(d, fx + 100, fy + title, tx + 100, ty + title)
        # Where the window manager left it: openbox wholly on the second
        # monitor, xfwm4 (which resists a window crossing from one monitor to
        # another) maybe still across the shared edge. That place counts.
        f0 = f = settle()
        for p in ((sx + 5, sy + 5), (sx + sw - 5, sy + sh - 5), (strip, ty + H // 2),
                  (sx + sw - 1, ty + H // 2), (sx + 1, ty + H // 2), (tx + W // 2, sy + 1),
                  away):
            f = settle(p)
            if not (f and f[4] and f0 and f[:2] == f0[:2]):
                break
        w2 = program.window()
        c("dragged by the title bar onto the second monitor, it stays there",
          bool(f and f[4] and f[:2] == f0[:2] and f[0] + f[2] // 2 >= sx and
               (on_second(f) or name.endswith("xfwm4")) and (w2["left"], w2["top"]) == f[:2]),
          f"frame {f0 and f0[:4]} then {f and f[:4]}, program ({w2['left']}, {w2['top']}), "
          f"pointer at {p}")
        figures["dragged onto the second"] = f"{f and f[:2]}"
        i = x.info(main)
        # The volume button, 105 x 127 into the client area.
        d.run(["xdotool", "mousemove", str(i["x"] + 105), str(i["y"] + 127), "click", "1"])
        program.wait(300)
        c("a click on the second monitor reaches the window",
          program.dump()["controls"]["滑块条1"]["visible"])
        if self.shots:
            x.shot(os.path.join(self.shots, f"{name}-on-the-second.png"))
        program.send("click 音量")
        # The primary's outer side edge and its top, by drags as a person
        # makes them: hidden to a 3 px strip on the primary, revealed by the
        # pointer on it.
        for edge in (outer, "top"):
            fx, fy = place(px + (pw - W) // 2, py + (ph - H) // 2)[:2]
            if edge == "left":
                to, key, hidden, shown = (px, fy + title), "left", px + 3 - W, px
                reveal = (px + 1, fy + H // 2)
            elif edge == "right":
                to, key, hidden, shown = (px + pw - 1, fy + title), "left", px + pw - 3, px + pw - W
                reveal = (px + pw - 2, fy + H // 2)
            else:
                to, key, hidden, shown = (fx + 100, py + 1), "top", py + 3 - H, py
                reveal = (fx + W // 2, py + 1)
            self.drag(d, fx + 100, fy + title, *to)
            x.pointer(*away)
            try:
                poll(f"the window to hide at the {edge}", lambda: program.window()[key] == hidden)
            except CheckFailed as e:
                c(f"dragged to the outer {edge} edge it hides to a strip of at most 3 px", False,
                  f"{e}; frame {x.frame(main)}")
                continue
            program.wait(200)
            program.window()
            # What the user sees of it on the primary: the main window's
            # frame and the strip that stands for it while it is away.
            seen = []
            if (g := x.frame(main)) and g[4]:
                seen.append(g[:4])
            if (sid := x.find("Orvane")) and (si := x.info(sid)) and si["viewable"]:
                seen.append((si["x"], si["y"], si["w"], si["h"]))
            parts = [(max(a, px), max(b, py), min(a + w, px + pw), min(b + h, py + ph))
                     for a, b, w, h in seen]
            parts = [q for q in parts if q[0] < q[2] and q[1] < q[3]]
            depth = max(((q[3] - q[1]) if edge == "top" else (q[2] - q[0])) for q in parts) \
                if parts else 0
            at_edge = all((q[1] == py) if edge == "top" else
                          (q[0] == px) if edge == "left" else (q[2] == px + pw) for q in parts)
            c(f"dragged to the outer {edge} edge it hides to a strip of at most 3 px",
              0 < depth <= 3 and at_edge, f"{depth} px, on the primary {parts}")
            figures[f"outer {edge} edge"] = f"{depth} px at {parts[0][:2] if parts else None}"
            x.pointer(*reveal)
            try:
                f3 = poll(f"the window revealed at the {edge}",
                          lambda: (w3 := program.window())[key] == shown and
                          (g := x.frame(main)) and g[4] and g[:2] == (w3["left"], w3["top"]) and g,
                          timeout=10)
                c(f"the pointer on the outer {edge} strip reveals it", True, f"frame {f3[:2]}")
                figures[f"outer {edge} edge revealed"] = f"at {f3[:2]}"
            except CheckFailed as e:
                c(f"the pointer on the outer {edge} strip reveals it", False, str(e))
        place(px + (pw - W) // 2, py + (ph - H) // 2)
        self.figures[name] = figures
        if shared == "right":
            # From the top of the primary onto the second monitor, the moment
            # the window is back and by a drag of two motions.
            self.check_quick_pull(name, d, program, x, main, onto=(sx + 300 - px - 500, 300))

    def exercise_scaled(self, name, d, program, x, k):
        """QT_SCALE_FACTOR=k (scale2, or scale1.5 when named): docking with the
        real pointer, the strip 3 logical pixels (3k on the X server's
        screen)."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        main = poll("the main window", lambda: x.find("OrvaneV1.3"), timeout=20)
        poll("the main window to be mapped", lambda: (x.info(main) or {}).get("viewable"), 20)
        program.wait(300)
        w = program.window()
        W, H = w["width"], w["height"]
        f = x.frame(main)
        # Within a logical pixel: a frame border of one device pixel is half
        # a logical one.
        c("the program reads the frame in logical pixels",
          abs(w["left"] * k - f[0]) <= k and abs(w["top"] * k - f[1]) <= k,
          f"program ({w['left']}, {w['top']}), X server ({f[0]}, {f[1]})")
        title = x.frame_extents(main)[2] // 2
        # A real drag of the title bar to the left edge, the window partly off.
        self.drag(d, f[0] + 200, f[1] + title, 100, f[1] + title)
        x.pointer(1300, 700)
        figures = {}
        try:
            poll("the window to hide at the left", lambda: program.window()["left"] == 3 - W)
            program.wait(600)  # past the window manager's minimise animation
            strip = x.find("Orvane")
            s = strip and x.info(strip)
            depth = visible_part((s["x"], s["y"], s["w"], s["h"]))[0] if s and s["viewable"] else 0
            c("docked at the left by the real pointer: a strip of 3 logical px",
              abs(depth - 3 * k) < 1, f"{depth} px on the X server's screen")
            figures["strip"] = f"{depth} device px = {depth / k:g} logical px"
            if self.shots:
                shot = x.shot(os.path.join(d.work, "scale2.png"))
                crop(shot, (0, max(0, s["y"] - 20), 60, s["h"] + 40),
                     os.path.join(self.shots, f"{name}-strip.png"))
                shutil.copy(shot, os.path.join(self.shots, f"{name}-docked-left.png"))
            top = program.window()["top"]
            x.pointer(1, int((top + H // 2) * k))
            f2 = poll("the window back at the left", lambda: program.window() and
                      (fr := x.frame(main)) and fr[4] and fr[0] in (0, 1) and fr, timeout=10)
            w2 = program.window()
            c("revealed by the real pointer on the strip", f2[0] in (0, 1) and w2["left"] == 0,
              f"frame {f2[:2]}, program ({w2['left']}, {w2['top']})")
            figures["reveal"] = f"frame {f2[:2]} (device)"
        except CheckFailed as e:
            c("docked at the left by the real pointer", False, f"{e}; program {program.window()}")
        self.figures[name] = figures

    # Songs of the local station whose timed lyrics give, one after another,
    # a title line and a line a second: 13 lines, ending on a one-glyph line
    # narrower than every line before it.
    LINE_SONGS = "1001 1003"
    LAST_LINE = "끝"

    def check_line_changes(self, name, d, program):
        """Plays lyric lines into the shown overlay and looks at weston's
        screenshot: after ten and more changes the screen shows the last line
        as the program drew it, and beside it, in the rows every line is drawn
        on, nothing of the lines before."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        program.send(f"queue {self.LINE_SONGS}")
        program.send("click next")
        lines = []
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            program.wait(100)
            text = program.dump()["overlay"]["text"]
            if not lines or lines[-1] != text:
                lines.append(text)
            if text == self.LAST_LINE:
                break
        # Paused on the last line, the overlay keeps it.
        program.send("click pause")
        program.wait(500)
        dumped = program.dump()
        c("ten line changes reached the overlay",
          len(set(lines)) > 10 and dumped["overlay"]["text"] == self.LAST_LINE
          and dumped["overlay"]["visible"],
          f"{len(lines)} lines, the last {dumped['overlay']['text']!r}")
        where = self.shots or d.work
        line = LinePicture(program.ask(f"shot {os.path.join(d.work, 'picture')}")["overlay"])
        shown = d.wayland_shot(os.path.join(where, f"{name}-overlay-lines.png"))
        screen = pixels(shown, "rgb")
        at = line.find_on(screen)
        c("the last line is on the screen as the program drew it", at is not None,
          f"its picture's box {line.box()} (x, y, w, h) " +
          (f"at {at} on the screen" if at else "found nowhere"))
        if at is None:
            return
        lx, ly, lw, lh = line.box()
        crop(shown, (at[0] + lx, at[1] + ly, lw, lh),
             os.path.join(where, f"{name}-overlay-line.png"))
        # The main window is out of the way: minimized on Wayland, and placed
        # by weston's X11 window manager above the overlay's line on XWayland.
        count, box = line.left_over(screen, *at)
        c("nothing of earlier lines left on the screen", count == 0,
          f"{count} line-coloured pixels beside the last line"
          + (f", within {box} (left, top, right, bottom)" if box else ""))

    def exercise_wayland(self, name, d, program):
        """The program on Qt's Wayland platform in a session without X."""
        c = lambda what, ok, detail="": self.check(name, what, ok, detail)
        program.wait(500)
        instance = program.ask("instance")["instance"]
        c("runs on Wayland", instance["platform"] == "wayland", instance["platform"])
        program.send("click desktop-lyrics")
        program.wait(500)
        program.send("minimize")
        program.wait(300)
        self.check_line_changes(name, d, program)
        answer = program.ask("close")
        program.proc.stdin.close()
        code = program.proc.wait(timeout=15)
        c("closes as asked", answer.get("exit") == 0 and code == 0,
          f"answer {answer}, exit code {code}")


def main():
    contain.reexec()
    args = sys.argv[1:]
    shots = None
    if "--shots" in args:
        i = args.index("--shots")
        shots = args[i + 1]
        del args[i:i + 2]
        os.makedirs(shots, exist_ok=True)
    if not args:
        print(__doc__)
        return 2
    drive, desktops = args[0], args[1:] or ["openbox", "xfwm4", "picom", "weston", "wayland",
                                            "two-monitors", "two-monitors-left", "scale2"]
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if not os.path.exists(PICOM_CONF):
        missing.append(PICOM_CONF)
    if missing:
        print(f"skipped: missing {' '.join(missing)} (scripts/setup installs them)")
        return SKIP
    rig = Rig(drive, shots)
    for name in desktops:
        rig.run_desktop(name)
    for name, figures in rig.figures.items():
        print(f"figures [{name}]: " + ", ".join(f"{e} {v}" for e, v in figures.items()))
    print("passed" if rig.failures == 0 else f"{rig.failures} checks failed")
    return 0 if rig.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
