#!/usr/bin/env bash
# Every bench of this folder, one after another, each with a baseline build
# of the program in its own interleaved rounds where the bench takes one:
# the record docs/performance.md keeps of a round.
#
#   bench/side_by_side.sh BUILD_DIR BASELINE_BUILD_DIR [OUT]    (root: click_to_sound)
#
# Both build directories need orvane, orvane-drive, orvane-station and the
# bench targets (docs/performance.md says which). Prints to OUT (default
# side_by_side.txt) and to the terminal. The load average stands beside
# every run in each bench's own output.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?BUILD_DIR}
base=${2:?BASELINE_BUILD_DIR}
out=${3:-side_by_side.txt}
: >"$out"
section() { printf '\n== %s (load %s)\n' "$1" "$(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out"; }

section "startup: STARTS=5 IDLE_RUNS=3 BASELINE=$base/src/orvane bench/startup.sh $build/src/orvane"
STARTS=5 IDLE_RUNS=3 BASELINE=$base/src/orvane bench/startup.sh "$build/src/orvane" "$build/bench/floor_window" 2>&1 | tee -a "$out"

section "idle wake-ups: bench/idle_wakeups.sh (program against the baseline, 5 rounds of 10 s)"
STATION=$build/tools/station/orvane-station bench/idle_wakeups.sh "$build/tools/drive/orvane-drive" \
  "$base/tools/drive/orvane-drive" 5 10 2>&1 | tee -a "$out"

section "playback: REPS=3 BASELINE=$base bench/playback.sh $build 40 5"
REPS=3 BASELINE=$base bench/playback.sh "$build" 40 5 2>&1 | tee -a "$out"

section "lyric lag: ROUNDS=3 BASELINE=$base bench/lyric_lag.sh $build 6"
ROUNDS=3 BASELINE=$base bench/lyric_lag.sh "$build" 6 2>&1 | tee -a "$out"

for who in "$build" "$base"; do
  section "click to sound: ROUNDS=3 CLICKS=4 bench/click_to_sound.sh $who 100 0"
  ROUNDS=3 CLICKS=4 bench/click_to_sound.sh "$who" 100 0 2>&1 | tee -a "$out"
done

for who in "$build" "$base"; do
  section "memory per song: tools/leak-check/rss-per-song $who 500 50"
  tools/leak-check/rss-per-song "$who" 500 50 2>&1 | tee -a "$out"
done

for who in "$build" "$base"; do
  section "overlay: $who/bench/overlay_bench"
  QT_QPA_PLATFORM=offscreen "$who/bench/overlay_bench" --benchmark_min_time=0.2 2>&1 | grep -E "^BM_|^Run on|Load Average" | tee -a "$out"
done
