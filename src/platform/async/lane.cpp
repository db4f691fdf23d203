#include "platform/async/lane.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <vector>

#include "platform/async/pending.h"
#include "platform/async/post.h"

namespace orvane {
namespace {

// The waits under way, by id: who waits, and whether it gave the lane up.
struct ActiveWait {
  std::shared_ptr<Job> job;
  std::coroutine_handle<> waiter;
  bool gaveUp = false;
};

std::map<std::uint64_t, ActiveWait>& Waits() {
  static std::map<std::uint64_t, ActiveWait> waits;
  return waits;
}

}  // namespace

Lane::Lane(long budgetMs) : budgetMs_(budgetMs), anchor_(std::make_unique<QObject>()) {}

Lane::~Lane() {
  Close();
}

void Lane::Arrive(HeldKind kind, int key, Start start) {
  if (closed_) return;
  if (!holder_ && held_.empty() && !CurrentJob()) {
    StartJob(std::move(start));
    return;
  }
  Hold(kind, key, Item{std::move(start), nullptr, {}, 0});
}

void Lane::Post(HeldKind kind, int key, Start start) {
  if (closed_) return;
  Hold(kind, key, Item{std::move(start), nullptr, {}, 0});
}

void Lane::Hold(HeldKind kind, int key, Item item) {
  held_.Push(kind, key, std::move(item));
  PostFlush();
}

void Lane::PostFlush() {
  if (flushPosted_ || closed_) return;
  flushPosted_ = true;
  QTimer::singleShot(0, anchor_.get(), [this] { Flush(); });
}

void Lane::Flush() {
  flushPosted_ = false;
  if (closed_) return;
  // One thing a pass: the window paints and hears its input in between.
  if (!holder_ && !held_.empty()) Run(held_.Pop().item);
  if (!holder_ && !held_.empty()) PostFlush();
  CheckQuiet();
}

void Lane::Run(Item item) {
  if (!item.job) {
    StartJob(std::move(item.start));
    return;
  }
  auto& waits = Waits();
  const auto it = waits.find(item.waitId);
  if (it == waits.end()) return;  // its handler went meanwhile
  waits.erase(it);
  --waiting_;
  holder_ = item.job;
  ResumeIn(item.job, item.waiter);
}

void Lane::StartJob(Start start) {
  Task<void> task = start();
  if (task.done()) return;  // a handler with nothing to wait for has already run
  JobOptions options;
  options.deadline = JobClock::now() + std::chrono::milliseconds(budgetMs_);
  options.onStart = [this](const std::shared_ptr<Job>& job) {
    holder_ = job;
    jobs_.insert(job.get());
  };
  options.onEnd = [this](Job* job) { JobEnded(job); };
  Spawn(std::move(task), std::move(options));
}

void Lane::JobEnded(Job* job) {
  jobs_.erase(job);
  if (holder_.get() == job) holder_.reset();
  // From the event loop: the job's frame is going right now. What is held
  // runs from the next pass; with nothing held there is nothing to run (ten
  // docking ticks a second end here), unless someone waits to hear of quiet.
  if (!closed_ && (!held_.empty() || onQuiet_)) PostFlush();
}

void Lane::CameBack(std::uint64_t waitId, std::shared_ptr<Job> job,
                    std::coroutine_handle<> waiter) {
  auto& waits = Waits();
  const auto it = waits.find(waitId);
  if (it == waits.end() || closed_) return;
  if (it->second.gaveUp && (holder_ || !held_.empty())) {
    // Someone has the lane: the wait's end comes first once it is free.
    held_.Push(HeldKind::Resume, 0, Item{nullptr, std::move(job), waiter, waitId});
    PostFlush();
    return;
  }
  const bool takes = it->second.gaveUp;
  waits.erase(it);
  --waiting_;
  if (takes) holder_ = job;
  ResumeIn(job, waiter);
  CheckQuiet();
}

bool Lane::quiet() const {
  return !holder_ && held_.empty() && waiting_ == 0 && !flushPosted_;
}

void Lane::CheckQuiet() {
  if (onQuiet_ && quiet()) onQuiet_();
}

void Lane::Close() {
  if (closed_) return;
  closed_ = true;
  held_.Clear();
  const std::vector<Job*> jobs(jobs_.begin(), jobs_.end());
  for (Job* job : jobs)
    if (jobs_.count(job)) job->Cancel();
}

Lane::WaitAwaiter Lane::Wait(int ms) {
  return WaitAwaiter(*this, ms);
}

Lane::WaitAwaiter::WaitAwaiter(WaitAwaiter&& other) noexcept
    : lane_(other.lane_),
      ms_(other.ms_),
      id_(other.id_),
      pending_(std::exchange(other.pending_, false)),
      gaveUp_(other.gaveUp_) {}

void Lane::WaitAwaiter::await_suspend(std::coroutine_handle<> waiter) {
  Lane& lane = *lane_;
  std::shared_ptr<Job> job = CurrentJob();
  id_ = ++lane.lastWaitId_;
  gaveUp_ = job && lane.holder_ == job;
  if (gaveUp_) lane.holder_.reset();
  Waits()[id_] = ActiveWait{job, waiter, gaveUp_};
  ++lane.waiting_;
  pending_ = true;
  // "More than ms have passed": the first moment after them.
  QTimer::singleShot(std::max(ms_, 0) + 1, Qt::PreciseTimer, lane.anchor_.get(),
                     [lanePtr = lane_, id = id_, job, waiter] { lanePtr->CameBack(id, job, waiter); });
  // What was held may run now.
  if (!lane.held_.empty()) lane.PostFlush();
}

Lane::WaitAwaiter::~WaitAwaiter() {
  if (!pending_) return;
  // Its handler went while it waited.
  auto& waits = Waits();
  if (waits.erase(id_) == 0) return;
  --lane_->waiting_;
  const std::uint64_t id = id_;
  lane_->held_.RemoveIf([id](const HeldQueue<Item>::Held& h) { return h.item.waitId == id; });
}

Task<void> Sleep(int ms) {
  Pending<void> done;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [done] { done.Resolve(); });
  timer.start(std::max(ms, 0));
  co_await done;
}

}  // namespace orvane
