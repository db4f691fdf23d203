#!/usr/bin/env python3
"""The desktop's doors with the real clients, on Xvfb with openbox and a bus
of the test's own:

- trayer (XEmbed) started after the program, then restarted: the icon is
  embedded each time, a tray's width, with the tray's background;
- xfce4-panel (its tray is a status-notifier watcher) started after the
  program, then restarted: the item is registered each time and its menu
  read over D-Bus names the song in a greyed line and offers 暂停;
- dunst: one notification when a song starts while another window has the
  keyboard, replaced by the next song's, none while the main window is
  active;
- keys sent with xdotool while another window has the focus: Ctrl+Alt+N,
  Ctrl+Alt+P and Ctrl+Alt+Y act; Ctrl+Alt+B, which openbox holds, is named
  in the tip line and left to openbox;
- orvane --follow-lyrics (text and JSON) prints the lines as they show and
  ends with 0 when the program ends; with none running it ends with 1;
- playerctl: volume 0 mutes and reads back 0, a volume unmutes, stop stops;
- a song with markup in every text (<img src=FILE>, <b>): no file opened,
  the program stays small, the feed prints the markup as text.

Screenshots (the tray after a late panel, the notification) are left in the
directory named by --shots, to be looked at.

  desktop_doors_test.py ORVANE_DRIVE ORVANE [--shots DIR]   (exit 77: a tool is missing)
"""
import ctypes, json, os, re, shutil, signal, struct, subprocess, sys, tempfile, time

TOOLS = ["Xvfb", "openbox", "dbus-daemon", "xdotool", "xwininfo", "import", "xmessage",
         "trayer", "xfce4-panel", "dunst", "dunstctl", "playerctl", "gdbus"]
BAIT = "/tmp/orvane-markup-bait"
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="C-A-b"><action name="Execute"><command>true</command></action></keybind>
  </keyboard>
</openbox_config>
"""
XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class Failed(Exception):
    pass


def check(ok, what):
    if not ok:
        raise Failed(what)
    print("ok:", what, flush=True)


def poll(what, probe, timeout=15.0, interval=0.1):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = probe()
        if last:
            return last
        time.sleep(interval)
    raise Failed(f"timed out waiting for {what} (last: {last!r})")


class Inotify:
    """Every open or read of a file in one directory, by any process."""
    IN_ACCESS, IN_OPEN = 0x1, 0x20

    def __init__(self, directory):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, directory.encode(),
                                                 self.IN_ACCESS | self.IN_OPEN) < 0:
            raise Failed("inotify")

    def events(self):
        names = []
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return names
        i = 0
        while i < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, i)
            names.append(data[i + 16:i + 16 + length].rstrip(b"\0").decode() or ".")
            i += 16 + length
        return names


class Rig:
    def __init__(self, drive, program, shots):
        self.drive, self.program, self.shots = drive, program, shots
        self.work = tempfile.mkdtemp(prefix="orvane-doors-")
        self.procs = []
        self.env = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                  "SESSION_MANAGER"):
            self.env.pop(k, None)
        self.env.update(HOME=self.work, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"),
                        ORVANE_DOORS_RIG=self.work)
        os.mkdir(self.env["XDG_RUNTIME_DIR"], 0o700)
        conf = self.env["XDG_CONFIG_HOME"]
        os.makedirs(os.path.join(conf, "openbox"))
        with open(os.path.join(conf, "openbox", "rc.xml"), "w") as f:
            f.write(OPENBOX_RC)
        xml = os.path.join(conf, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(xml)
        with open(os.path.join(xml, "xfce4-panel.xml"), "w") as f:
            f.write(XFCE_PANEL)

    # --- processes ---

    def spawn(self, args, **kw):
        log = open(os.path.join(self.work, os.path.basename(args[0]) + ".log"), "ab")
        kw.setdefault("stdout", log)
        p = subprocess.Popen(args, env=self.env, stderr=log, stdin=kw.pop("stdin", subprocess.DEVNULL),
                             start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(5)

    def run(self, args, timeout=15):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def start_desktop(self):
        r, w = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1366x768x24", "-nolisten",
                    "tcp"], pass_fds=(w,))
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise Failed("Xvfb did not start")
            number += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.spawn(["openbox", "--config-file",
                    os.path.join(self.env["XDG_CONFIG_HOME"], "openbox", "rc.xml")])
        poll("openbox", lambda: "window id" in self.run(["xprop", "-root",
                                                          "_NET_SUPPORTING_WM_CHECK"]).stdout)
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        self.other = self.spawn(["xmessage", "-geometry", "360x120+40+560", "another program"])
        poll("the other window", lambda: self.window("^xmessage$"))

    def start_program(self):
        self.prog = self.spawn([self.drive, "--station", "--display", "--single-instance",
                                "--run-dir", os.path.join(self.work, "run")],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.ask("instance")

    def send(self, line):
        self.prog.stdin.write((line + "\n").encode())
        self.prog.stdin.flush()

    def ask(self, line, key=None):
        self.send(line)
        while True:
            out = self.prog.stdout.readline()
            if not out:
                raise Failed(f"the program ended during {line!r}")
            if out.startswith(b"{"):
                answer = json.loads(out)
                if key is None or key in answer:
                    return answer

    def serve(self, seconds):
        """Keeps the program's event loop running while others talk to it."""
        self.send(f"wait {int(seconds * 1000)}")

    def dump(self):
        return self.ask("dump", "window")

    def window(self, name):
        ids = self.run(["xdotool", "search", "--name", name]).stdout.split()
        return ids[0] if ids else None

    def focus_other(self):
        other = self.window("^xmessage$")
        if other is None:  # a panel's start can take it down with the session it joins
            self.spawn(["xmessage", "-geometry", "360x120+40+560", "another program"])
            other = poll("the other window", lambda: self.window("^xmessage$"))
        # Asked and then looked at, a few times: xdotool's own --sync now and
        # then waited out its 15 s with the window never said to be active.
        def active():
            return self.run(["xdotool", "getactivewindow"]).stdout.strip() == other
        for _ in range(3):
            self.run(["xdotool", "windowactivate", other])
            try:
                return poll("the other window to be active", active, timeout=4)
            except Failed:
                print("the other window is not active yet; asking again", flush=True)
        raise Failed("the other window never became active: " +
                     self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout.strip())

    def shot(self, name, crop=None):
        if not self.shots:
            return
        os.makedirs(self.shots, exist_ok=True)
        args = ["import", "-window", "root"] + (["-crop", crop] if crop else [])
        self.run(args + [os.path.join(self.shots, name)])

    def cleanup(self):
        for p in reversed(self.procs):
            try:
                self.stop(p)
            except (ProcessLookupError, PermissionError):
                pass
        # What the bus started for the panel (xfconfd) carries our mark.
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"ORVANE_DOORS_RIG={self.work}".encode() in f.read().split(b"\0"):
                        os.kill(int(pid), signal.SIGKILL)
            except (OSError, ProcessLookupError):
                pass
        shutil.rmtree(self.work, ignore_errors=True)


def caption(dump, name):
    return dump["controls"][name].get("caption", "")


def sid(dump):
    return dump["state"]["currentSong"]["sid"]


def embedded_in(rig, tray_name):
    """The size of our icon's window when it is a descendant of the tray's."""
    tray_depth = None
    for line in rig.run(["xwininfo", "-root", "-tree"]).stdout.splitlines():
        depth = len(line) - len(line.lstrip())
        if tray_depth is not None and depth <= tray_depth:
            tray_depth = None
        if f'"{tray_name}")' in line:
            tray_depth = depth
        elif tray_depth is not None and '"Orvane": (' in line:
            m = re.search(r"\s(\d+x\d+)\+", line)
            return m and m.group(1)
    return None


def main():
    args = sys.argv[1:]
    shots = None
    if "--shots" in args:
        i = args.index("--shots")
        shots = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__)
        return 2
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing", " ".join(missing))
        return 77
    rig = Rig(args[0], args[1], shots)
    os.makedirs(BAIT, exist_ok=True)
    for name in ("title.png", "artist.png", "line.png"):
        open(os.path.join(BAIT, name), "wb").close()
    bait = Inotify(BAIT)
    try:
        rig.start_desktop()
        rig.start_program()
        rig.serve(1.0)
        dump = rig.dump()
        check("Ctrl+Alt+B" in caption(dump, "提示") and "占用" in caption(dump, "提示"),
              "a key openbox holds is named in the tip line: " + caption(dump, "提示"))

        # The lyric feed, followed from the start.
        text = rig.spawn([rig.program, "--follow-lyrics"], stdout=subprocess.PIPE)
        js = rig.spawn([rig.program, "--follow-lyrics", "--json"], stdout=subprocess.PIPE)

        # trayer after the program, then again after it restarted.
        for round_ in ("late", "restarted"):
            tray = rig.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                              "request", "--height", "24"])
            rig.serve(3)
            size = poll("the icon in trayer", lambda: embedded_in(rig, "trayer"))
            check(size == "22x22", f"trayer {round_}: the icon is embedded ({size})")
            rig.shot(f"trayer-{round_}.png", "120x28+1246+0")
            rig.dump()
            rig.stop(tray)

        # xfce4-panel after the program, then again after a restart.
        def registered():
            out = rig.run(["gdbus", "call", "--session", "-d", "org.kde.StatusNotifierWatcher",
                           "-o", "/StatusNotifierWatcher", "-m",
                           "org.freedesktop.DBus.Properties.Get",
                           "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"])
            return "StatusNotifierItem-" in out.stdout and out.stdout
        rig.send("click 下一曲")
        rig.ask("waitstate 3 10000", "waitstate")
        for round_ in ("late", "restarted"):
            panel = rig.spawn(["xfce4-panel", "--disable-wm-check"])
            rig.serve(6)
            items = poll("the item at the watcher", registered)
            check(True, f"xfce4-panel {round_}: the item is registered ({items.strip()})")
            rig.dump()
            service = items.split("'")[1].split("/")[0]
            rig.serve(3)  # the program answers from its event loop
            answer = rig.run(["gdbus", "call", "--session", "-d", service, "-o", "/MenuBar",
                              "-m", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"])
            layout = answer.stdout
            check("'暂停'" in layout and "'enabled': <false>" in layout,
                  "the panel's menu offers 暂停 under a greyed line")
            rig.shot(f"xfce4-panel-{round_}.png", "300x30+0+0")
            rig.stop(panel)
            rig.serve(1)
            rig.dump()

        # dunst: a note for each song while another program has the keyboard.
        rig.spawn(["dunst"])
        poll("dunst", lambda: rig.run(["dunstctl", "count", "displayed"]).returncode == 0)
        rig.focus_other()
        rig.send("click 下一曲")
        rig.ask("waitstate 3 10000", "waitstate")
        rig.serve(2)
        poll("a notification", lambda: rig.run(["dunstctl", "count", "displayed"]).stdout.strip() == "1")
        rig.dump()
        rig.shot("notification.png", "520x200+846+0")
        rig.send("click 下一曲")
        rig.ask("waitstate 3 10000", "waitstate")
        rig.serve(2)
        time.sleep(1.5)
        rig.dump()
        check(rig.run(["dunstctl", "count", "displayed"]).stdout.strip() == "1" and
              rig.run(["dunstctl", "count", "waiting"]).stdout.strip() == "0",
              "the next song's notification replaces the last")
        rig.run(["dunstctl", "close-all"])
        rig.send("key F12")  # the driver makes the main window active first
        rig.send("click 下一曲")
        rig.ask("waitstate 3 10000", "waitstate")
        rig.serve(2)
        time.sleep(2)
        rig.dump()
        check(rig.run(["dunstctl", "count", "displayed"]).stdout.strip() == "0",
              "no notification while the main window is active")

        # Global keys while another program has the keyboard.
        rig.focus_other()
        before = sid(rig.dump())
        rig.serve(3)
        rig.run(["xdotool", "key", "ctrl+alt+n"])
        poll("Ctrl+Alt+N", lambda: rig.serve(0.3) or sid(rig.dump()) != before)
        check(True, "Ctrl+Alt+N plays the next song with another window focused")
        rig.ask("waitstate 3 10000", "waitstate")
        rig.serve(3)
        rig.run(["xdotool", "key", "ctrl+alt+p"])
        poll("Ctrl+Alt+P", lambda: rig.serve(0.3) or rig.dump()["player"]["state"] == 2)
        check(True, "Ctrl+Alt+P pauses")
        rig.serve(3)
        rig.run(["xdotool", "key", "ctrl+alt+p"])
        poll("Ctrl+Alt+P again", lambda: rig.serve(0.3) or rig.dump()["player"]["state"] == 3)
        check(True, "Ctrl+Alt+P continues")
        shown = rig.dump()["state"]["overlayShown"]
        rig.serve(3)
        rig.run(["xdotool", "key", "ctrl+alt+y"])
        poll("Ctrl+Alt+Y", lambda: rig.serve(0.3) or rig.dump()["state"]["overlayShown"] != shown)
        check(True, "Ctrl+Alt+Y turns the desktop lyrics over")

        # playerctl: mute, unmute, stop, play.
        def playerctl(*a):
            rig.serve(2)
            out = rig.run(["playerctl", "--player=orvane"] + list(a)).stdout.strip()
            rig.dump()
            return out
        playerctl("volume", "0")
        check(playerctl("volume") == "0.000000", "volume 0 reads back 0")
        check(rig.dump()["controls"]["滑块条1"]["position"] >= 1, "the slider keeps its place")
        playerctl("volume", "0.4")
        check(playerctl("volume") == "0.400000", "a volume after it is heard again")
        playerctl("stop")
        check(playerctl("status") == "Stopped", "stop stops")
        playerctl("play")
        rig.ask("waitstate 3 10000", "waitstate")
        check(playerctl("status") == "Playing", "play starts the radio again")

        # Markup in every text: plain everywhere, nothing opened.
        rig.focus_other()
        rig.send("queue 2005")
        rig.send("click 下一曲")
        rig.ask("waitstate 3 10000", "waitstate")
        rig.serve(3)
        time.sleep(2.5)
        dump = rig.dump()
        rig.shot("notification-markup.png", "520x200+846+0")
        # The tray's tooltip over the same song, in trayer: the pointer on it.
        tray = rig.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                          "request", "--height", "24"])
        rig.serve(6)
        poll("the icon in trayer", lambda: embedded_in(rig, "trayer"))
        icon = rig.window("^Orvane$")
        geometry = rig.run(["xwininfo", "-id", icon]).stdout
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", geometry).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", geometry).group(1))
        rig.run(["xdotool", "mousemove", str(x + 8), str(y + 8)])
        time.sleep(0.3)
        rig.run(["xdotool", "mousemove", str(x + 11), str(y + 11)])
        time.sleep(4)
        rig.shot("tooltip-markup.png", "900x80+466+0")
        rig.dump()
        rig.stop(tray)
        stats = rig.ask("stats", "rssKb")
        check(stats["rssKb"] < 600 * 1024, f"the program stays small ({stats['rssKb']} kB)")
        opened = bait.events()
        check(not opened, f"no file named in the markup was opened ({opened})")

        # The end: the followers end with it; then there is nobody to follow.
        rig.send("close")
        rig.prog.wait(20)
        out_text = text.communicate(timeout=20)[0].decode()
        out_json = js.communicate(timeout=20)[0].decode()
        check(text.returncode == 0 and js.returncode == 0, "the followers end with 0 with the player")
        lines = out_text.splitlines()
        check(any(l.startswith("♪ ") for l in lines), "a song without its line yet reads ♪ title - artist")
        check("<img src=/tmp/orvane-markup-bait/line.png><b>粗体</b>歌词" in lines,
              "the feed prints markup as the text it is")
        objects = [json.loads(l) for l in out_json.splitlines()]
        check(all(set(o) == {"text", "title", "artist", "playing"} for o in objects) and
              any(o["title"] == "<img src=/tmp/orvane-markup-bait/title.png><b>粗体标题</b>"
                  for o in objects), f"the JSON feed: {len(objects)} objects, one a line")
        none = rig.run([rig.program, "--follow-lyrics"])
        check(none.returncode == 1 and "no running player" in none.stderr,
              "with no player running it ends with 1 and says so")
        return 0
    except Failed as e:
        print("FAIL:", e)
        for name in ("orvane-drive.log", "xfce4-panel.log", "dunst.log", "trayer.log"):
            path = os.path.join(rig.work, name)
            if os.path.exists(path):
                print(f"--- {name}:\n" + open(path, errors="replace").read()[-2000:])
        return 1
    finally:
        rig.cleanup()
        shutil.rmtree(BAIT, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
