#include "app/desktop_session.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/control_labels.h"
#include "app/keyboard.h"
#include "app/playback_controls.h"
#include "app/window_behaviours.h"
#include "core/control_ids.h"
#include "core/window_metrics.h"
#include "lyrics/lyric_settings.h"
#include "platform/formats/text.h"
#include "platform/net/transfer_wait.h"
#include "platform/session/mpris_service.h"
#include "platform/session/tray_icon.h"
#include "platform/toolkit/qt_key_filter.h"
#include "platform/toolkit/qt_ui.h"
#include "player/media_player.h"

// The desktop entry's name without ".desktop", given by packaging/CMakeLists.txt.
#ifndef ORVANE_DESKTOP_ENTRY
#error "ORVANE_DESKTOP_ENTRY names the desktop entry (packaging/CMakeLists.txt)"
#endif

namespace orvane {
namespace {

// Often enough that a panel follows a click at once to the eye; the snapshot
// is a handful of short strings.
constexpr int kRefreshMs = 250;
constexpr int kSliderMin = 1;
constexpr int kSliderMax = 100;

bool SongLoaded(const Context& ctx) {
  return !ctx.state.currentSong.status.empty();
}

}  // namespace

MediaSnapshot TakeMediaSnapshot(const Context& ctx) {
  MediaSnapshot s;
  const CurrentSong& song = ctx.state.currentSong;
  s.volume = ctx.ui.SliderPosition(kVolumeSlider) / 100.0;
  if (!SongLoaded(ctx)) return s;

  s.status = ctx.ui.Visible(kContinueButton) ? PlaybackStatus::Paused : PlaybackStatus::Playing;
  s.canPlay = true;
  s.canPause = true;
  // The service's song id; a song without one still is a track.
  s.trackId = song.sid.empty() ? std::string("song") : song.sid;
  s.title = ShownText(song.info(6));
  s.artist = ShownText(song.info(4));
  s.album = ShownText(song.info(2));
  s.artUrl = UndoJsonSlashes(song.info(1));
  if (ctx.state.player) {
    const double seconds = ctx.state.player->GetDuration();
    if (std::isfinite(seconds) && seconds > 0)
      s.lengthUs = static_cast<std::int64_t>(std::llround(seconds * 1e6));
  }
  return s;
}

int SliderPositionForVolume(double volume) {
  if (!std::isfinite(volume)) return kSliderMax;
  const double clamped = std::clamp(volume, 0.0, 1.0);
  return std::clamp(static_cast<int>(std::lround(clamped * 100)), kSliderMin, kSliderMax);
}

// --- PlayerRequests ---

void PlayerRequests::Done() {
  if (afterEach) afterEach();
}

void PlayerRequests::Next() {
  ActionScope action(kActionBudgetMs);
  OnNextSongClicked(ctx_);
  Done();
}

void PlayerRequests::Play() {
  ActionScope action(kActionBudgetMs);
  ContinueIfPaused(ctx_);
  Done();
}

void PlayerRequests::Pause() {
  ActionScope action(kActionBudgetMs);
  PauseIfPlaying(ctx_);
  Done();
}

void PlayerRequests::PlayPause() {
  ActionScope action(kActionBudgetMs);
  PauseOrContinue(ctx_);
  Done();
}

void PlayerRequests::SetVolume(double volume) {
  ctx_.ui.SetSliderPosition(kVolumeSlider, SliderPositionForVolume(volume));
  OnSliderMoved(ctx_);
  Done();
}

std::int64_t PlayerRequests::PositionUs() {
  if (!SongLoaded(ctx_) || !ctx_.state.player) return 0;
  const double seconds = ctx_.state.player->GetPosition();
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

void PlayerRequests::Raise() {
  if (raise_) raise_();
}

void PlayerRequests::Quit() {
  if (quit_) quit_();
}

// --- DesktopSession ---

DesktopSession::DesktopSession(Context& ctx, QtUi& ui, std::function<void()> raise,
                               std::function<void()> quit)
    : ctx_(ctx), ui_(ui), requests_(ctx, raise, quit), raise_(raise), quit_(quit) {
  requests_.afterEach = [this] { Refresh(); };
}

DesktopSession::~DesktopSession() {
  if (refresh_) refresh_->stop();
}

void DesktopSession::Start(const DesktopSessionOptions& options) {
  ApplyControlLabels(ui_);
  // The window itself holds the focus at first, so Space pauses rather than
  // pressing whichever control comes first in the tab order.
  ui_.window()->setFocus(Qt::OtherFocusReason);
  keys_ = std::make_unique<QtKeyFilter>(ui_.window());
  BindKeys(ctx_, *keys_);

  if (options.mpris) {
    mpris_ = std::make_unique<MprisService>(
        requests_, MprisIdentity{"orvane", "Orvane", ORVANE_DESKTOP_ENTRY});
    if (!mpris_->Start(TakeMediaSnapshot(ctx_), options.busAddress)) mpris_.reset();
  }
  if (options.tray == TrayMode::Always ||
      (options.tray == TrayMode::WhereAvailable && TrayIcon::Available()))
    StartTray();
  if (!mpris_ && !tray_) return;

  refresh_ = std::make_unique<QTimer>();
  QObject::connect(refresh_.get(), &QTimer::timeout, [this] { Refresh(); });
  refresh_->start(kRefreshMs);
}

void DesktopSession::StartTray() {
  tray_ = std::make_unique<TrayIcon>(ui_.window()->windowIcon());
  pauseItem_ = tray_->AddItem(kTrayPause, [this] {
    ActionScope action(kActionBudgetMs);
    PauseOrContinue(ctx_);
    Refresh();
  });
  tray_->AddItem(kTrayNext, [this] {
    ActionScope action(kActionBudgetMs);
    OnNextSongClicked(ctx_);
    Refresh();
  });
  lyricsItem_ = tray_->AddItem(kTrayShowLyrics, [this] {
    ToggleOverlay(ctx_);
    Refresh();
  });
  tray_->AddSeparator();
  tray_->AddItem(kTrayShowWindow, [this] {
    if (raise_) raise_();
  });
  tray_->AddSeparator();
  tray_->AddItem(kTrayQuit, [this] {
    if (quit_) quit_();
  });
  tray_->OnMenuAboutToShow([this] { UpdateTrayMenu(); });
  tray_->OnActivated([this] {
    if (raise_) raise_();
  });
  UpdateTrayMenu();
  tray_->SetToolTip(ui_.Caption(Ui::kWindow));
  tray_->Show();
}

void DesktopSession::AddTrayMenu(QMenu* items) {
  if (!tray_ || !tray_->menu()) return;
  QMenu* menu = tray_->menu();
  QAction* before = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8(kTrayShowWindow)) before = action;
  items->setParent(menu, items->windowFlags());
  menu->insertMenu(before, items);
}

void DesktopSession::UpdateTrayMenu() {
  if (!tray_) return;
  tray_->SetItemText(pauseItem_, ui_.Visible(kContinueButton) ? kTrayContinue : kTrayPause);
  tray_->SetItemText(lyricsItem_,
                     ctx_.state.overlayShown.empty() ? kTrayShowLyrics : kTrayHideLyrics);
}

void DesktopSession::Refresh() {
  if (mpris_) mpris_->Publish(TakeMediaSnapshot(ctx_));
  if (tray_) {
    // The window's title: the song's title and artist once one plays, already
    // in the form the user reads.
    tray_->SetToolTip(ui_.Caption(Ui::kWindow));
    UpdateTrayMenu();
  }
}

}  // namespace orvane
