#!/usr/bin/env bash
# From a click on 下一曲 (next) to the new song's first sound, over a network
# with a delay each way, beside a cold `mpv URL` on the same streams.
#
#   bench/click_to_sound.sh [BUILD_DIR] [DELAY_MS...]     default delays: 100 0
#   ROUNDS=5 CLICKS=4 OVERLAY=1 bench/click_to_sound.sh
#
# Needs root (network namespaces). What it sets up, all its own and all
# undone at the end:
#   - two network namespaces: the station (tools/station) runs alone in one,
#     the program and mpv in the other; bench/delay_relay.c joins them (a
#     socket on each one's loopback) and holds every byte DELAY_MS in each
#     direction, a new connection's handshake included (this kernel has no
#     netem);
#   - a sound card that listens: ALSA's default device, for processes given
#     this script's HOME, is bench/alsa_bench_card.c, a plugin that plays in
#     real time and hands each sample to a FIFO as it is written, where
#     bench/sound_sink.c stamps each sound's first non-silent sample and
#     names its tone. The program needs no hook for this: libmpv's usual
#     choice of output finds no sound server here and opens ALSA's default
#     device, as mpv does;
#   - a private Xvfb (-displayfd), a runtime directory without sound servers,
#     no session bus.
# The station's songs are told apart by their tones (tone-a 440 Hz, tone-b
# 660 Hz, tone-c 330 Hz), learnt at the start by playing each fixture into
# the sink; a click counts only when its new song's tone differs from the one
# before it (the station's round has one pair in a row with the same tone).
#
# Each round, for each delay: the program through the driver (real window
# on Xvfb, real libmpv with sound, the overlay shown unless OVERLAY=0, a
# fresh run directory), CLICKS clicks on next, one every 3.5 s: the first
# opens libmpv (cold), the others come while a song plays. Each click's time
# is taken just before the driver reads the click; after it, the driver's
# dump must show the overlay as the bench says, or the click is not counted.
# Then mpv started cold on each stream the program played, with every
# option the program gives libmpv (bench/mpv_options.py), its start taken
# just before exec. Figures: medians of each, and the program's over mpv's.
# Goal: click to first sound at 100 ms each way at most 1.1 x cold mpv.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
(($# > 0)) && shift
delays=("$@")
((${#delays[@]} > 0)) || delays=(100 0)
rounds=${ROUNDS:-5}
clicks=${CLICKS:-4}
overlay=${OVERLAY:-1}
settle_ms=3500
[[ $(id -u) -eq 0 ]] || { echo "click_to_sound: needs root (network namespaces)" >&2; exit 1; }
drive=$(realpath "$build/tools/drive/orvane-drive")
station=$(realpath "$build/tools/station/orvane-station")
relay=$(realpath "$build/bench/delay_relay")
sink=$(realpath "$build/bench/sound_sink")
card=$(realpath "$build/bench/libasound_module_pcm_bench_card.so")
for f in "$drive" "$station" "$relay" "$sink" "$card"; do
  [[ -f $f ]] || { echo "click_to_sound: no $f (build orvane-drive orvane-station delay_relay sound_sink alsa_bench_card)" >&2; exit 1; }
done
command -v mpv >/dev/null || { echo "click_to_sound: no mpv (scripts/setup)" >&2; exit 1; }

. bench/lib.sh
work=$(mktemp -d)
client_ns=orvane-click-$$-client
station_ns=orvane-click-$$-station
namespaces=()
cleanup() {
  bench_cleanup
  local ns
  for ns in "${namespaces[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ns in "$client_ns" "$station_ns"; do
  ip netns add "$ns"
  namespaces+=("$ns")
  ip -n "$ns" link set lo up
done

start_xvfb "$work"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME=$work/home
mkdir -p "$HOME"
mkfifo "$work/sound"
cat >"$HOME/.asoundrc" <<EOF
pcm_type.bench_card { lib "$card" }
pcm.!default {
  type plug
  slave { pcm "bench_card"; format FLOAT_LE; rate 48000; channels 2 }
}
pcm.bench_card {
  type bench_card
  file "$work/sound"
}
EOF
"$sink" "$work/sound" 86400 >"$work/sounds" &
owned $!

port=$((20000 + RANDOM % 20000))
ip netns exec "$station_ns" "$station" --port "$port" >/dev/null 2>&1 &
owned $!
for _ in $(seq 50); do
  ip netns exec "$station_ns" curl -s -o /dev/null "http://127.0.0.1:$port/j/v2/channel_info?id=-10" && break
  sleep 0.1
done

relay_pid=""
start_relay() {  # start_relay DELAY_MS
  [[ -n $relay_pid ]] && end_owned "$relay_pid"
  : >"$work/relay.out"
  "$relay" "/run/netns/$client_ns" "$port" "/run/netns/$station_ns" "$port" "$1" >"$work/relay.out" &
  relay_pid=$!
  owned "$relay_pid"
  for _ in $(seq 100); do grep -q ready "$work/relay.out" && return 0; sleep 0.02; done
  echo "click_to_sound: the relay did not start" >&2
  exit 1
}

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# What the sink heard in the same window, for a click that found no sound.
heard() {  # heard FROM_US
  awk -v from="$1" -v until="$(($1 + (settle_ms + 1500) * 1000))" '
    $1 == "sound" && $2 >= from && $2 <= until {printf "%s%s@+%.0fms", n++ ? "," : "", $3, ($2 - from) / 1000}' "$work/sounds"
}

# The first sound of TONE in [FROM_US, FROM_US + settle + 1.5 s], in ms from FROM_US.
first_sound() {  # first_sound FROM_US TONE
  awk -v from="$1" -v tone="$2" -v until="$(($1 + (settle_ms + 1500) * 1000))" '
    $1 == "sound" && $2 >= from && $2 <= until && $3 == tone {printf "%.0f\n", ($2 - from) / 1000; found = 1; exit}
    END {if (!found) print "-"}' "$work/sounds"
}

# Learns each song's tone: the fixture played into the sink, no network.
declare -A tone_of
for f in tools/station/fixtures/audio/*; do
  start=$(now_us)
  mpv --no-config --really-quiet --vid=no "$f" >/dev/null 2>&1 &
  pid=$!
  owned "$pid"
  sleep 1.5
  end_owned "$pid"
  tone_of[$(basename "$f")]=$(awk -v from="$start" '$1 == "sound" && $2 >= from && $3 != 0 {print $3; exit}' "$work/sounds")
  echo "song $(basename "$f"): tone ${tone_of[$(basename "$f")]:-none} Hz"
done
if [[ $(printf '%s\n' "${tone_of[@]}" | grep -c .) -ne ${#tone_of[@]} ||
      $(printf '%s\n' "${tone_of[@]}" | sort -u | wc -l) -ne ${#tone_of[@]} ]]; then
  echo "click_to_sound: the station's songs cannot be told apart by their tones" >&2
  exit 1
fi
tone_of_url() { local f=${1##*/}; [[ -n $f ]] && echo "${tone_of[$f]:-0}" || echo 0; }

mapfile -t mpv_options < <(python3 bench/mpv_options.py src/platform/media/mpv_media_control_options.cpp 2>"$work/options.err")
echo "mpv: ${#mpv_options[@]} options from the program's source, sound through ALSA's default as the program's;" \
  "left at mpv's own: $(sed -nE 's/.*(computed|condition), left to the bench: ([a-z-]+).*/\2/p' "$work/options.err" | paste -sd' ')"

# One run of the program. Sets `clicked` to lines "KIND MS URL" (MS "-" when
# not counted, with the reason after the URL).
program_run() {
  local dir to_drive pid n=0 prev url t0 ms shown line why
  dir=$(mktemp -d "$work/run.XXXX")
  mkfifo "$dir/in"
  ip netns exec "$client_ns" "$drive" --display --audio --service "http://127.0.0.1:$port" \
    --run-dir "$dir" <"$dir/in" >"$dir/out" 2>"$dir/err" &
  pid=$!
  owned "$pid"
  exec {to_drive}>"$dir/in"
  say() { printf '%s\n' "$@" >&"$to_drive"; }
  # Waits for the driver's next line of output; sets `line` to it.
  answer() {
    n=$((n + 1))
    local _
    for _ in $(seq 1200); do
      (($(wc -l <"$dir/out") >= n)) && { line=$(sed -n "${n}p" "$dir/out"); return 0; }
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    echo "click_to_sound: the driver gave no answer (see $dir/err)" >&2
    return 1
  }
  field() { python3 -c 'import json, sys; o = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2"; }
  say "wait 1500" dump
  answer
  if ((overlay)); then
    say "click desktop-lyrics" "wait 300" dump
    answer
  fi
  prev=$(field "$line" 'o["player"]["url"].replace("\\/", "/")')
  clicked=""
  for c in $(seq "$clicks"); do
    t0=$(now_us)
    say "click next" "wait $settle_ms" dump
    answer
    url=$(field "$line" 'o["player"]["url"].replace("\\/", "/")')
    shown=$(field "$line" 'int(o["overlay"]["visible"])')
    kind=playing
    ((c == 1)) && kind=first
    if [[ $shown != "$overlay" ]]; then
      clicked+="$kind - $url overlay-not-as-said"$'\n'
    elif [[ $(tone_of_url "$url") == "$(tone_of_url "$prev")" ]]; then
      clicked+="$kind - $url same-tone-as-before"$'\n'
    else
      ms=$(first_sound "$t0" "$(tone_of_url "$url")")
      why=""
      [[ $ms == - ]] && why="no-$(tone_of_url "$url")-Hz-sound;heard:$(heard "$t0")"
      clicked+="$kind $ms $url $why"$'\n'
    fi
    prev=$url
  done
  say close
  exec {to_drive}>&-
  reap "$pid"
}

# mpv started cold on URL; sets `ms`.
mpv_run() {  # mpv_run URL
  local t0file pid
  t0file=$(mktemp "$work/mpv.XXXX")
  ip netns exec "$client_ns" bash -c 'printf "%s\n" "${EPOCHREALTIME/./}" >"$1"; shift; exec "$@"' \
    _ "$t0file" mpv "${mpv_options[@]}" "$1" >/dev/null 2>&1 &
  pid=$!
  owned "$pid"
  sleep "$(awk -v s="$settle_ms" 'BEGIN {print s / 1000}')"
  end_owned "$pid"
  ms=$(first_sound "$(cat "$t0file")" "$(tone_of_url "$1")")
}

declare -A firsts playing colds
for round in $(seq "$rounds"); do
  for delay in "${delays[@]}"; do
    start_relay "$delay"
    before=$(load)
    program_run
    urls=()
    line="round $round, $delay ms each way (load $before): program first"
    while read -r kind ms url why; do
      [[ -n $kind ]] || continue
      urls+=("$url")
      if [[ $ms == - ]]; then
        line+=" -(${why:-no sound})"
        continue
      fi
      [[ $kind == first ]] && firsts[$delay]+="$ms " || playing[$delay]+="$ms "
      line+=" $ms(${url##*/})"
      [[ $kind == first ]] && line+=", while playing"
    done <<<"$clicked"
    line+=" ms; mpv cold"
    for url in "${urls[@]}"; do
      mpv_run "$url"
      line+=" $ms"
      [[ $ms == - ]] || colds[$delay]+="$ms "
    done
    echo "$line ms"
  done
done
end_owned "$relay_pid"

echo "load at the end: $(load)"
printf '%-6s %-34s %9s %9s %7s  %s\n' delay figure program "mpv cold" ratio goal
for delay in "${delays[@]}"; do
  m=$(median <<<"${colds[$delay]:-}")
  for kind in first playing; do
    if [[ $kind == first ]]; then
      p=$(median <<<"${firsts[$delay]:-}"); what="first click (opens libmpv), ms"
    else
      p=$(median <<<"${playing[$delay]:-}"); what="click while a song plays, ms"
    fi
    goal=""
    ((delay == 100)) && goal="<= 1.1 x mpv cold"
    awk -v d="$delay" -v w="$what" -v p="$p" -v m="$m" -v g="$goal" 'BEGIN {
      r = (p == "-" || m == "-" || m + 0 == 0) ? "-" : sprintf("%.2f", p / m)
      printf "%-6s %-34s %9s %9s %7s  %s\n", d, w, p, m, r, g }'
  done
done
