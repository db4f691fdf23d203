#pragma once
// Running a Task in a test: as a job, to its end. A task that waits only on
// fakes ends at once; one that waits on a real transfer, timer or worker
// runs the event loop until it ends (tests may run the loop; the product
// never does so inside a handler).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <optional>
#include <utility>

#include "platform/async/job.h"
#include "platform/async/task.h"

namespace orvane {

namespace run_task_detail {

inline Task<void> Keep(Task<void> task, bool& ended) {
  co_await std::move(task);
  ended = true;
}

template <typename T>
Task<void> Keep(Task<T> task, std::optional<T>& value) {
  value.emplace(co_await std::move(task));
}

inline void RunLoopUntil(const std::shared_ptr<Job>& job, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (job->running() && clock.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

}  // namespace run_task_detail

// Runs `task` to its end and says whether it ended in time.
inline bool RunTask(Task<void> task, int timeoutMs = 30000) {
  bool ended = false;
  auto job = Spawn(run_task_detail::Keep(std::move(task), ended));
  run_task_detail::RunLoopUntil(job, timeoutMs);
  return ended;
}

// Its value; fails the test when it did not end in time.
template <typename T>
T RunTask(Task<T> task, int timeoutMs = 30000) {
  std::optional<T> value;
  auto job = Spawn(run_task_detail::Keep(std::move(task), value));
  run_task_detail::RunLoopUntil(job, timeoutMs);
  EXPECT_TRUE(value.has_value()) << "the task did not end within " << timeoutMs << " ms";
  return value ? std::move(*value) : T{};
}

// For handlers over fakes: the task must end without waiting on anything.
inline void RunNow(Task<void> task) {
  bool ended = false;
  auto job = Spawn(run_task_detail::Keep(std::move(task), ended));
  EXPECT_TRUE(ended) << "the handler waited on something that is no fake";
  if (!ended) job->Cancel();
}

}  // namespace orvane
