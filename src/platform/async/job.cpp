#include "platform/async/job.h"

#include <algorithm>
#include <vector>

namespace orvane {
namespace {

// The jobs that have not ended, and the one whose code runs now. One thread.
std::vector<std::shared_ptr<Job>>& Live() {
  static std::vector<std::shared_ptr<Job>> jobs;
  return jobs;
}

std::shared_ptr<Job>& Current() {
  static std::shared_ptr<Job> current;
  return current;
}

}  // namespace

// The root coroutine of a job: it awaits the task and, when its frame goes
// (at the end, or destroyed when the job is called off), tells the job.
struct JobFrame {
  struct promise_type {
    Job* job = nullptr;
    JobFrame get_return_object() noexcept {
      return JobFrame{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    // The frame destroys itself at the end.
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { std::terminate(); }
    ~promise_type() {
      if (job) job->Ended();
    }
  };
  std::coroutine_handle<promise_type> handle;
};

namespace {

JobFrame RunTask(Task<void> task) {
  co_await std::move(task);
}

}  // namespace

Job::~Job() = default;

void Job::Ended() {
  frame_ = nullptr;
  auto& live = Live();
  // Kept alive until the end of this call by whoever resumed the job.
  const auto it = std::find_if(live.begin(), live.end(),
                               [this](const std::shared_ptr<Job>& j) { return j.get() == this; });
  std::shared_ptr<Job> self;
  if (it != live.end()) {
    self = *it;
    live.erase(it);
  }
  if (std::function<void(Job*)> onEnd = std::move(onEnd_)) onEnd(this);
}

void Job::Cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (frame_ && executing_ == 0) frame_.destroy();  // Ended() runs from the frame's promise
}

std::shared_ptr<Job> Spawn(Task<void> task, JobOptions options) {
  auto job = std::make_shared<Job>();
  job->deadline_ = options.deadline;
  job->onEnd_ = std::move(options.onEnd);
  JobFrame frame = RunTask(std::move(task));
  frame.handle.promise().job = job.get();
  job->frame_ = frame.handle;
  Live().push_back(job);
  if (options.onStart) options.onStart(job);
  ResumeIn(job, frame.handle);
  return job;
}

void ResumeIn(const std::shared_ptr<Job>& job, std::coroutine_handle<> waiter) {
  if (!job || job->cancelled_ || !job->frame_ || !waiter) return;
  const std::shared_ptr<Job> keep = job;  // the frame may end inside
  std::shared_ptr<Job> outer = std::exchange(Current(), keep);
  ++keep->executing_;
  waiter.resume();
  --keep->executing_;
  Current() = std::move(outer);
  // Called off while its code ran: it goes now that it has suspended.
  if (keep->cancelled_ && keep->frame_ && keep->executing_ == 0) keep->frame_.destroy();
}

std::shared_ptr<Job> CurrentJob() {
  return Current();
}

long JobTimeLeftMs(long fallbackMs) {
  const std::shared_ptr<Job>& job = Current();
  if (!job || !job->deadline()) return fallbackMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*job->deadline() -
                                                                          JobClock::now());
  return std::max<long>(0, static_cast<long>(left.count()));
}

void CancelAllJobs() {
  // A copy: cancelling ends jobs, which takes them off the list.
  const std::vector<std::shared_ptr<Job>> jobs = Live();
  for (const std::shared_ptr<Job>& job : jobs) job->Cancel();
}

int RunningJobs() {
  return static_cast<int>(Live().size());
}

}  // namespace orvane
