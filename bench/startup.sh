#!/usr/bin/env bash
# Start-up cost of the real program under Xvfb, over several fresh starts,
# beside three floors built with the same flags (bench/floor_window.cpp):
#   (a) floor_a  the bare window
#   (b) floor_b  the bare window doing every 100 ms what a docking tick must:
#                the screens read once, the window's place and the pointer
#                asked in one round trip on an X connection of its own
#   (c) floor_c  the bare window with one CJK label in the player's font and
#                one HTTPS GET through libcurl at start (to a local
#                `openssl s_server` on 127.0.0.1: there is no internet here)
# All are measured in the same run, interleaved (the order turns from one
# start to the next), and each figure is printed as a ratio to the floor
# that does the same work:
#   map_ms   process start (just before exec) to the window first mapped   (c)
#   rss_mb   resident memory 10 s after start                              (c)
#   idle_ms  CPU time (user + system, every thread) in the 30 idle s after  (b)
# Goals: map and rss at most 1.3 x floor (c), idle at most 1.0 x floor (b).
#
#   bench/startup.sh [program [floor]]  default: build/release/src/orvane,
#                                       build/release/bench/floor_window
#   STARTS=7 IDLE_RUNS=3 bench/startup.sh
#   BASELINE=/path/to/older/orvane bench/startup.sh   another build of the
#                                       program (e.g. main's) run in the same
#                                       rounds, interleaved with the others
#
# STARTS fresh starts of each measure the map time (each ended once mapped);
# IDLE_RUNS of them run the full 40 s for memory and idle CPU, all four side
# by side. Each run gets a run directory of its own, so a settings file left
# by one run never reaches the next; no run shows the desktop lyrics (a fresh
# start keeps them hidden), and each idle run checks on the display that the
# overlay's window is not shown. No window manager runs: the window maps
# as soon as Qt shows it. CPU time is the process's CPU clock (every thread,
# ended ones too: bench/cpu_clock.c) for the program and the floors alike;
# neither has a session bus. Xvfb picks its own display; only processes this
# script started are ended. The load average is printed beside every run:
# these machines are shared.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/release/src/orvane}")
floor=$(realpath "${2:-build/release/bench/floor_window}")
cpu_clock=$(realpath "$(dirname "$floor")/cpu_clock")
baseline=${BASELINE:+$(realpath "$BASELINE")}
starts=${STARTS:-7}
idle_runs=${IDLE_RUNS:-3}
[[ -x "$program" ]] || { echo "startup: no program at $program (build the orvane target)" >&2; exit 1; }
[[ -x "$floor" ]] || { echo "startup: no floor at $floor (build the floor_window target)" >&2; exit 1; }
[[ -x "$cpu_clock" ]] || { echo "startup: no $cpu_clock (build the cpu_clock target)" >&2; exit 1; }

. bench/lib.sh
work=$(mktemp -d)
trap 'bench_cleanup; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
unset DBUS_SESSION_BUS_ADDRESS
# A runtime directory of our own: the program lets one copy run per user, and
# a copy started elsewhere on this machine must not answer our starts.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The baseline build is another copy of the program: a runtime directory of
# its own, or it would answer as the running copy.
mkdir -m 700 "$work/runtime-baseline"

# A watcher that starts the program and reports the moment its window maps.
# The window's title is read when it maps, so hidden helper windows (the
# lyrics overlay is created hidden) do not count.
cat >"$work/watch.c" <<'EOF'
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int titled(Display* d, Window w, const char* title) {
  XTextProperty p;
  if (!XGetWMName(d, w, &p) || !p.value) return 0;
  int ok = strstr((const char*)p.value, title) != NULL;
  XFree(p.value);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  printf("pid %d\n", pid);
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && titled(d, e.xmap.window, argv[1])) {
      printf("mapped %.1f\n", now_ms() - start);
      fflush(stdout);
      break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
EOF
cc -O2 -o "$work/watch" "$work/watch.c" -lX11

start_xvfb "$work"

# The local TLS server floor (c) asks once at start.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
tls_port=$((40000 + RANDOM % 20000))
openssl s_server -quiet -www -accept "127.0.0.1:$tls_port" -cert "$work/cert.pem" \
  -key "$work/key.pem" </dev/null >/dev/null 2>&1 &
owned $!
for _ in $(seq 50); do curl -s --cacert "$work/cert.pem" -o /dev/null "https://127.0.0.1:$tls_port/" && break; sleep 0.1; done
unset QT_QPA_PLATFORM

# CPU time from the scheduler's own accounting (nanoseconds, every thread,
# ended ones too), not the sampled tick counts of /proc/PID/stat, which cannot
# see a wake-up of a tenth of a millisecond.
cpu_ms() { "$cpu_clock" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b}'; }

# Starts one subject under the watcher; sets started_pid and started_map.
start() {  # start TITLE RUNDIR EXE [ARGS...]
  local title=$1 dir=$2 out
  shift 2
  out="$dir/watch.out"
  : >"$out"
  "$work/watch" "$title" "$@" >"$out" 2>/dev/null &
  local watcher=$!
  owned "$watcher"
  reap "$watcher"
  started_pid=$(awk '/^pid/ {print $2}' "$out" 2>/dev/null || true)
  started_map=$(awk '/^mapped/ {print $2}' "$out" 2>/dev/null || true)
  # The watcher has ended; the subject it started is this script's to end.
  [[ -n "$started_pid" ]] && owned "$started_pid"
  if [[ -z "$started_pid" || -z "$started_map" || ! -d /proc/$started_pid ]]; then
    echo "  $title: the window did not map (watcher: $(tr '\n' ' ' <"$out"))"
    [[ -n "$started_pid" ]] && end_owned "$started_pid"
    started_map=""
  fi
}

rss_mb() { awk '/^VmRSS/ {printf "%.1f\n", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }

subjects=(program floor_a floor_b floor_c)
[[ -n "$baseline" ]] && subjects=(program baseline floor_a floor_b floor_c)
declare -A maps rss idle
overlay_shown=0
for run in $(seq "$starts"); do
  dir="$work/run$run"
  mkdir -p "$dir/program" "$dir/baseline" "$dir/floor"
  # The program keeps its settings beside itself: give each run a copy.
  cp "$program" "$dir/program/"
  exe="$dir/program/$(basename "$program")"
  [[ -n "$baseline" ]] && cp "$baseline" "$dir/baseline/"
  # The order turns by one each run, so no subject always starts first.
  k=$(( (run - 1) % ${#subjects[@]} ))
  order=("${subjects[@]:k}" "${subjects[@]:0:k}")
  declare -A pid=()
  line="run $run (load $(load)):"
  for who in "${order[@]}"; do
    case $who in
      program) start OrvaneV1.3 "$dir/program" "$exe" ;;
      baseline) XDG_RUNTIME_DIR="$work/runtime-baseline" \
                  start OrvaneV1.3 "$dir/baseline" "$dir/baseline/$(basename "$baseline")" ;;
      floor_a) start OrvaneFloorA "$dir/floor" "$floor" OrvaneFloorA ;;
      floor_b) start OrvaneFloorB "$dir/floor" "$floor" --pointer OrvaneFloorB ;;
      floor_c) start OrvaneFloorC "$dir/floor" "$floor" --label \
                 --https "https://127.0.0.1:$tls_port/" "$work/cert.pem" OrvaneFloorC ;;
    esac
    [[ -n "$started_map" ]] || continue
    pid[$who]=$started_pid
    maps[$who]+="$started_map "
    # Only one start at a time; the others wait until it has mapped. In idle
    # runs the earlier ones keep running beside it.
    if (( run > idle_runs )); then
      end_owned "$started_pid"
    fi
  done
  if (( run <= idle_runs )); then
    sleep 10
    declare -A c0=()
    for who in "${!pid[@]}"; do
      rss[$who]+="$(rss_mb "${pid[$who]}") "
      c0[$who]=$(cpu_ms "${pid[$who]}")
    done
    sleep 30
    for who in "${!pid[@]}"; do
      c1=$(cpu_ms "${pid[$who]}")
      idle[$who]+="$(awk -v a="${c0[$who]}" -v b="$c1" 'BEGIN {printf "%.1f", b - a}') "
    done
    # What was measured is the program without the desktop lyrics.
    if xdotool search --onlyvisible --name "桌面歌词" >/dev/null 2>&1; then
      line+=" [the lyrics overlay was shown: not what this bench measures]"
      overlay_shown=1
    fi
  fi
  for who in "${subjects[@]}"; do
    [[ -n "${pid[$who]:-}" ]] || continue
    set -- ${maps[$who]}; line+=" $who map ${!#} ms"
    if (( run <= idle_runs )); then
      set -- ${rss[$who]}; line+=", rss ${!#} MB"
      set -- ${idle[$who]}; line+=", idle ${!#} ms;"
    else
      line+=";"
    fi
  done
  # Gone before the next run: a program still ending would answer the next
  # start as the running copy, and that start would show no window.
  for p in "${pid[@]}"; do end_owned "$p"; done
  echo "$line"
  unset pid
done

med() { if [[ -z "${1// /}" ]]; then echo -; else printf "%s\n" $1 | median; fi; }
echo "load at the end: $(load)"
row() {  # row FIGURE ARRAY FLOOR GOAL [SUBJECT]
  local -n values=$2
  local p a b c
  p=$(med "${values[${5:-program}]:-}"); a=$(med "${values[floor_a]:-}")
  b=$(med "${values[floor_b]:-}"); c=$(med "${values[floor_c]:-}")
  local against=$c; [[ $3 == b ]] && against=$b
  printf '%-8s %9s %9s %9s %9s %8s  %s\n' "$1" "$p" "$a" "$b" "$c" "$(ratio "$p" "$against")" "$4"
}
printf '%-8s %9s %9s %9s %9s %8s  %s\n' figure program floor_a floor_b floor_c ratio goal
row map_ms maps c "ratio to floor (c) <= 1.3"
row rss_mb rss c "ratio to floor (c) <= 1.3"
row idle_ms idle b "ratio to floor (b) <= 1.0"
if [[ -n "$baseline" ]]; then
  echo "the baseline build ($baseline), same runs:"
  printf '%-8s %9s %9s %9s %9s %8s  %s\n' figure baseline floor_a floor_b floor_c ratio goal
  row map_ms maps c "ratio to floor (c) <= 1.3" baseline
  row rss_mb rss c "ratio to floor (c) <= 1.3" baseline
  row idle_ms idle b "ratio to floor (b) <= 1.0" baseline
fi
if ((overlay_shown)); then
  echo "the lyrics overlay was shown in an idle run: the program's figures are not those of a start without it"
fi
