#pragma once
// Lane: the user-interface thread's one road for handlers. One handler has
// the lane at a time, from its start to its end, also while it waits for a
// request (the window keeps painting meanwhile, from the one event loop);
// whatever arrives then (clicks, keys, menu items, timer ticks, D-Bus
// methods, socket lines) is held, by HeldQueue's rules, and runs after it,
// in order of arrival, one per pass of the event loop.
//
// Only a wait that lets others run (Wait: the 60 and 100 ms waits) gives the
// lane up while it lasts; what was held runs meanwhile, each as a handler of
// its own, and the waiting handler comes back before anything else held
// once its time is up and the lane is free.
//
// Every handler runs as a Job with a deadline (the budget) for its requests.
// Close calls off the lane's handlers and drops what is held.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "platform/async/held_queue.h"
#include "platform/async/job.h"
#include "platform/async/task.h"

class QObject;

namespace orvane {

class Lane {
 public:
  using Start = std::function<Task<void>()>;

  explicit Lane(long budgetMs);
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // The window's own events: run at once when the lane is free and nothing
  // is held, else held. Called from the event loop, not from a handler.
  void Arrive(HeldKind kind, int key, Start start);
  // The doors (menus, keys, D-Bus, the socket): always held, and run from
  // the event loop, never on the caller's stack.
  void Post(HeldKind kind, int key, Start start);

  class WaitAwaiter;
  // A wait of `ms` that lets other handlers run meanwhile.
  WaitAwaiter Wait(int ms);

  bool busy() const { return holder_ != nullptr; }
  // Nothing has the lane, nothing is held or waits to come back.
  bool quiet() const;
  std::size_t held() const { return held_.size(); }
  // Called when the lane has become quiet (the driver waits for it).
  void SetOnQuiet(std::function<void()> onQuiet) { onQuiet_ = std::move(onQuiet); }

  // Nothing more runs: what is held is dropped, the lane's handlers called off.
  void Close();
  bool closed() const { return closed_; }

 private:
  struct Item {
    Start start;
    std::shared_ptr<Job> job;  // a comeback: the job that waited
    std::coroutine_handle<> waiter;
    std::uint64_t waitId = 0;
  };
  friend class WaitAwaiter;

  void Hold(HeldKind kind, int key, Item item);
  void PostFlush();
  void Flush();
  void Run(Item item);
  void StartJob(Start start);
  void JobEnded(Job* job);
  void CameBack(std::uint64_t waitId, std::shared_ptr<Job> job, std::coroutine_handle<> waiter);
  void CheckQuiet();

  long budgetMs_;
  HeldQueue<Item> held_;
  std::shared_ptr<Job> holder_;
  std::set<Job*> jobs_;
  int waiting_ = 0;
  std::uint64_t lastWaitId_ = 0;
  bool flushPosted_ = false;
  bool closed_ = false;
  std::function<void()> onQuiet_;
  std::unique_ptr<QObject> anchor_;  // posted flushes and wait timers go with the lane
};

class Lane::WaitAwaiter {
 public:
  WaitAwaiter(Lane& lane, int ms) : lane_(&lane), ms_(ms) {}
  WaitAwaiter(WaitAwaiter&& other) noexcept;
  WaitAwaiter(const WaitAwaiter&) = delete;
  WaitAwaiter& operator=(const WaitAwaiter&) = delete;
  WaitAwaiter& operator=(WaitAwaiter&&) = delete;
  ~WaitAwaiter();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  void await_resume() noexcept { pending_ = false; }

 private:
  Lane* lane_;
  int ms_;
  std::uint64_t id_ = 0;
  bool pending_ = false;
  bool gaveUp_ = false;  // the job had the lane and gave it up for the wait
};

// A plain wait of `ms` on the event loop; the lane stays as it is.
Task<void> Sleep(int ms);

}  // namespace orvane
