#include "app/main_window.h"

#include "app/main_window_layout.h"
#include "app/remembered_state.h"
#include "app/window_behaviours.h"
#include "core/channels.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "lyrics/lyric_settings.h"
#include "overlay/lyrics_window.h"
#include "service/service_requests.h"

namespace orvane {
namespace {

void CreateOverlay(LyricsWindow* overlay) {
  if (!overlay) return;
  overlay->Create();
  overlay->SetDragMove(true);
  overlay->SetNoClose(true);
  overlay->Hide();
  overlay->SetText(kWelcomeLine);
}

}  // namespace

Task<void> OnMainWindowCreated(Context& ctx) {
  ctx.ui.SetHeight(Ui::kWindow, kWindowOuterHeight);
  ctx.state.radio.SetLyricsShown(false);
  ctx.state.radio.SetChannelId(std::string(kStartChannelId));
  ShowVolumeTip(ctx);
  CreateOverlay(ctx.state.lyricsWindow.get());
  LoadLyricSettings(ctx);  // does nothing without a settings file
  // The last run's volume, desktop lyrics and channel; the radio stays idle.
  const std::optional<std::string> channel =
      RestoreRemembered(ctx, ReadRememberedState(LyricSettingsPath(ctx)));
  ShowOverlayState(ctx);
  // Lets pending events (a first docking tick among them) run before the
  // request below, which holds every other handler back until it ends.
  co_await ctx.ui.WaitDispatching(kSettleWaitMs);
  co_await FetchChannelInfo(ctx.state);
  if (channel) {
    ShowRestoredChannel(ctx, *channel);
  } else {
    // Whatever name the service gave: the start channel always reads like this.
    ctx.ui.SetCaption(kChannelLabel, kStartChannelLabel);
  }
}

void OnMainWindowClosing(Context& ctx) {
  SaveLyricSettings(ctx);
  SaveRememberedState(ctx);
}

}  // namespace orvane
