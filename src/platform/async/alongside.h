#pragma once
// Alongside<T>: a task started now that runs beside the coroutine that
// started it, awaited later (a cover fetched while the lyric is asked for).
// It runs in a job of its own that keeps the starter's deadline; destroying
// the Alongside before the task has ended (its starter was called off)
// calls that job off too.

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/async/job.h"
#include "platform/async/pending.h"
#include "platform/async/task.h"

namespace orvane {

template <typename T>
class [[nodiscard]] Alongside {
 public:
  explicit Alongside(Task<T> task) {
    JobOptions options;
    if (const std::shared_ptr<Job> starter = CurrentJob()) options.deadline = starter->deadline();
    job_ = Spawn(Run(std::move(task), result_), std::move(options));
  }
  Alongside(Alongside&&) noexcept = default;
  Alongside& operator=(Alongside&&) = delete;
  Alongside(const Alongside&) = delete;
  Alongside& operator=(const Alongside&) = delete;
  ~Alongside() {
    if (job_ && job_->running()) job_->Cancel();
  }

  auto operator co_await() const { return result_.operator co_await(); }

 private:
  static Task<void> Run(Task<T> task, Pending<T> result) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      result.Resolve();
    } else {
      result.Resolve(co_await std::move(task));
    }
  }

  Pending<T> result_;
  std::shared_ptr<Job> job_;
};

}  // namespace orvane
