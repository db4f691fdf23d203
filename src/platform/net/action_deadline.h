#pragma once
// The action deadline for code that runs outside a job (tests, tools, a
// command path that has not become a job): a user action may chain several
// requests, and the ActionScope its entry point opens caps every request made
// inside it, so the whole action ends in time, however slowly the servers
// answer. Inside a job the job's own deadline does the same (job.h); a
// transfer keeps to whichever of the two ends first.

#include <chrono>

namespace orvane {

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
