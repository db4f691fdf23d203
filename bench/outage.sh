#!/usr/bin/env bash
# How soon the music is back after an outage, with the real program (the
# driver, its in-process station, null audio, offscreen):
#   service   the station (a program of its own) is stopped for OUTAGE seconds
#             and started again on the same port: the service was down, not
#             the network, and no network event comes
#   network   the loopback link goes down for OUTAGE seconds in a network
#             namespace of the script's own, and comes up again: the kernel
#             tells it through netlink (needs root; skipped otherwise)
# For each: back_ms = from the service answering (the fault cleared, the
# link up) to the player playing again; RUNS runs, each printed, then the
# median.
#
#   bench/outage.sh [driver]     default: build/release/tools/drive/orvane-drive
#   RUNS=5 OUTAGE=60 bench/outage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
driver=$(realpath "${1:-build/release/tools/drive/orvane-drive}")
[[ -x "$driver" ]] || { echo "outage: no driver at $driver" >&2; exit 1; }
station=$(realpath "$(dirname "$driver")/../station/orvane-station")
[[ -x "$station" ]] || { echo "outage: no station at $station" >&2; exit 1; }
runs=${RUNS:-3}
outage=${OUTAGE:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%3N; }

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print a[int((NR + 1) / 2)]}'; }

# One run: the driver reads the script from a FIFO fed here, so the outage's
# end can be timed from outside. Prints back_ms.
run_once() {
  local kind=$1 dir="$work/run$RANDOM"
  mkdir -p "$dir"
  mkfifo "$dir/in"
  local down up service=(--station)
  if [[ $kind == service ]]; then
    local port=$((20000 + RANDOM % 20000))
    start_station() {
      "$station" --port "$port" >"$dir/station.log" 2>&1 &
      station_pid=$!
      for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/?cid=1" && return; sleep 0.05; done
    }
    start_station
    service=(--service "http://127.0.0.1:$port")
    down='!kill $station_pid; wait $station_pid 2>/dev/null'; up="!start_station"
  else
    down="!ip link set lo down"; up="!ip link set lo up"
  fi
  "$driver" "${service[@]}" --timing --run-dir "$dir" <"$dir/in" >"$dir/out" 2>"$dir/err" &
  local pid=$!
  exec 9>"$dir/in"
  send() {
    if [[ $1 == !* ]]; then eval "${1#!}"; else printf '%s\n' "$1" >&9; fi
  }
  send "click 下一曲"
  send "waitstate 3 8000"
  send "wait 1500"
  sleep 4
  send "$down"
  # The driver is idle, reading: the click starts as it is sent.
  local t0; t0=$(now)
  send "click 下一曲"
  send "wait 3000"
  send "waitstate 3 $(( (outage + 30) * 1000 ))"
  sleep "$((outage - 3))"
  send "$up"
  local tup; tup=$(now)
  send "close"
  exec 9>&-
  wait "$pid" || true
  [[ $kind == service ]] && { kill "$station_pid" 2>/dev/null; wait "$station_pid" 2>/dev/null || true; }
  # The last waitstate line: reached, and its ms from the command's start.
  local line ms
  line=$(grep '"waitstate"' "$dir/out" | tail -1)
  [[ $line == *'"reached":true'* ]] || { echo "outage: $kind run never came back: $line" >&2; echo -1; return; }
  ms=$(sed -E 's/.*"ms":([0-9]+).*/\1/' <<<"$line")
  # The waitstate started when the click and the wait after it had taken
  # their time (--timing's lines, in order: the second click, the wait).
  local before
  before=$(grep -E '"command":"(click 下一曲|wait 3000)"' "$dir/out" | tail -2 |
           sed -E 's/.*"ms":([0-9]+).*/\1/' | paste -sd+ | bc)
  echo $(( t0 + before + ms - tup ))
}

for kind in service network; do
  if [[ $kind == network ]]; then
    if [[ $(id -u) -ne 0 ]] || ! unshare -n true 2>/dev/null; then
      echo "network: skipped (needs root and network namespaces)"
      continue
    fi
  fi
  results=()
  for ((i = 1; i <= runs; i++)); do
    if [[ $kind == network ]]; then
      ms=$(unshare -n bash -c "ip link set lo up; $(declare -f now run_once); driver='$driver' station='$station' outage=$outage work='$work' run_once network")
    else
      ms=$(run_once service)
    fi
    echo "$kind run $i: back_ms $ms"
    results+=("$ms")
  done
  echo "$kind: outage ${outage}s, median back_ms $(printf '%s\n' "${results[@]}" | median)"
done
