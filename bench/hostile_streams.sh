#!/usr/bin/env bash
# The program against stream URLs that answer with hostile playlists, through
# the driver and its in-process station on 127.0.0.1. Bounded: each case runs
# SECONDS of playback and then closes the program.
#   bench/hostile_streams.sh [BUILD_DIR] [SECONDS]
# For each case: CPU (% of one core over the window), peak and final RSS, and
# how many stream requests the station saw (and per second).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-20}
drive=$build/tools/drive/orvane-drive
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for fault in playlistbomb selfplaylist; do
  # A run directory for each case: nothing one leaves behind reaches the next.
  run=$(mktemp -d "$work/run.XXXXXX")
  printf 'fault audio %s\nclick 下一曲\nwait 1000\nstats\nwait %d\nstats\nrequests audio\nclose\n' \
    "$fault" "$((seconds * 1000))" |
    timeout $((seconds + 60)) "$drive" --station --run-dir "$run" 2>/dev/null |
    python3 -c '
import json, sys
stats, requests = [], None
for line in sys.stdin:
    try:
        o = json.loads(line)
    except ValueError:
        continue
    if "cpuMs" in o:
        stats.append(o)
    if o.get("requests") == "audio":
        requests = o["count"]
a, b = stats[0], stats[1]
s = float(sys.argv[2])
cpu = (b["cpuMs"] - a["cpuMs"]) / (s * 10)
print("%s: CPU %.1f %% of a core over %d s; peak RSS %.0f MB; RSS at the end %.0f MB; "
      "stream requests %s (%.1f/s)" % (sys.argv[1], cpu, s, b["peakRssKb"] / 1024,
                                       b["rssKb"] / 1024, requests, requests / (s + 1)))
' "$fault" "$seconds"
done
