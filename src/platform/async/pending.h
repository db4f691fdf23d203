#pragma once
// Pending<T>: a value that comes later (a callback, a signal, another thread
// gives it) and a coroutine awaits. Copies share one state: the side that
// will give the value keeps one, the coroutine awaits another.
//
// Resolve is called on the user-interface thread (a worker posts it there:
// PostToLoop). The awaiting coroutine resumes in its own job, from the event
// loop: never inside whatever called Resolve (a signal of an object the
// coroutine may destroy, another handler), so no handler runs on another's
// stack.
//
// When the awaiting coroutine is destroyed before the value came (its job
// was called off), the state is abandoned: OnAbandon's action runs then, so
// the giving side can stop (remove a transfer, stop a thread); a later
// Resolve does nothing.

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/async/job.h"
#include "platform/async/post.h"

namespace orvane {

template <typename T>
class Pending {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

  struct State {
    std::optional<Value> value;
    std::coroutine_handle<> waiter;
    std::shared_ptr<Job> job;
    std::function<void()> onAbandon;
    bool abandoned = false;
  };

 public:
  Pending() : s_(std::make_shared<State>()) {}

  template <typename... V>
  void Resolve(V&&... value) const {
    State& s = *s_;
    if (s.value || s.abandoned) return;
    if constexpr (std::is_void_v<T>)
      s.value.emplace(true);
    else
      s.value.emplace(std::forward<V>(value)...);
    s.onAbandon = nullptr;
    const std::coroutine_handle<> waiter = std::exchange(s.waiter, {});
    if (!waiter) return;
    PostToLoop([job = std::move(s.job), waiter] { ResumeIn(job, waiter); });
  }

  bool resolved() const { return s_->value.has_value(); }
  bool abandoned() const { return s_->abandoned; }
  // What to do when the waiter goes without the value (stop the work).
  void OnAbandon(std::function<void()> action) const { s_->onAbandon = std::move(action); }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Awaiter(Awaiter&& other) noexcept
        : s_(std::move(other.s_)), suspended_(std::exchange(other.suspended_, false)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter() {
      // Destroyed while it waited: its frame is going without the value.
      if (!suspended_ || !s_ || s_->value) return;
      s_->waiter = {};
      s_->job.reset();
      s_->abandoned = true;
      if (std::function<void()> action = std::move(s_->onAbandon)) action();
    }
    bool await_ready() const noexcept { return s_->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) {
      s_->waiter = waiter;
      s_->job = CurrentJob();
      suspended_ = true;
    }
    T await_resume() {
      suspended_ = false;
      if constexpr (!std::is_void_v<T>) return std::move(*s_->value);
    }

   private:
    std::shared_ptr<State> s_;
    bool suspended_ = false;
  };

  Awaiter operator co_await() const { return Awaiter(s_); }

 private:
  std::shared_ptr<State> s_;
};

}  // namespace orvane
