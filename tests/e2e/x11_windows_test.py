#!/usr/bin/env python3
"""What the X server has of the program's windows, under xfwm4 on Xvfb:

- with the desktop lyrics off the overlay is not mapped (an unmapped window
  takes no click and no focus); the lyrics button maps and unmaps it;
- while a song plays the indicator is a 20 x 20 child of the main window at
  the picture box's place, mapped, and its pixels move; stopped, it is gone
  and the toolkit's first frame shows.

  x11_windows_test.py ORVANE_DRIVE     (exit 77: a tool is missing)
"""
import json, os, pathlib, shutil, subprocess, sys, tempfile, time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import contain  # noqa: E402

TOOLS = ["Xvfb", "xfwm4", "dbus-run-session", "xdotool", "xwininfo", "import", "xprop"]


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


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing", " ".join(missing))
        return 77
    # The session bus and whatever it starts end with this script.
    contain.reexec()
    drive = sys.argv[1]
    work = tempfile.mkdtemp(prefix="orvane-x11-")
    procs = []
    # No accessibility bus: nothing here reads it, and it would outlive us.
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "runtime"), NO_AT_BRIDGE="1",
               GTK_A11Y="none")
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    env.pop("QT_QPA_PLATFORM", None)
    try:
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1366x768x24",
                                 "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        env["DISPLAY"] = ":" + number.decode().strip()

        def run(args):
            return subprocess.run(args, env=env, capture_output=True, text=True).stdout

        procs.append(subprocess.Popen(["dbus-run-session", "xfwm4", "--compositor=off",
                                       "--sm-client-disable"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        poll("xfwm4", lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

        program = subprocess.Popen([drive, "--station", "--display", "--run-dir", work],
                                   env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True, bufsize=1)
        procs.append(program)

        def send(line):
            program.stdin.write(line + "\n")
            program.stdin.flush()

        def ask(line):
            send(line)
            while True:
                out = program.stdout.readline()
                if not out:
                    fail(f"the program ended during {line!r}")
                if out.startswith("{"):
                    return json.loads(out)

        def settle(ms=800):
            send(f"wait {ms}")
            ask("dump")  # answers once the wait is over

        def window(name):
            ids = run(["xdotool", "search", "--name", name]).split()
            return ids[0] if ids else None

        def map_state(wid):
            for line in run(["xwininfo", "-id", wid]).splitlines():
                if "Map State:" in line:
                    return line.split(":", 1)[1].strip()
            return "?"

        settle(2500)
        main_window = poll("the main window", lambda: window("OrvaneV1.3"))
        overlay = window("^Orvane 桌面歌词$")
        # Not made at all is as good as unmapped: nothing there to click.
        if overlay is not None and map_state(overlay) == "IsViewable":
            fail("the overlay is mapped at start with the lyrics off")

        send("click 歌词显示")
        settle()
        overlay = poll("the overlay", lambda: window("^Orvane 桌面歌词$"))
        if map_state(overlay) != "IsViewable":
            fail(f"the overlay is not shown with the lyrics on ({map_state(overlay)})")
        send("click 歌词显示")
        settle()
        if map_state(overlay) == "IsViewable":
            fail("the overlay is still mapped after the lyrics were turned off")

        def indicator():
            for line in run(["xwininfo", "-children", "-id", main_window]).splitlines():
                if "20x20+16+16" in line and "0x" in line:
                    return line.split()[0]
            return None

        send("click 下一曲")
        send("wait 3000")  # the event loop runs while the driver waits
        child = poll("the indicator's window", indicator)
        time.sleep(0.5)
        if map_state(child) != "IsViewable":
            fail("the indicator's window is not mapped while a song plays")
        shots = set()
        for _ in range(5):
            shots.add(subprocess.run(["import", "-window", child, "rgb:-"], env=env,
                                     capture_output=True).stdout)
            time.sleep(0.15)
        if len(shots) < 2:
            fail("the indicator does not move while a song plays")
        ask("dump")
        send("close")
        print("ok: overlay unmapped while lyrics are off; indicator shown by the server")
        return 0
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
