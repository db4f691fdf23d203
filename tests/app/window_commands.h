#pragma once
// The window's events as the application binds them: every control's event
// is its command on the lane (app/commands.h), and the pause and continue
// buttons and the indicator follow the radio state. For handler tests over
// FakeUi: a fired event runs its handler at once when nothing waits.

#include "app/commands.h"
#include "app/playback_controls.h"
#include "core/context.h"
#include "core/window_metrics.h"
#include "platform/async/lane.h"

namespace orvane {

struct WindowCommands {
  Context& ctx;
  Lane lane{kActionBudgetMs};
  CommandPath commands{ctx, lane, nullptr, nullptr};
  int follower = 0;

  explicit WindowCommands(Context& c) : ctx(c) {
    commands.BindWindow();
    follower = ctx.state.radio.Follow([this](unsigned changes) {
      if (changes & kPlayChanged) ShowPlaybackLook(ctx);
    });
  }
  ~WindowCommands() { ctx.state.radio.Unfollow(follower); }
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;
};

}  // namespace orvane
