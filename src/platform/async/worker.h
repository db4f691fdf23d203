#pragma once
// OnWorker: a coroutine waits for a blocking function (SQLite over a
// browser's file, a large copy) that runs on a thread of its own, and gets
// its result back on the user-interface thread. The function must look at
// its stop token and return soon when asked to stop: its waiter went (the
// job was called off) or the program ends.

#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/async/pending.h"
#include "platform/async/post.h"
#include "platform/async/task.h"

namespace orvane {

namespace worker_detail {

template <typename R>
Task<R> Await(Pending<R> result) {
  if constexpr (std::is_void_v<R>) {
    co_await result;
  } else {
    R value = co_await result;
    co_return value;
  }
}

}  // namespace worker_detail

// Starts `work` now; the returned task gives its result. Not a coroutine
// itself: the work is handed to its thread before anything suspends.
template <typename F>
auto OnWorker(F work) -> Task<std::invoke_result_t<F&, std::stop_token>> {
  using R = std::invoke_result_t<F&, std::stop_token>;
  Pending<R> result;
  std::stop_source stop;
  result.OnAbandon([stop]() mutable { stop.request_stop(); });
  StartWorker(
      [result, work = std::move(work)](std::stop_token token) mutable {
        if constexpr (std::is_void_v<R>) {
          work(token);
          if (!token.stop_requested()) PostToLoop([result] { result.Resolve(); });
        } else {
          auto value = std::make_shared<R>(work(token));
          if (!token.stop_requested())
            PostToLoop([result, value] { result.Resolve(std::move(*value)); });
        }
      },
      stop);
  return worker_detail::Await<R>(std::move(result));
}

}  // namespace orvane
