#!/usr/bin/env bash
# Measures the real program through the driver against the local station:
#   - the time from a next-song click to the player's "playing" state (median of N songs)
#   - CPU use over SECONDS of playback with the overlay shown and lyrics changing
#   - peak resident memory, and resident memory at the end ("settled")
# on a real X display (a private Xvfb, no window manager), where every frame
# of the window goes through the X server, and offscreen beside it, where
# none does; and beside the floors, measured in the same run and interleaved
# with both:
#   mpv      Debian's mpv playing the station's songs in the station's order,
#            in a loop, with every option the program gives libmpv (read from
#            src/platform/media/mpv_media_control_options.cpp by
#            bench/mpv_options.py, pieces split over lines included), null audio
#   mpv + d  the same mpv and, beside it, floor (d) (bench/floor_indicator.c):
#            a bare X client animating a 20 x 20 picture from server-side
#            pixmaps at the indicator's frame times. Both run in the same turn;
#            "mpv" is mpv's own figure, "mpv+d" the two added up
# Goals (X11): program CPU at most 1.2 x (mpv + d) and at most 1.5 x mpv;
# settled RSS at most mpv's + 20 MB, peak RSS at most mpv's + 25 MB.
#
#   bench/playback.sh [BUILD_DIR] [SECONDS] [SONGS]
#   REPS=5 bench/playback.sh          (REPS turns of each subject, default 3)
#
# CPU is user + system time of every thread, ended ones included, to the
# nanosecond: the driver's `stats` (getrusage) for the program, the process
# CPU clock (bench/cpu_clock.c) for the floors; never wall time. The load
# average is printed beside every run. Every run of the program gets a run
# directory of its own (the lyrics switch is remembered there, and a second
# click on it in the same directory would hide the overlay), and its dump
# must show the overlay visible before and after the measured minute, or
# the run is refused. Only processes this script started are ended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-60}
songs=${3:-15}
reps=${REPS:-3}
drive=$build/tools/drive/orvane-drive
for f in "$drive" "$build/tools/station/orvane-station" "$build/bench/floor_indicator" \
  "$build/bench/cpu_clock"; do
  [[ -x $f ]] || { echo "playback: no $f (build the targets orvane-drive orvane-station floor_indicator cpu_clock)" >&2; exit 1; }
done
cpu_clock=$build/bench/cpu_clock
. bench/lib.sh
work=$(mktemp -d)
trap 'bench_cleanup; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

start_xvfb "$work"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
# A runtime directory of our own: no sound server or other copy answers.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The station runs in a process of its own, so only the program is measured.
port=$((20000 + RANDOM % 20000))
"$build/tools/station/orvane-station" --port "$port" >/dev/null 2>&1 &
owned $!
service=http://127.0.0.1:$port
for _ in $(seq 50); do curl -s -o /dev/null "$service/j/v2/channel_info?id=-10" && break; sleep 0.1; done

# Runs a driver script in a fresh run directory; sets `out` to its output.
drive_script() {  # drive_script SCRIPT [DRIVER OPTIONS...]
  local dir
  dir=$(mktemp -d "$work/run.XXXX")
  printf '%s' "$1" >"$dir/script"
  shift
  "$drive" "$@" --service "$service" --run-dir "$dir" <"$dir/script" >"$dir/out" 2>/dev/null &
  owned $!
  reap $!
  out=$dir/out
}

# 1. Click to playing, one song after another.
script=""
for _ in $(seq "$songs"); do script+=$'click next\nwaitstate 3 5000\n'; done
script+=$'close\n'
drive_script "$script" --display
python3 - "$out" <<'PY'
import json, sys, statistics
ms = []
for line in open(sys.argv[1]):
    o = json.loads(line)
    if "waitstate" in o and o["reached"]:
        ms.append(o["ms"])
if ms:
    print(f"click to playing: median {statistics.median(ms):.0f} ms over {len(ms)} songs (min {min(ms)}, max {max(ms)})")
else:
    print("click to playing: no song reached playing")
PY

# 2. SECONDS of playback with the overlay shown, REPS times, and as often the
# floors. mpv plays the station's songs in the order the station gives them
# (one round of its round robin), as the program hears them.
mapfile -t mpv_options < <(python3 bench/mpv_options.py src/platform/media/mpv_media_control_options.cpp 2>"$work/options.err")
echo "mpv floor: ${#mpv_options[@]} options from the program's source, and --ao=null as the driver's null audio;" \
  "left at mpv's own: $(sed -nE 's/.*(computed|condition), left to the bench: ([a-z-]+).*/\2/p' "$work/options.err" | paste -sd' ')"
mapfile -t songs_urls < <(python3 - "$service" <<'PY'
import json, sys, urllib.request
seen, urls = set(), []
for _ in range(100):
    with urllib.request.urlopen(sys.argv[1] + "/j/v2/playlist?channel=-10&type=n&sid=&pt=0.0&from=mainsite&r=1") as r:
        song = json.load(r)["song"][0]
    if song["sid"] in seen:
        break
    seen.add(song["sid"])
    urls.append(song["url"])
print("\n".join(urls))
PY
)
echo "songs: ${#songs_urls[@]} in the station's round"

# Sets `result` to "CPU% peakMB settledMB", or to why the run is refused.
program_run() {  # program_run x11|offscreen
  local where=()
  [[ $1 == x11 ]] && where=(--display)
  drive_script "$(printf 'click next\nclick desktop-lyrics\nwait 2000\ndump\nstats\nwait %d\nstats\ndump\nclose\n' "$((seconds * 1000))")" \
    "${where[@]}"
  result=$(python3 - "$out" "$seconds" <<'PY'
import json, sys
lines = []
for l in open(sys.argv[1]):
    try:
        lines.append(json.loads(l))
    except ValueError:
        pass
stats = [o for o in lines if "cpuMs" in o]
shown = [o["overlay"].get("visible") for o in lines if isinstance(o.get("overlay"), dict)]
if len(stats) < 2:
    print("refused: the run did not finish")
elif shown != [True, True]:
    print(f"refused: the overlay was not shown (visible before and after: {shown})")
else:
    a, b = stats
    print((b["cpuMs"] - a["cpuMs"]) / (float(sys.argv[2]) * 1000) * 100,
          b["peakRssKb"] / 1024, b["rssKb"] / 1024)
PY
)
}

kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
# Sets `result` to mpv's "CPU% peakMB settledMB" and floor (d)'s CPU%.
floor_run() {
  mpv "${mpv_options[@]}" --ao=null --loop-playlist=inf "${songs_urls[@]}" >/dev/null 2>&1 &
  local mpv_pid=$!
  owned "$mpv_pid"
  "$build/bench/floor_indicator" >/dev/null 2>&1 &
  local d_pid=$!
  owned "$d_pid"
  sleep 2
  local m0 d0 m1 d1 hwm rss
  read -r m0 d0 <<<"$("$cpu_clock" "$mpv_pid" "$d_pid" | paste -sd' ')"
  sleep "$seconds"
  read -r m1 d1 <<<"$("$cpu_clock" "$mpv_pid" "$d_pid" | paste -sd' ')"
  hwm=$(kb "$mpv_pid" VmHWM)
  rss=$(kb "$mpv_pid" VmRSS)
  end_owned "$mpv_pid"
  end_owned "$d_pid"
  result=$(awk -v a="$m0" -v b="$m1" -v c="$d0" -v d="$d1" -v s="$seconds" -v h="$hwm" -v r="$rss" \
    'BEGIN {print (b - a) / s / 10, h / 1024, r / 1024, (d - c) / s / 10}')
}

declare -A cpus peaks settled
subjects=(x11 offscreen floors)
for rep in $(seq "$reps"); do
  k=$(( (rep - 1) % ${#subjects[@]} ))
  order=("${subjects[@]:k}" "${subjects[@]:0:k}")
  for who in "${order[@]}"; do
    before=$(load)
    if [[ $who == floors ]]; then
      floor_run
      read -r cpu peak now dcpu <<<"$result"
      cpus[mpv]+="$cpu "; peaks[mpv]+="$peak "; settled[mpv]+="$now "
      cpus[mpvd]+="$(awk -v a="$cpu" -v b="$dcpu" 'BEGIN {print a + b}') "
      printf 'run %d %-9s CPU %5.2f %% of one core over %d s; peak RSS %6.1f MB; RSS now %6.1f MB; floor (d) beside it CPU %5.2f %% (load %s)\n' \
        "$rep" mpv "$cpu" "$seconds" "$peak" "$now" "$dcpu" "$before"
      continue
    fi
    program_run "$who"
    if [[ $result == refused* ]]; then
      echo "run $rep $who: $result; not counted (load $before)"
      continue
    fi
    read -r cpu peak now <<<"$result"
    cpus[$who]+="$cpu "; peaks[$who]+="$peak "; settled[$who]+="$now "
    printf 'run %d %-9s CPU %5.2f %% of one core over %d s; peak RSS %6.1f MB; RSS now %6.1f MB (load %s)\n' \
      "$rep" "$who" "$cpu" "$seconds" "$peak" "$now" "$before"
  done
done

echo "load at the end: $(load)"
fc=$(median <<<"${cpus[mpv]:-}"); fd=$(median <<<"${cpus[mpvd]:-}")
fp=$(median <<<"${peaks[mpv]:-}"); fs=$(median <<<"${settled[mpv]:-}")
printf '%-24s %9s %9s %9s  %-20s %s\n' figure program mpv mpv+d "ratio/difference" goal
for where in x11 offscreen; do
  pc=$(median <<<"${cpus[$where]:-}"); pp=$(median <<<"${peaks[$where]:-}"); ps=$(median <<<"${settled[$where]:-}")
  awk -v w="$where" -v pc="$pc" -v fc="$fc" -v fd="$fd" -v pp="$pp" -v fp="$fp" -v ps="$ps" -v fs="$fs" '
    function f(a, digits) { return a == "-" ? "-" : sprintf("%." digits "f", a) }
    function ratio(a, b) { return (a == "-" || b == "-" || b + 0 == 0) ? "-" : sprintf("%.2f", a / b) }
    function diff(a, b) { return (a == "-" || b == "-") ? "-" : sprintf("%+.1f MB", a - b) }
    BEGIN {
      goal = (w == "x11")
      printf "%-24s %9s %9s %9s  %-20s %s\n", "cpu_percent " w, f(pc, 2), f(fc, 2), "", ratio(pc, fc) " x mpv", goal ? "<= 1.5 x mpv" : ""
      printf "%-24s %9s %9s %9s  %-20s %s\n", "cpu_percent " w, f(pc, 2), "", f(fd, 2), ratio(pc, fd) " x (mpv + d)", goal ? "<= 1.2 x (mpv + d)" : ""
      printf "%-24s %9s %9s %9s  %-20s %s\n", "peak_rss_mb " w, f(pp, 1), f(fp, 1), "", diff(pp, fp), goal ? "<= +25 MB" : ""
      printf "%-24s %9s %9s %9s  %-20s %s\n", "settled_rss_mb " w, f(ps, 1), f(fs, 1), "", diff(ps, fs), goal ? "<= +20 MB" : ""
    }'
done
