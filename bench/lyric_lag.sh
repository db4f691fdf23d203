#!/usr/bin/env bash
# How late a lyric line shows, against the position the player reports.
#
#   bench/lyric_lag.sh [BUILD_DIR] [SONGS]        default build/release, 6 songs
#   BASELINE=/path/to/other/build bench/lyric_lag.sh   another build in the same rounds
#   ROUNDS=3 WHERE="x11 offscreen" bench/lyric_lag.sh
#
# Each run: the program through its driver against a station of its own
# (null audio: libmpv still plays in real time), a click on 下一曲, then SONGS
# songs played through as the radio plays them. Every 10 ms the driver's
# dump is read: the lyric label's text, the song, the player's position.
# When the label takes a new text that is a line of the song's lyric, the
# line's time is the second whose lookup gives that text (the one nearest the
# position, for a text that stands at several times), and its lag is the
# position when the label was first seen with it, minus that second: a line
# is due from the first moment the player's whole second equals its stamp's.
# The figure is an upper bound: the line showed at most one sampling step
# (the position step between two dumps, printed as "step") earlier.
#
# Prints for each run every song's lines (count, mean and worst lag, lines
# shown early, i.e. before their second), then the medians over the runs of
# the mean and the worst. Goal: every line within 0.1 s of its second.
# The station's lyrics have a line every second from 00:00 (tools/station).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
songs=${2:-6}
rounds=${ROUNDS:-3}
where=${WHERE:-x11 offscreen}
baseline=${BASELINE:-}
drive=$build/tools/drive/orvane-drive
[[ -x $drive ]] || { echo "lyric_lag: no $drive (build orvane-drive)" >&2; exit 1; }
if [[ -n $baseline && ! -x $baseline/tools/drive/orvane-drive ]]; then
  echo "lyric_lag: no $baseline/tools/drive/orvane-drive" >&2
  exit 1
fi
. bench/lib.sh
work=$(mktemp -d)
trap 'bench_cleanup; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
[[ $where == *x11* ]] && start_xvfb "$work"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The station's songs last 4 to 6 s: a dump every 10 ms for long enough.
samples=$((songs * 7000 / 12))

# One run; prints "song SID lines N mean MS worst MS early N step MS" per song.
one() {  # one DRIVE x11|offscreen
  local dir display=()
  dir=$(mktemp -d "$work/run.XXXX")
  [[ $2 == x11 ]] && display=(--display)
  {
    printf 'click next\n'
    for _ in $(seq "$samples"); do printf 'wait 10\ndump\n'; done
    printf 'close\n'
  } >"$dir/script"
  "$1" --station --run-dir "$dir" "${display[@]}" <"$dir/script" >"$dir/out" 2>/dev/null &
  owned $!
  reap $!
  python3 - "$dir/out" "$songs" <<'PY'
import json, re, statistics, sys

def find_line(response, time_text):
    # The program's lookup (lyrics/lyric_lookup.cpp), on the raw response.
    result = ""
    for piece in response.split("["):
        if time_text in piece:
            after = piece[piece.rfind(time_text) + len(time_text):]
            after = after[after.rfind("]") + 1:] if "]" in after else ""
            result = after[:after.find("\\r\\n")] if "\\r\\n" in after else ""
    return result

def shown(raw):
    try:
        return json.loads('"' + raw + '"')
    except ValueError:
        return raw

def mmss(s):
    return "%02d:%02d" % (s // 60, s % 60)

songs_wanted = int(sys.argv[2])
rows, song, last_caption, last_pos = [], None, None, None
for line in open(sys.argv[1]):
    try:
        o = json.loads(line)
    except ValueError:
        continue
    if "controls" not in o:
        continue
    cur = o["state"]["currentSong"]
    sid, response = cur.get("sid", ""), cur.get("lyricResponse", "")
    caption = o["controls"]["标签2"]["caption"]
    pos = o["player"]["position"]
    if song is None or song["sid"] != sid:
        if song is not None and song["sid"]:
            rows.append(song)
        if len(rows) >= songs_wanted:
            song = None
            break
        song = {"sid": sid, "response": None, "lags": [], "steps": [], "early": 0}
        last_caption, last_pos = caption, pos
    if song["response"] != response:
        # The song's number comes with the playlist, its lyric a moment later.
        times = {}
        if "[" in response:
            for s in range(0, 600):
                text = find_line(response, mmss(s))
                if text:
                    times.setdefault(shown(text), []).append(s)
        song["response"], song["times"] = response, times
    if caption != last_caption and caption in song["times"] and o["player"]["state"] == 3:
        due = min(song["times"][caption], key=lambda s: abs(s - pos))
        lag = pos - due
        song["lags"].append(lag)
        song["steps"].append(pos - last_pos if last_pos is not None else 0)
        if lag < 0:
            song["early"] += 1
    last_caption, last_pos = caption, pos
for song in rows:
    if not song["lags"]:
        continue
    lags = song["lags"]
    print("song %s lines %d mean %.0f worst %.0f early %d step %.0f" % (
        song["sid"], len(lags), 1000 * statistics.mean(lags), 1000 * max(lags), song["early"],
        1000 * statistics.median(song["steps"])))
PY
}

declare -A means worsts lines earlies
subjects=(program)
[[ -n $baseline ]] && subjects=(program baseline)
for round in $(seq "$rounds"); do
  for w in $where; do
    for who in "${subjects[@]}"; do
      d=$drive
      [[ $who == baseline ]] && d=$baseline/tools/drive/orvane-drive
      before=$(load)
      out=$(one "$d" "$w")
      key="$who $w"
      m=$(awk '{s += $6 * $4; n += $4} END {if (n) printf "%.0f", s / n}' <<<"$out")
      x=$(awk 'BEGIN {x = -1e9} {if ($8 > x) x = $8} END {if (NR) printf "%.0f", x}' <<<"$out")
      n=$(awk '{n += $4} END {print n + 0}' <<<"$out")
      e=$(awk '{n += $10} END {print n + 0}' <<<"$out")
      echo "round $round $key (load $before): $n lines, mean ${m:--} ms, worst ${x:--} ms, early $e"
      sed 's/^/    /' <<<"$out"
      means[$key]+="$m "; worsts[$key]+="$x "; lines[$key]+="$n "; earlies[$key]+="$e "
    done
  done
done
echo "load at the end: $(load)"
printf '%-22s %8s %10s %10s %8s  %s\n' subject lines "mean ms" "worst ms" early goal
for w in $where; do
  for who in "${subjects[@]}"; do
    key="$who $w"
    printf '%-22s %8s %10s %10s %8s  %s\n' "$key" "$(median <<<"${lines[$key]}")" \
      "$(median <<<"${means[$key]}")" "$(median <<<"${worsts[$key]}")" \
      "$(median <<<"${earlies[$key]}")" "worst <= 100 ms, none early"
  done
done
