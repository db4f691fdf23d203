// The CPU time of running processes, to the nanosecond: every thread's,
// those already ended included (the process's CPU clock, which the kernel
// keeps from the scheduler's own accounting). /proc/PID/stat counts in
// 10 ms ticks, and /proc/PID/task/*/schedstat forgets ended threads (libmpv
// ends a few with every song).
//
//   cpu_clock PID...      prints each process's CPU time in ms, or "-"
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    clockid_t clock;
    struct timespec t;
    if (clock_getcpuclockid((pid_t)atoi(argv[i]), &clock) != 0 || clock_gettime(clock, &t) != 0)
      printf("-\n");
    else
      printf("%.3f\n", t.tv_sec * 1e3 + t.tv_nsec / 1e6);
  }
  return 0;
}
