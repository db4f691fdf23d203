#include "app/commands.h"

#include <QObject>
#include <QTimer>
#include <string>
#include <utility>

#include "app/listener_actions.h"
#include "app/listener_window.h"
#include "app/playback_controls.h"
#include "app/window_behaviours.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "lyrics/lyric_settings.h"
#include "platform/net/transfer_wait.h"
#include "player/media_player.h"

namespace orvane {
namespace {

// Nothing plays and nothing is paused: play means the radio starts.
bool Silent(PlayState play) {
  return play == PlayState::Idle || play == PlayState::Waiting;
}

bool SongOn(PlayState play) {
  return play == PlayState::Loading || play == PlayState::Playing;
}

// The buttons' handlers, only while the user could click the button.
void PauseThroughButton(Context& ctx) {
  if (ctx.ui.Visible(kPauseButton) && !ctx.ui.Visible(kContinueButton)) OnPauseClicked(ctx);
}

void ContinueThroughButton(Context& ctx) {
  if (ctx.ui.Visible(kContinueButton) && !ctx.ui.Visible(kPauseButton)) OnContinueClicked(ctx);
}

void PlayThroughButtons(Context& ctx) {
  const PlayState play = ctx.state.radio.play();
  if (Silent(play))
    OnNextSongClicked(ctx);
  else if (play == PlayState::Paused)
    ContinueThroughButton(ctx);
}

}  // namespace

CommandPath::CommandPath(Context& ctx, std::function<void()> raise, std::function<void()> quit)
    : ctx_(ctx),
      raise_(std::move(raise)),
      quit_(std::move(quit)),
      anchor_(std::make_unique<QObject>()) {}

CommandPath::~CommandPath() = default;

void CommandPath::Submit(Command command, int value) {
  Hold(Call{command, value, {}});
}

void CommandPath::Submit(Command command, std::string text) {
  if (text.size() > kCommandTextMaxBytes) text.resize(kCommandTextMaxBytes);
  Hold(Call{command, 0, std::move(text)});
}

void CommandPath::Hold(Call call) {
  if (closed_) return;
  if (call.command == Command::SetVolume) {
    for (Call& waiting : held_)
      if (waiting.command == Command::SetVolume) {
        waiting.value = call.value;  // the latest volume is the one asked for
        return;
      }
  }
  if (held_.size() >= kMaxHeldCommands) return;
  held_.push_back(std::move(call));
  if (!busy() && held_.size() == 1) RunNextHeld();
}

void CommandPath::Close() {
  closed_ = true;
  held_.clear();
}

void CommandPath::BeginTurn() {
  ++turns_;
}

void CommandPath::EndTurn() {
  if (turns_ > 0 && --turns_ == 0 && !held_.empty()) PostRunNext();
}

void CommandPath::PostRunNext() {
  if (runPosted_) return;
  runPosted_ = true;
  // From the event loop, so what the window held meanwhile (clicks, paints)
  // gets its pass between two commands.
  QTimer::singleShot(0, anchor_.get(), [this] {
    runPosted_ = false;
    RunNextHeld();
  });
}

void CommandPath::RunNextHeld() {
  // A handler took the thread since the run was posted: its end posts again.
  if (busy() || held_.empty()) return;
  const Call call = std::move(held_.front());
  held_.pop_front();
  {
    Turn turn(*this);
    ActionScope action(kActionBudgetMs);  // one user action, as a click is
    Run(call);
  }
}

void CommandPath::Run(const Call& call) {
  Context& ctx = ctx_;
  const PlayState play = ctx.state.radio.play();
  switch (call.command) {
    case Command::Next:
      OnNextSongClicked(ctx);
      break;
    case Command::Pause:
      if (SongOn(play)) PauseThroughButton(ctx);
      break;
    case Command::Continue:
      if (play == PlayState::Paused) ContinueThroughButton(ctx);
      break;
    case Command::PlayPause:
      if (SongOn(play))
        PauseThroughButton(ctx);
      else
        PlayThroughButtons(ctx);
      break;
    case Command::Play:
      PlayThroughButtons(ctx);
      break;
    case Command::ToggleLyrics:
      ToggleOverlay(ctx);
      break;
    case Command::ShowLyrics:
      if (!ctx.state.radio.lyricsShown()) ToggleOverlay(ctx);
      break;
    case Command::HideLyrics:
      if (ctx.state.radio.lyricsShown()) ToggleOverlay(ctx);
      break;
    case Command::SetVolume:
      if (ctx.state.radio.muted()) {
        if (ctx.state.player) ctx.state.player->ToggleMute();
        ctx.state.radio.SetMuted(false);
      }
      ctx.ui.SetSliderPosition(kVolumeSlider, call.value);
      OnSliderMoved(ctx);
      break;
    case Command::Mute:
      if (!ctx.state.radio.muted()) {
        if (ctx.state.player) ctx.state.player->ToggleMute();
        ctx.state.radio.SetMuted(true);
        ctx.ui.SetCaption(kTip, "音量：静音");
      }
      break;
    case Command::Stop:
      if (play != PlayState::Idle) {
        // The lyric tick would take a stopped player for a song at its end.
        ctx.ui.SetPeriod(kLyricTimer, 0);
        ctx.state.retry.waiting = false;
        if (ctx.state.player) ctx.state.player->Stop();
        ctx.ui.SetAnimationRunning(kIndicator, false);
        ctx.state.radio.SetPlay(PlayState::Idle);
      }
      break;
    case Command::ShowWindow:
      if (raise_) raise_();
      break;
    case Command::Quit:
      if (quit_) quit_();
      break;
    case Command::CopySongInfo:
      OnTitlePressed(ctx);
      break;
    case Command::Heart:
      ToggleHeart(ctx);
      break;
    case Command::NeverAgain:
      NeverAgain(ctx);
      break;
    case Command::ShowHistory:
      if (listenerWindow_) listenerWindow_->ShowHistory();
      break;
    case Command::SignInFromFirefox:
      SignInFromFirefox(ctx);
      break;
    case Command::AskForCookie:
      if (listenerWindow_) listenerWindow_->AskForCookieText();
      break;
    case Command::SignInWithCookie:
      SignInWithCookieText(ctx, call.text);
      break;
    case Command::SignOut:
      SignOut(ctx);
      break;
  }
}

}  // namespace orvane
