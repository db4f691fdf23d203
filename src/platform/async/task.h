#pragma once
// Task<T>: a coroutine of the program. A handler that has to wait (for a
// request, a cover, the keyring, a browser's cookie file) is a Task: at each
// co_await it gives the thread back to the one event loop, and it resumes on
// the same thread when what it waited for has come. It has no thread and no
// event loop of its own.
//
// A Task starts when it is awaited (co_await task) or when a Job runs it
// (job.h). It owns its frame: destroying a Task that has not finished
// destroys the frame and, with it, whatever the frame was waiting on, which
// lets go of its wait. A default Task<void> is one that has already finished.
// Nothing here throws; an exception that escapes a Task ends the program.

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvane {

template <typename T = void>
class Task;

namespace task_detail {

// At its end a Task hands the thread straight to whoever awaited it.
struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) const noexcept {
    if (std::coroutine_handle<> next = done.promise().continuation) return next;
    return std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() const noexcept { std::terminate(); }
};

template <typename T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
};

}  // namespace task_detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = task_detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  // Finished, or never had anything to do.
  bool done() const { return !handle_ || handle_.done(); }

  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    handle_.promise().continuation = caller;
    return handle_;
  }
  T await_resume() {
    if constexpr (!std::is_void_v<T>) return std::move(*handle_.promise().value);
  }

  // For Job: the frame, which the job starts and, when called off, destroys.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

namespace task_detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace task_detail

}  // namespace orvane
