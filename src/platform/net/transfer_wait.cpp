/*
 * Keeps the one installed TransferWait together with the thread that installed it. Also keeps a
 * per-thread action deadline that a nested ActionScope can only shorten, never extend.
 */
#include "platform/net/transfer_wait.h"

#include <algorithm>
#include <thread>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

TransferWait* g_wait = nullptr;
std::thread::id g_waitThread;

thread_local bool t_inAction = false;
thread_local Clock::time_point t_deadline;

}  // namespace

void SetTransferWait(TransferWait* wait) {
  g_wait = wait;
  g_waitThread = std::this_thread::get_id();
}

TransferWaitScope::TransferWaitScope() {
  // On any other thread, or with no wait installed, wait_ stays null and the scope does nothing.
  if (g_wait != nullptr && std::this_thread::get_id() == g_waitThread) {
    wait_ = g_wait;
    wait_->Begin();
  }
}

TransferWaitScope::~TransferWaitScope() {
  if (wait_) wait_->End();
}

void TransferWaitScope::Pump() {
  if (wait_) wait_->Pump();
}

ActionScope::ActionScope(long budgetMs) : saved_(t_deadline), hadOuter_(t_inAction) {
  const Clock::time_point own = Clock::now() + std::chrono::milliseconds(std::max(0L, budgetMs));
  // Example: an outer 5000 ms action with 4000 ms left and an inner 8000 ms one give the inner
  // scope the outer deadline, 4000 ms away. A negative budget counts as 0.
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
