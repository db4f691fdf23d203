#!/usr/bin/env bash
# Measures the real program through the driver against the local station:
#   - the time from a next-song click to the player's "playing" state (median of N songs)
#   - CPU use over 60 s of playback with the overlay shown and lyrics changing
#   - peak resident memory over that minute
# on a real X display (a private Xvfb, no window manager), where every frame
# of the window goes through the X server, and offscreen beside it, where
# none does; and beside the floor, measured in the same run and interleaved
# with both: Debian's mpv playing the station's songs in a loop with the
# options the program gives libmpv (read from
# src/platform/media/mpv_media_control_options.cpp), null audio.
# Goals (X11): program CPU at most 1.5 x mpv's, peak RSS at most mpv's + 25 MB.
#   bench/playback.sh [BUILD_DIR] [SECONDS] [SONGS]
#   REPS=5 bench/playback.sh          (REPS runs of each subject, default 3)
# CPU is user + system time of every thread (the scheduler's accounting, not
# wall time); the load average is printed beside every run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-60}
songs=${3:-15}
reps=${REPS:-3}
drive=$build/tools/drive/orvane-drive
run=$(mktemp -d)
# The station runs in a process of its own, so only the program is measured.
port=$((20000 + RANDOM % 20000))
"$build/tools/station/orvane-station" --port "$port" >/dev/null 2>&1 &
station=$!
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1366x768x24 -nolisten tcp 2>/dev/null)
read -r number <&3
xvfb=$(pgrep -n -x Xvfb)
export DISPLAY=:$number
unset QT_QPA_PLATFORM
trap 'kill $station $xvfb 2>/dev/null; rm -rf "$run"' EXIT
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/j/v2/channel_info?id=-10" && break; sleep 0.1; done
service=http://127.0.0.1:$port

# 1. Click to playing, one song after another.
script=""
for _ in $(seq "$songs"); do script+=$'click next\nwaitstate 3 5000\n'; done
script+=$'close\n'
printf '%s' "$script" | "$drive" --display --service "$service" --run-dir "$run" 2>/dev/null |
  python3 -c '
import json, sys, statistics
ms = []
for line in sys.stdin:
    o = json.loads(line)
    if "waitstate" in o and o["reached"]:
        ms.append(o["ms"])
print(f"click to playing: median {statistics.median(ms):.0f} ms over {len(ms)} songs (min {min(ms)}, max {max(ms)})")
'

# 2. A minute of playback with the overlay shown, REPS times, and as often the
# floor: bare mpv with the program's own options, the same songs in a loop.
load() { cut -d' ' -f1-3 /proc/loadavg; }
mapfile -t mpv_options < <(grep -o 'SetOption(core, "[a-z-]*", "[^"]*")' src/platform/media/mpv_media_control_options.cpp |
  sed -E 's/SetOption\(core, "([^"]+)", "([^"]*)"\)/--\1=\2/')
songs_urls=()
for f in tools/station/fixtures/audio/*; do songs_urls+=("$service/audio/$(basename "$f")"); done

program_run() {  # program_run x11|offscreen
  local where=()
  [[ $1 == x11 ]] && where=(--display)
  printf 'click next\nclick desktop-lyrics\nwait 2000\nstats\nwait %d\nstats\nclose\n' "$((seconds * 1000))" |
    "$drive" "${where[@]}" --service "$service" --run-dir "$run" 2>/dev/null |
    python3 -c '
import json, sys
stats = [json.loads(l) for l in sys.stdin if l.startswith("{\"cpuMs\"")]
a, b = stats[0], stats[1]
print((b["cpuMs"] - a["cpuMs"]) / ('"$seconds"' * 1000) * 100, b["peakRssKb"] / 1024, b["rssKb"] / 1024)
'
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
floor_run() {
  mpv "${mpv_options[@]}" --ao=null --loop-playlist=inf "${songs_urls[@]}" >/dev/null 2>&1 &
  local pid=$! hz
  hz=$(getconf CLK_TCK)
  sleep 2
  local t0 t1 hwm rss
  t0=$(ticks "$pid")
  sleep "$seconds"
  t1=$(ticks "$pid")
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" -v h="$hwm" -v r="$rss" \
    'BEGIN {print (b - a) / hz / s * 100, h / 1024, r / 1024}'
}

declare -A cpus peaks
subjects=(x11 offscreen mpv)
for rep in $(seq "$reps"); do
  k=$(( (rep - 1) % 3 ))
  order=("${subjects[@]:k}" "${subjects[@]:0:k}")
  for who in "${order[@]}"; do
    before=$(load)
    if [[ $who == mpv ]]; then
      read -r cpu peak now < <(floor_run)
    else
      read -r cpu peak now < <(program_run "$who")
    fi
    cpus[$who]+="$cpu "; peaks[$who]+="$peak "
    printf 'run %d %-9s CPU %5.2f %% of one core over %d s; peak RSS %6.1f MB; RSS now %6.1f MB (load %s)\n' \
      "$rep" "$who" "$cpu" "$seconds" "$peak" "$now" "$before"
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
echo "load at the end: $(load)"
fc=$(median <<<"${cpus[mpv]}"); fp=$(median <<<"${peaks[mpv]}")
printf '%-22s %9s %9s %9s  %s\n' figure program mpv ratio goal
for where in x11 offscreen; do
  pc=$(median <<<"${cpus[$where]}"); pp=$(median <<<"${peaks[$where]}")
  awk -v w="$where" -v pc="$pc" -v fc="$fc" -v pp="$pp" -v fp="$fp" 'BEGIN {
    printf "%-22s %9.2f %9.2f %9.2f  %s\n", "cpu_percent " w, pc, fc, (fc > 0 ? pc / fc : 0), (w == "x11" ? "ratio <= 1.5" : "")
    printf "%-22s %9.1f %9.1f %+9.1f  %s\n", "peak_rss_mb " w, pp, fp, pp - fp, (w == "x11" ? "difference <= +25 MB" : "")
  }'
done
