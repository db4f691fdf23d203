#pragma once
// How a transfer waits on the user-interface thread, and how long it may.
//
// Every request is synchronous for its caller, but the window must not freeze
// meanwhile: while a transfer runs, it hands the thread to the installed
// TransferWait every few milliseconds, which lets the window repaint and hear
// a close request while it holds user input and timer ticks back until the
// request is over. Without one installed (tests, benchmarks, worker threads)
// a transfer simply blocks.
//
// The action deadline: a user action (a click, a channel choice, a timer
// tick) may chain several requests; the ActionScope that its entry point opens
// caps every request made inside it, so the whole action ends in time, however
// slowly the servers answer.

#include <chrono>

namespace orvane {

class TransferWait {
 public:
  virtual ~TransferWait() = default;
  virtual void Begin() = 0;  // a transfer starts on this thread
  virtual void Pump() = 0;   // it still runs: paint, expose, close
  virtual void End() = 0;    // it has ended
};

// Milliseconds between two Pump calls of a running transfer.
inline constexpr int kPumpSliceMs = 15;

// The process's TransferWait (null: none). It is used only on the thread that
// installed it.
void SetTransferWait(TransferWait* wait);

// Begin on construction and End on destruction, on the installing thread;
// Pump() in between. Does nothing elsewhere or without a TransferWait.
class TransferWaitScope {
 public:
  TransferWaitScope();
  ~TransferWaitScope();
  TransferWaitScope(const TransferWaitScope&) = delete;
  TransferWaitScope& operator=(const TransferWaitScope&) = delete;
  void Pump();

 private:
  TransferWait* wait_ = nullptr;
};

// Opens an action of at most `budgetMs` on this thread; a nested action never
// outlasts the one around it. Closing restores the outer one.
class ActionScope {
 public:
  explicit ActionScope(long budgetMs);
  ~ActionScope();
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  std::chrono::steady_clock::time_point saved_;
  bool hadOuter_ = false;
};

// Milliseconds left to the current action of this thread; `fallbackMs` when
// no action is open. Never negative.
long ActionTimeLeftMs(long fallbackMs);

}  // namespace orvane
