#!/bin/sh
# Idle wake-ups a second of the real program (orvane-drive --interactive on
# Xvfb, against a station of its own), from the scheduler's own accounting:
# field 3 of /proc/PID/task/*/schedstat counts each thread's timeslices, so its
# growth over a quiet window is how often the process woke up.
#
#   bench/idle_wakeups.sh DRIVE [BASELINE_DRIVE] [ROUNDS] [SECONDS]
#
# The program runs with a session bus of its own (dbus-run-session), so it
# is an MPRIS2 player as on a desktop: what MPRIS and the tray cost at rest is
# part of the figure. Xvfb picks its own display; only the processes this
# script started are ended.
#
# Rounds alternate between the two programs, so both see the same machine;
# prints each run and the medians, and the ratio current / baseline.
set -eu
if [ -z "${IDLE_WAKEUPS_BUS:-}" ]; then
  IDLE_WAKEUPS_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
drive=$1
baseline=${2:-}
rounds=${3:-5}
seconds=${4:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
station=${STATION:-$here/build/release/tools/station/orvane-station}
work=$(mktemp -d)
trap 'kill $xvfb $station_pid 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
port=$((20000 + $$ % 20000))
"$station" --port "$port" >/dev/null 2>&1 &
station_pid=$!
sleep 1

slices() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $3} END {print n + 0}'; }

# Each run: a fresh run directory, the program at rest for 5 s (start-up and
# the channel request over), then its timeslices over SECONDS, inside one
# `wait` of the driver; its dump before and after must show the lyrics
# overlay hidden, as the program starts, or the run is refused.
one() {  # one PROGRAM: wake-ups a second while it idles
  run=$(mktemp -d "$work/run.XXXXXX")
  printf 'wait 5000\ndump\nwait %d\ndump\nclose\n' $((seconds * 1000 + 2000)) >"$run/script"
  "$1" --service "http://127.0.0.1:$port" --run-dir "$run" --display <"$run/script" \
    >"$run/out" 2>/dev/null &
  pid=$!
  i=0
  until grep -q '"overlay"' "$run/out" 2>/dev/null || [ $i -ge 400 ]; do sleep 0.05; i=$((i + 1)); done
  sleep 0.5
  a=$(slices "$pid")
  sleep "$seconds"
  b=$(slices "$pid")
  wait "$pid" 2>/dev/null || true
  shown=$(python3 -c 'import json, sys
print(" ".join(str(json.loads(l)["overlay"]["visible"]) for l in open(sys.argv[1]) if l.startswith("{\"window\"")))' "$run/out")
  if [ "$shown" != "False False" ]; then
    echo "refused: the overlay was not hidden throughout (visible: $shown)" >&2
    return
  fi
  awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN {printf "%.1f\n", (b - a) / s}'
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }

: >"$work/cur"; : >"$work/base"
i=0
while [ $i -lt "$rounds" ]; do
  if [ -n "$baseline" ]; then
    w=$(one "$baseline")
    echo "baseline run $i: ${w:--}/s (load $(cut -d' ' -f1-3 /proc/loadavg))"
    [ -z "$w" ] || echo "$w" >>"$work/base"
  fi
  w=$(one "$drive")
  echo "current  run $i: ${w:--}/s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  [ -z "$w" ] || echo "$w" >>"$work/cur"
  i=$((i + 1))
done
cur=$(median <"$work/cur")
echo "median current: $cur wake-ups/s"
if [ -n "$baseline" ]; then
  base=$(median <"$work/base")
  echo "median baseline: $base wake-ups/s"
  awk -v a="$cur" -v b="$base" 'BEGIN {if (b > 0) printf "ratio current/baseline: %.2f\n", a / b}'
fi
