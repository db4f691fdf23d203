#pragma once
// Job: one Task<void> run to its end on its own, started by an event (a
// click, a tick, a command) or by the program for itself (a keyring write).
// Jobs live on the user-interface thread only.
//
// A job carries what all its waits share: the deadline for its requests (a
// user action may chain several requests; together they end in time,
// however slowly servers answer) and whether it was called off. A called-off
// job never resumes: its frame is destroyed, and every wait it was in lets
// go (a transfer is removed, a timer stopped, a worker told to stop).
//
// Awaiters resume through ResumeIn, never by calling resume() themselves,
// so the job's deadline and its calling-off travel with it.

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

#include "platform/async/task.h"

namespace orvane {

using JobClock = std::chrono::steady_clock;

class Job;

struct JobOptions {
  // Every request of the job ends by then; none: each request's own limit.
  std::optional<JobClock::time_point> deadline;
  // Called with the job before its first step runs.
  std::function<void(const std::shared_ptr<Job>&)> onStart;
  // Called once the job has ended, whether it finished or was called off.
  std::function<void(Job*)> onEnd;
};

class Job {
 public:
  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job();

  bool cancelled() const { return cancelled_; }
  bool running() const { return frame_ != nullptr; }  // not ended yet
  bool executing() const { return executing_ > 0; }   // its code is on the stack now
  const std::optional<JobClock::time_point>& deadline() const { return deadline_; }

  // Calls the job off: it never resumes again. A suspended job's frame goes
  // at once; one whose code is on the stack goes when that code suspends.
  void Cancel();

 private:
  friend std::shared_ptr<Job> Spawn(Task<void> task, JobOptions options);
  friend void ResumeIn(const std::shared_ptr<Job>& job, std::coroutine_handle<> waiter);
  friend struct JobFrame;
  void Ended();

  std::coroutine_handle<> frame_;  // the root coroutine that awaits the task
  std::optional<JobClock::time_point> deadline_;
  std::function<void(Job*)> onEnd_;
  int executing_ = 0;
  bool cancelled_ = false;
};

// Starts `task` as a job: it runs at once until its first wait.
std::shared_ptr<Job> Spawn(Task<void> task, JobOptions options = {});

// Resumes a job's coroutine that waited: unless the job was called off, with
// the job made current while it runs.
void ResumeIn(const std::shared_ptr<Job>& job, std::coroutine_handle<> waiter);

// The job whose code is running now; null outside any job.
std::shared_ptr<Job> CurrentJob();

// Milliseconds left to the current job's deadline (never negative), or
// `fallbackMs` outside a job or for a job without one.
long JobTimeLeftMs(long fallbackMs);

// Calls off every job still running (the window has closed, the program ends).
void CancelAllJobs();
// Jobs that have not ended.
int RunningJobs();

}  // namespace orvane
