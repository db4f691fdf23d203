# Shared by the bench scripts (sourced, bash): the processes a script started
# and only those, a private Xvfb, the load average, medians.
#
#   owned PID        after starting a process in the background (PID=$!)
#   end_owned PID    ends it (TERM) if it is still this script's child, and reaps it
#   reap PID         waits for it to end by itself
#   start_xvfb DIR   starts Xvfb on a display it picks (-displayfd), exports DISPLAY
#   load             the load average (1, 5, 15 minutes)
#   median           the median of numbers on standard input, one a line or
#                    several separated by spaces; "-" for none
#
# The EXIT trap ends every owned process that is still running, and nothing
# else: a process is ended only while its parent is this shell, so a number
# the kernel gave to another process since is never touched.

bench_pids=()

owned() { bench_pids+=("$1"); }

# Whether PID is a child of this shell (a process it started and has not reaped).
bench_child() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }  # the name may hold spaces and parentheses: after the last ')'
  set -- $stat
  [[ ${2:-} == "$$" ]]
}

bench_forget() {
  local keep=() p
  for p in "${bench_pids[@]}"; do [[ $p == "$1" ]] || keep+=("$p"); done
  bench_pids=("${keep[@]}")
}

reap() {
  wait "$1" 2>/dev/null || true
  bench_forget "$1"
}

end_owned() {
  if bench_child "$1"; then kill "$1" 2>/dev/null || true; fi
  reap "$1"
}

bench_cleanup() {
  local p
  for p in "${bench_pids[@]}"; do
    if bench_child "$p"; then kill "$p" 2>/dev/null || true; fi
  done
  for p in "${bench_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  bench_pids=()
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
    awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
