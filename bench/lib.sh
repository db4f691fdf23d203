# Shared by the bench scripts (sourced, bash): the processes a script started
# and only those, a private Xvfb, the load average, medians.
#
#   owned PID        a process this script started (PID=$!, or one a helper
#                    of the script started and named)
#   end_owned PID    ends it (TERM) if it is still that process, and waits for it
#   reap PID         waits for a child of this shell to end by itself
#   start_xvfb DIR   starts Xvfb on a display it picks (-displayfd), exports DISPLAY
#   load             the load average (1, 5, 15 minutes)
#   median           the median of numbers on standard input, one a line or
#                    several separated by spaces; "-" for none
#
# The EXIT trap (bench_cleanup) ends every owned process still running, and
# nothing else. A process is known by its number and its start time, taken
# when it was named: a number the kernel has given to another process since
# is never touched.

declare -A bench_started=()

bench_start_time() {  # the start time of PID (clock ticks since boot), or nothing
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }  # the name may hold spaces and parentheses: after the last ')'
  set -- $stat
  echo "${20:-}"
}

bench_same() {  # whether PID is still the process that was named
  [[ -n ${bench_started[$1]:-} && $(bench_start_time "$1") == "${bench_started[$1]}" ]]
}

owned() {
  local t
  t=$(bench_start_time "$1")
  [[ -n $t ]] && bench_started[$1]=$t
  return 0
}

reap() {
  wait "$1" 2>/dev/null || true
  unset "bench_started[$1]"
}

end_owned() {
  local _
  if bench_same "$1"; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    # Not a child of this shell (a helper started it): wait for it to go.
    for _ in $(seq 100); do bench_same "$1" || break; sleep 0.05; done
  fi
  unset "bench_started[$1]"
}

bench_cleanup() {
  local p
  for p in "${!bench_started[@]}"; do end_owned "$p"; done
}

start_xvfb() {  # start_xvfb DIR
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  owned $!
  local _
  for _ in $(seq 200); do grep -q . "$1/display" 2>/dev/null && break; sleep 0.05; done
  grep -q . "$1/display" || { echo "bench: Xvfb named no display" >&2; return 1; }
  export DISPLAY=:$(head -1 "$1/display")
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

median() {
  tr ' ' '\n' | grep . | sort -g |
    awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
