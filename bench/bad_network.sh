#!/usr/bin/env bash
# The real program on a network whose name server never answers, under Xvfb:
#   map_ms        process start to the main window mapped
#   repaint       how long the window took to draw itself again after being
#                 uncovered (bench/repaint_probe.c), probed every 250 ms:
#                 during start-up (the channel request) and after a click on
#                 the next-song button; longest and median
#   close_ms      a close request (WM_DELETE_WINDOW, as the title bar's button
#                 and Alt+F4 send it) 3 s after a click, to the end of the process
#   dns_queries   queries the silent name server received in the 60 s after the click
#
#   bench/bad_network.sh [program]        default: build/release/src/orvane
#   SHOTS=DIR bench/bad_network.sh        also a screenshot 20 s after the click
#
# Needs root: the name server is a UDP socket on 127.83.0.53:53 that reads and
# never answers, named by a /etc/resolv.conf bound over the real one in a mount
# namespace of the script's own. Nothing leaves the loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/src/orvane}")
[[ -x "$program" ]] || { echo "bad_network: no program at $program" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "bad_network: needs root (mount namespace, port 53)" >&2; exit 1; }

work=$(mktemp -d)
cleanup() { kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cc -O2 -o "$work/probe" bench/repaint_probe.c -lX11
# The program keeps its settings beside itself: a copy of its own here.
cp "$program" "$work/orvane"

# A display Xvfb picks itself: a number guessed here could be another
# user's server, which this script would then draw on and end.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.05; done
display=:$(head -1 "$work/display")

cat >"$work/silent_dns.py" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.83.0.53", 53))
n = 0
with open(sys.argv[1], "w", buffering=1) as log:
    while True:
        s.recv(4096)
        n += 1
        log.write(f"{n}\n")
PY

export SHOTS=${SHOTS:+$(realpath "$SHOTS")}
cat >"$work/inner.sh" <<INNER
set -euo pipefail
mount --make-rprivate /
echo "nameserver 127.83.0.53" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
# The interpreter itself, not a wrapper that would outlive the kill below.
"$(python3 -c 'import sys; print(sys.executable)')" "$work/silent_dns.py" "$work/queries" &
dns=\$!
trap 'kill \$dns 2>/dev/null || true' EXIT
export DISPLAY=$display
now() { date +%s%3N; }
t0=\$(now)
"$work/orvane" 2>/dev/null &
pid=\$!
win=\$("$work/probe" find OrvaneV1.3)
echo "map_ms \$((\$(now) - t0))"
echo "-- start-up (the channel request):"
"$work/probe" watch "\$win" 7 | tr '\\n' ' '; echo
eval \$(xwininfo -id "\$win" | awk '/Absolute upper-left X/ {print "wx=" \$4} /Absolute upper-left Y/ {print "wy=" \$4}')
xdotool mousemove \$((wx + 378)) \$((wy + 177)) click 1
q0=\$(tail -1 "$work/queries" 2>/dev/null || echo 0)
echo "-- after a click on the next-song button:"
"$work/probe" watch "\$win" 20 | tail -1
[[ -n "\${SHOTS:-}" ]] && import -window root "\$SHOTS/after-click.png"
sleep 40
echo "dns_queries_60s \$(( \$(tail -1 "$work/queries" 2>/dev/null || echo 0) - \${q0:-0} ))"
xdotool mousemove \$((wx + 378)) \$((wy + 177)) click 1
sleep 3
t1=\$(now)
"$work/probe" close "\$win"
while kill -0 \$pid 2>/dev/null; do
  sleep 0.01
  if (( \$(now) - t1 > 60000 )); then echo "close_ms >60000 (killed)"; kill -9 \$pid; break; fi
done
kill -0 \$pid 2>/dev/null || true
echo "close_ms \$((\$(now) - t1))"
wait \$pid 2>/dev/null; echo "exit_code \$?"
[[ -f "$work/gcsz.ini" ]] && echo "settings saved" || echo "settings NOT saved"
INNER
unshare -m bash "$work/inner.sh"
