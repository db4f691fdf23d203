/*
 * Turns every Command into a handler run on the lane. Submit and FromWindow pack a Call, Enter
 * asks HeldKindOf for its holding rule and key, and hands the lane a lambda that starts Run later.
 * Run dispatches on the command to the window's own handlers, checking the radio state at run time
 * rather than when the command arrived. Timer ticks re-check the timer's period, because a timer
 * may have been stopped while its tick was held.
 */
#include "app/commands.h"

#include <string>
#include <utility>

#include "app/listener_actions.h"
#include "app/listener_window.h"
#include "app/playback_controls.h"
#include "app/window_behaviours.h"
#include "core/control_ids.h"
#include "lyrics/lyric_settings.h"
#include "lyrics/lyric_tick.h"
#include "player/playback.h"
#include "radio/song_sequencer.h"

namespace orvane {
namespace {

// Keys of the commands held one at a time.
enum HeldKey : int {
  // Zero is shared by every command that HeldKindOf gives no key; each keyed command has a value
  // of its own.
  kNoKey = 0,
  kQuitKey,
  kShowKey,
  kVolumeKey,
  kDockTickKey,
  kTipTickKey,
  kLyricTickKey,
  kLyricLineKey,
  kNetworkKey,
};

// The desktop's pause: the song that is on stops, the window shows it paused.
void PauseSong(Context& ctx) {
  // When the window still shows the playing look, the pause goes through the pause button's
  // handler so the buttons change too; when it already shows paused, only the player and the radio
  // state are paused.
  if (!ctx.state.radio.pausedLook()) {
    OnPauseClicked(ctx);  // as the user's click on 暂停按钮 does
    return;
  }
  Playback(ctx.state).Pause();
  ctx.state.radio.Pause();
}

// The desktop's continue: the paused song plays, the window shows it playing
// (also where a channel choice left the playing look over it).
void ContinueSong(Context& ctx) {
  // The mirror of PauseSong: from the paused look, continue goes through the continue button's
  // handler; otherwise only the player and the radio state resume.
  if (ctx.state.radio.pausedLook()) {
    OnContinueClicked(ctx);  // as the user's click on 继续播放 does
    return;
  }
  Playback(ctx.state).Resume();
  ctx.state.radio.Continue();
}

// Loading and Playing fall through both branches, so Play does nothing while a song is on.
Task<void> Play(Context& ctx) {
  const PlayState play = ctx.state.radio.play();
  if (play == PlayState::Paused) {
    ContinueSong(ctx);
  } else if (play == PlayState::Idle || play == PlayState::Waiting) {
    // Nothing plays: play starts the radio as 下一曲 does.
    co_await OnNextSongClicked(ctx);
  }
}

// How long a sign-in's word stays in the tip label before the volume is back.
constexpr int kSignInTipMs = 4000;

// Restarting the tip timer here means OnTipTimer, on its next tick, replaces the sign-in word
// after 4000 ms.
void Tip(Context& ctx, const std::string& text) {
  ctx.ui.SetCaption(kTip, text);
  ctx.ui.SetPeriod(kTipTimer, kSignInTipMs);
}

void StopSong(Context& ctx) {
  Playback(ctx.state).Stop();
  // A period of 0 stops the lyric timer, so lyric ticks already held find the period 0 in Run and
  // do nothing.
  ctx.ui.SetPeriod(kLyricTimer, 0);
  ctx.state.radio.Stop();
}

// No sound: the player's volume 0, the slider where it was (it has no 0),
// and the tip says so. Songs that start meanwhile start silent too.
void Mute(Context& ctx) {
  ctx.state.radio.SetMuted(true);
  Playback(ctx.state).SetVolume(0);
  ShowVolumeTip(ctx);
}

// A volume from outside the window: a step of the slider, which unmutes.
void SetVolume(Context& ctx, int value) {
  // The slider is moved first because OnSliderMoved reads the new volume from it, exactly as after
  // a user's step.
  ctx.ui.SetSliderPosition(kVolumeSlider, value);
  OnSliderMoved(ctx);
}

}  // namespace

// The key is reset first so Skip, Ordinary and the keyless Keep of SignInWithCookie always report
// 0.
HeldKind HeldKindOf(Command command, int* key) {
  *key = kNoKey;
  switch (command) {
    case Command::Next:
      return HeldKind::Skip;
    case Command::SetVolume:
      *key = kVolumeKey;
      return HeldKind::Latest;
    case Command::Quit:
      *key = kQuitKey;
      return HeldKind::Keep;
    case Command::ShowWindow:
      *key = kShowKey;
      return HeldKind::Keep;
    // Keep without a key: each pasted Cookie text is kept as its own entry.
    case Command::SignInWithCookie:
      return HeldKind::Keep;
    case Command::DockTick:
      *key = kDockTickKey;
      return HeldKind::Once;
    case Command::TipTick:
      *key = kTipTickKey;
      return HeldKind::Once;
    case Command::LyricTick:
      *key = kLyricTickKey;
      return HeldKind::Once;
    case Command::LyricLineDue:
      *key = kLyricLineKey;
      return HeldKind::Once;
    case Command::NetworkBack:
      *key = kNetworkKey;
      return HeldKind::Once;
    default:
      return HeldKind::Ordinary;
  }
}

CommandPath::CommandPath(Context& ctx, Lane& lane, std::function<void()> raise,
                         std::function<void()> quit)
    : ctx_(ctx), lane_(lane), raise_(std::move(raise)), quit_(std::move(quit)) {}

void CommandPath::Submit(Command command, int value) {
  Enter(Call{command, value, {}}, false);
}

void CommandPath::Submit(Command command, std::string text) {
  // Anything longer than 64 KiB is truncated before it is queued.
  if (text.size() > kCommandTextMaxBytes) text.resize(kCommandTextMaxBytes);
  Enter(Call{command, 0, std::move(text)}, false);
}

void CommandPath::FromWindow(Command command, int value) {
  Enter(Call{command, value, {}}, true);
}

void CommandPath::Enter(Call call, bool fromWindow) {
  int key = 0;
  const HeldKind kind = HeldKindOf(call.command, &key);
  // The Call is moved into the lambda, which owns its value and text until the lane starts Run.
  auto start = [this, call = std::move(call)]() { return Run(call); };
  // Window events go through Arrive, which may run at once; every other source goes through Post,
  // which only queues.
  if (fromWindow)
    lane_.Arrive(kind, key, std::move(start));
  else
    lane_.Post(kind, key, std::move(start));
}

void CommandPath::BindWindow() {
  Ui& ui = ctx_.ui;
  // Builds one handler per command, each forwarding that command with value 0 as a window event.
  const auto on = [this](Command command) { return [this, command] { FromWindow(command); }; };
  ui.Bind(kNextButton, UiEvent::Clicked, on(Command::Next));
  ui.Bind(kPauseButton, UiEvent::Clicked, on(Command::PauseClicked));
  ui.Bind(kContinueButton, UiEvent::Clicked, on(Command::ContinueClicked));
  // The item as the user chose it, whatever the list shows by the time it runs.
  ui.Bind(kChooser, UiEvent::ItemSelected,
          [this] { FromWindow(Command::ChannelChosen, ctx_.ui.SelectedItem(kChooser)); });
  ui.Bind(kChannelLabel, UiEvent::LeftPressed, on(Command::ChannelLabelPressed));
  ui.Bind(kTitleLabel, UiEvent::LeftPressed, on(Command::CopySongInfo));
  ui.Bind(kLyricLabel, UiEvent::LeftPressed, on(Command::TidyPressed));
  ui.Bind(kPlayerArea, UiEvent::LeftPressed, on(Command::TidyPressed));
  ui.Bind(kCover, UiEvent::LeftPressed, on(Command::CoverPressed));
  ui.Bind(kSettingsButton, UiEvent::Clicked, on(Command::SettingsClicked));
  ui.Bind(kVolumeButton, UiEvent::Clicked, on(Command::VolumeClicked));
  ui.Bind(kVolumeSlider, UiEvent::PositionChanged,
          [this] { FromWindow(Command::SetVolume, ctx_.ui.SliderPosition(kVolumeSlider)); });
  ui.Bind(kVolumeSlider, UiEvent::LeftReleased, on(Command::SliderReleased));
  ui.Bind(kLyricsButton, UiEvent::Clicked, on(Command::ToggleLyrics));
  ui.Bind(kApplyButton, UiEvent::Clicked, on(Command::ApplySettings));
  ui.Bind(kSimilarButton, UiEvent::Clicked, on(Command::Similar));
  ui.Bind(kDockTimer, UiEvent::Tick, on(Command::DockTick));
  ui.Bind(kTipTimer, UiEvent::Tick, on(Command::TipTick));
  ui.Bind(kLyricTimer, UiEvent::Tick, on(Command::LyricTick));
  // One timer drives two commands: its regular tick and a line that falls due between ticks.
  ui.Bind(kLyricTimer, UiEvent::Due, on(Command::LyricLineDue));
}

Task<void> CommandPath::Run(Call call) {
  Context& ctx = ctx_;
  RadioState& radio = ctx.state.radio;
  switch (call.command) {
    case Command::Next:
      co_await OnNextSongClicked(ctx);
      break;
    case Command::Pause:
      // Pause, Continue and Stop check the radio state first, so a request that does not fit the
      // current state is a no-op.
      if (radio.songOn()) PauseSong(ctx);
      break;
    case Command::Continue:
      if (radio.play() == PlayState::Paused) ContinueSong(ctx);
      break;
    case Command::PlayPause:
      if (radio.songOn())
        PauseSong(ctx);
      else
        co_await Play(ctx);
      break;
    case Command::Play:
      co_await Play(ctx);
      break;
    case Command::Stop:
      if (radio.play() != PlayState::Idle) StopSong(ctx);
      break;
    case Command::ToggleLyrics:
      ToggleOverlay(ctx);
      break;
    case Command::ShowLyrics:
      // ShowLyrics and HideLyrics toggle only from the opposite state, so repeating either changes
      // nothing.
      if (!radio.lyricsShown()) ToggleOverlay(ctx);
      break;
    case Command::HideLyrics:
      if (radio.lyricsShown()) ToggleOverlay(ctx);
      break;
    case Command::SetVolume:
      SetVolume(ctx, call.value);
      break;
    case Command::Mute:
      Mute(ctx);
      break;
    case Command::ShowWindow:
      // Either callback may be empty; the command then does nothing.
      if (raise_) raise_();
      break;
    case Command::Quit:
      if (quit_) quit_();
      break;
    case Command::CopySongInfo:
      OnTitlePressed(ctx);
      break;
    case Command::Heart:
      co_await ToggleHeart(ctx);
      break;
    case Command::NeverAgain:
      co_await NeverAgain(ctx);
      break;
    case Command::ShowHistory:
      if (listenerWindow_) listenerWindow_->ShowHistory();
      break;
    case Command::SignInFromFirefox:
    // Only the Firefox variant restricts the search; leaving `only` empty searches every browser
    // found.
    case Command::SignInFromBrowser: {
      std::optional<BrowserKind> only;
      if (call.command == Command::SignInFromFirefox) only = BrowserKind::kFirefox;
      const BrowserSession found = co_await SignInFromBrowser(ctx, only);
      const std::string text = BrowserSignInText(ctx.state, found);
      // Success goes to the tip label. A failure goes to the notice window when one is set, and
      // otherwise falls back to the shorter ImportMessage in the tip.
      if (found.outcome == ImportOutcome::kSignedIn)
        Tip(ctx, text);
      else if (notice_)
        notice_(text);
      else
        Tip(ctx, ImportMessage(found));
      break;
    }
    case Command::AskForCookie:
      if (listenerWindow_) listenerWindow_->AskForCookieText();
      break;
    case Command::SignInWithCookie:
      if (SignInWithCookieText(ctx, call.text))
        Tip(ctx, SignedInText(ctx.state));
      else
        Tip(ctx, "没有找到豆瓣的登录 Cookie（dbcl2）");
      break;
    case Command::SignOut:
      co_await SignOut(ctx);
      break;
    case Command::PauseClicked:
      OnPauseClicked(ctx);
      break;
    case Command::ContinueClicked:
      // While the radio waits to retry, 继续播放 is the way to try now.
      if (radio.play() == PlayState::Waiting)
        co_await RetryNow(ctx, RetryClock::now());
      else
        OnContinueClicked(ctx);
      break;
    case Command::ChannelChosen:
      // The chooser is set back to the item recorded at the click before the handler reads it.
      ctx.ui.SetSelectedItem(kChooser, call.value);
      co_await OnChannelSelected(ctx);
      break;
    case Command::ChannelLabelPressed:
      OnChannelLabelPressed(ctx);
      break;
    case Command::TidyPressed:
      OnTidyPressed(ctx);
      break;
    case Command::CoverPressed:
      OnCoverPressed(ctx);
      break;
    case Command::SettingsClicked:
      OnSettingsClicked(ctx);
      break;
    case Command::VolumeClicked:
      OnVolumeClicked(ctx);
      break;
    case Command::SliderReleased:
      OnSliderReleased(ctx);
      break;
    case Command::ApplySettings:
      co_await ApplyLyricSettings(ctx);
      break;
    case Command::Similar:
      co_await PlaySimilar(ctx);
      break;
    // A timer stopped since its tick was held does not tick.
    case Command::DockTick:
      // A timer stopped after its tick was queued has period 0, so the tick is skipped.
      if (ctx.ui.Period(kDockTimer) != 0) DockAtScreenEdge(ctx.ui, ctx.screen);
      break;
    case Command::ClosePopUps:
      // Escape reuses the background-press handler, which closes the slider, the chooser and the
      // settings panel.
      OnTidyPressed(ctx);
      break;
    case Command::NetworkBack:
      // A network change skips the remaining wait and retries at once.
      co_await RetryNow(ctx, RetryClock::now());
      break;
    case Command::TipTick:
      if (ctx.ui.Period(kTipTimer) != 0) OnTipTimer(ctx);
      break;
    case Command::LyricTick:
      if (ctx.ui.Period(kLyricTimer) != 0) co_await LyricTick(ctx, RetryClock::now());
      break;
    case Command::LyricLineDue:
      if (ctx.ui.Period(kLyricTimer) != 0) LyricLineDue(ctx);
      break;
  }
}

}  // namespace orvane
