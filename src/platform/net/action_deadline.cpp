/*
 * Keeps one deadline per thread in thread-local state. ActionScope sets it on entry and restores
 * the outer one on exit, like a stack. ActionTimeLeftMs reads the milliseconds left, or returns
 * the caller's fallback when no scope is open.
 */
#include "platform/net/action_deadline.h"

#include <algorithm>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

thread_local bool t_inAction = false;
thread_local Clock::time_point t_deadline;

}  // namespace

ActionScope::ActionScope(long budgetMs) : saved_(t_deadline), hadOuter_(t_inAction) {
  const Clock::time_point own = Clock::now() + std::chrono::milliseconds(std::max(0L, budgetMs));
  // An inner scope can only shorten the deadline. For example, 5000 ms opened with 2000 ms left
  // keeps 2000. A negative budget counts as zero.
  t_deadline = hadOuter_ ? std::min(own, saved_) : own;
  t_inAction = true;
}

ActionScope::~ActionScope() {
  t_deadline = saved_;
  t_inAction = hadOuter_;
}

long ActionTimeLeftMs(long fallbackMs) {
  if (!t_inAction) return fallbackMs;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(t_deadline - Clock::now()).count();
  return static_cast<long>(std::max<long long>(0, left));
}

}  // namespace orvane
