#include "app/playback_controls.h"

#include "app/listener_actions.h"

#include <optional>
#include <string>

#include "core/channels.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "platform/formats/text.h"
#include "player/playback.h"
#include "service/service_requests.h"
#include "service/site_url.h"
#include "radio/song_sequencer.h"

namespace orvane {
namespace {

void HideSlider(Ui& ui) {
  ui.SetVisible(kVolumeSlider, false);
}

void CloseChooser(Ui& ui) {
  ui.SetVisible(kChooser, false);
  ui.SetVisible(kChannelLabel, true);
}

void ClosePanelIfOpen(Ui& ui) {
  if (ui.Left(kSettingsPanel) == kPanelOpenX) ui.SetLeft(kSettingsPanel, kPanelClosedX);
}

}  // namespace

// The window's look follows the radio state (ShowPlaybackLook): these
// handlers change the state, and decide on it, never on a button's visibility.

void OnPauseClicked(Context& ctx) {
  Ui& ui = ctx.ui;
  Playback(ctx.state).Pause();
  HideSlider(ui);
  // The paused look, unless it shows already.
  if (!ctx.state.radio.pausedLook())
    ctx.state.radio.Pause();
  else
    ctx.state.radio.ShowPlayingLook();
  ClosePanelIfOpen(ui);
}

void OnContinueClicked(Context& ctx) {
  Ui& ui = ctx.ui;
  Playback(ctx.state).Resume();
  HideSlider(ui);
  if (ctx.state.radio.pausedLook())
    ctx.state.radio.Continue();
  else
    ctx.state.radio.Pause();
  ClosePanelIfOpen(ui);
}

Task<void> OnNextSongClicked(Context& ctx) {
  Ui& ui = ctx.ui;
  // The song change runs to its end first; the window tidies up afterwards.
  co_await SkipToNextSong(ctx);
  HideSlider(ui);
  ctx.state.radio.ShowPlayingLook();
  ClosePanelIfOpen(ui);
}

Task<void> OnChannelSelected(Context& ctx) {
  Ui& ui = ctx.ui;
  HideSlider(ui);
  CloseChooser(ui);
  // Every choice shows the playing look, a separator too.
  ctx.state.radio.ShowPlayingLook();

  const int index = ui.SelectedItem(kChooser);
  std::string id;
  if (const ListenerChannel* extra = ListenerChannelAt(ctx.state, index)) {
    id = extra->id;  // the signed-in listener's channels, after the list
  } else {
    if (index < 0 || index >= static_cast<int>(kChannelItems.size())) co_return;
    const ChannelItem& item = kChannelItems[static_cast<std::size_t>(index)];
    if (item.isSeparator()) co_return;
    id = std::string(item.id);
  }

  ctx.state.radio.SetChannelId(id);
  co_await FetchChannelInfo(ctx.state);
  if (index == 0) {
    ui.SetCaption(kChannelLabel, kStartChannelLabel);
  } else {
    ui.SetCaption(kChannelLabel, ShownText(ctx.state.channelName) + " MHz");
  }
  co_await PlayNextSong(ctx);
}

void ShowPlaybackLook(Context& ctx) {
  Ui& ui = ctx.ui;
  const RadioState& radio = ctx.state.radio;
  ui.SetVisible(kPauseButton, !radio.pausedLook());
  ui.SetVisible(kContinueButton, radio.pausedLook());
  ui.SetAnimationRunning(kIndicator, radio.indicatorRunning());
}

void OnChannelLabelPressed(Context& ctx) {
  Ui& ui = ctx.ui;
  if (ui.Visible(kChooser)) {
    CloseChooser(ui);
  } else {
    ui.SetVisible(kChooser, true);
    ui.SetVisible(kChannelLabel, false);
  }
}

void OnTitlePressed(Context& ctx) {
  Ui& ui = ctx.ui;
  HideSlider(ui);
  CloseChooser(ui);
  if (ui.Left(kSettingsPanel) != kPanelClosedX) {
    // The first press only closes the panel; a second one copies.
    ui.SetLeft(kSettingsPanel, kPanelClosedX);
    return;
  }
  const CurrentSong& song = ctx.state.currentSong;
  // The clipboard gets the text the user reads, not the service's escapes.
  ctx.clipboard.SetText(ShownText(song.info(6)) + " " + ShownText(song.info(4)));
  ui.SetCaption(kTip, "歌曲信息已复制");
  // Already at 1000 ms the timer keeps its deadline: a second press within
  // the second does not prolong the tip.
  ui.SetPeriod(kTipTimer, kTipMs);
}

void OnTidyPressed(Context& ctx) {
  Ui& ui = ctx.ui;
  HideSlider(ui);
  CloseChooser(ui);
  ClosePanelIfOpen(ui);
}

void OnCoverPressed(Context& ctx) {
  Ui& ui = ctx.ui;
  HideSlider(ui);
  CloseChooser(ui);
  const CurrentSong& song = ctx.state.currentSong;
  if (song.status != kNowPlaying || !ContainsText(song.album, "subject")) return;
  // The album path comes from the network: open it only while it stays on the music site.
  const std::optional<std::string> url = MusicSiteUrl(ctx.state.service.music, song.album);
  if (url) ctx.shell.OpenUrl(*url);
}


}  // namespace orvane
