#include "app/desktop_session.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/control_labels.h"
#include "app/keyboard.h"
#include "app/notifications.h"
#include "app/shortcuts.h"
#include "overlay/lyrics_window.h"
#include "overlay/overlay_menu.h"
#include "core/control_ids.h"
#include "platform/formats/text.h"
#include "platform/session/mpris_service.h"
#include "platform/session/tray_icon.h"
#include "platform/toolkit/qt_key_filter.h"
#include "platform/toolkit/qt_picture_box.h"
#include "platform/toolkit/qt_ui.h"
#include "player/playback.h"

// The desktop entry's name without ".desktop", given by packaging/CMakeLists.txt.
#ifndef ORVANE_DESKTOP_ENTRY
#error "ORVANE_DESKTOP_ENTRY names the desktop entry (packaging/CMakeLists.txt)"
#endif

namespace orvane {
namespace {

constexpr int kSliderMin = 1;
constexpr int kSliderMax = 100;

PlaybackStatus StatusOf(PlayState play) {
  switch (play) {
    case PlayState::Loading:
    case PlayState::Playing:
      return PlaybackStatus::Playing;
    case PlayState::Paused:
      return PlaybackStatus::Paused;
    case PlayState::Idle:
    case PlayState::Waiting:
      break;
  }
  return PlaybackStatus::Stopped;
}

}  // namespace

MediaSnapshot TakeMediaSnapshot(const RadioState& radio) {
  MediaSnapshot s;
  s.volume = radio.muted() ? 0.0 : radio.volume() / 100.0;
  s.status = StatusOf(radio.play());
  s.canPlay = true;
  s.canPause = s.status != PlaybackStatus::Stopped;
  if (!radio.hasSong()) return s;

  const RadioSong& song = radio.song();
  // The service's song id; a song without one still is a track.
  s.trackId = song.sid.empty() ? std::string("song") : song.sid;
  s.serial = radio.songSerial();
  s.title = ShownText(song.title);
  s.artist = ShownText(song.artist);
  s.album = ShownText(song.albumTitle);
  s.artUrl = UndoJsonSlashes(song.coverUrl);
  if (song.lengthSeconds > 0)
    s.lengthUs = static_cast<std::int64_t>(std::llround(song.lengthSeconds * 1e6));
  return s;
}

int SliderPositionForVolume(double volume) {
  if (!std::isfinite(volume)) return kSliderMax;
  const double clamped = std::clamp(volume, 0.0, 1.0);
  return std::clamp(static_cast<int>(std::lround(clamped * 100)), kSliderMin, kSliderMax);
}

// --- PlayerRequests ---

void PlayerRequests::Next() {
  commands_.Submit(Command::Next);
}

void PlayerRequests::Play() {
  commands_.Submit(Command::Play);
}

void PlayerRequests::Pause() {
  commands_.Submit(Command::Pause);
}

void PlayerRequests::PlayPause() {
  commands_.Submit(Command::PlayPause);
}

void PlayerRequests::Stop() {
  commands_.Submit(Command::Stop);
}

void PlayerRequests::SetVolume(double volume) {
  // What the slider would show as 0 is no sound: the slider's 1 would still
  // be heard, and a client that sets 0.0 means to mute.
  if (std::isfinite(volume) && std::lround(std::clamp(volume, 0.0, 1.0) * 100) < kSliderMin) {
    commands_.Submit(Command::Mute);
    return;
  }
  commands_.Submit(Command::SetVolume, SliderPositionForVolume(volume));
}

std::int64_t PlayerRequests::PositionUs() {
  if (!ctx_.state.radio.hasSong() || !ctx_.state.player) return 0;
  const double seconds = Playback(ctx_.state).Position();
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

void PlayerRequests::Raise() {
  commands_.Submit(Command::ShowWindow);
}

void PlayerRequests::Quit() {
  commands_.Submit(Command::Quit);
}

// --- DesktopSession ---

DesktopSession::DesktopSession(Context& ctx, QtUi& ui, CommandPath& commands)
    : ctx_(ctx), ui_(ui), commands_(commands), requests_(ctx, commands) {}

DesktopSession::~DesktopSession() {
  if (follower_) ctx_.state.radio.Unfollow(follower_);
}

void DesktopSession::Start(const DesktopSessionOptions& options) {
  ApplyControlLabels(ui_);
  // The window itself holds the focus at first, so Space pauses rather than
  // pressing whichever control comes first in the tab order.
  ui_.window()->setFocus(Qt::OtherFocusReason);
  keys_ = std::make_unique<QtKeyFilter>(ui_.window());
  BindKeys(commands_, *keys_);
  // The slider's start position, whatever the creation handler left.
  ctx_.state.radio.SetVolume(ui_.SliderPosition(kVolumeSlider));

  if (options.mpris) {
    mpris_ = std::make_unique<MprisService>(
        requests_, MprisIdentity{"orvane", "Orvane", ORVANE_DESKTOP_ENTRY});
    if (!mpris_->Start(TakeMediaSnapshot(ctx_.state.radio), options.busAddress)) mpris_.reset();
  }
  if (options.notifications) {
    notifications_ = std::make_unique<SongNotifications>(
        ctx_, ui_.window(), commands_, [this]() -> QImage {
          const auto* box = dynamic_cast<const QtPictureBox*>(ui_.widget(kCover));
          return box ? box->image() : QImage();
        });
    notifications_->Start(options.busAddress, ORVANE_DESKTOP_ENTRY);
  }
  if (options.shortcuts) {
    shortcuts_ = std::make_unique<Shortcuts>(ctx_, ui_.window(), commands_);
    shortcuts_->Start(options.busAddress);
  }
  // A tray may come after the program (a panel that starts later): the icon
  // waits for one rather than asking once.
  if (options.tray != TrayMode::Never) StartTray(options.busAddress);
  if (!mpris_ && !tray_) return;
  follower_ = ctx_.state.radio.Follow([this](unsigned) { Refresh(); });
}

void DesktopSession::StartTray(const std::string& busAddress) {
  tray_ = std::make_unique<TrayIcon>(ui_.window()->windowIcon(), busAddress);
  songItem_ = tray_->AddLabel("");
  pauseItem_ = tray_->AddItem(kTrayPlay, [this] { commands_.Submit(Command::PlayPause); });
  tray_->AddItem(kTrayNext, [this] { commands_.Submit(Command::Next); });
  lyricsItem_ =
      tray_->AddItem(kTrayShowLyrics, [this] { commands_.Submit(Command::ToggleLyrics); });
  lockItem_ = tray_->AddItem(kLockItemText, [this] {
    // Queued by the menu: it has closed before the overlay changes.
    if (LyricsWindow* overlay = ctx_.state.lyricsWindow.get(); overlay && overlay->IsCreated())
      overlay->SetLocked(!overlay->IsLocked());
    UpdateTrayMenu();
  });
  if (notifications_) {
    notesItem_ = tray_->AddToggle(kNotificationsItem, notifications_->enabled(),
                                  [this](bool on) { notifications_->SetEnabled(on); });
    notifications_->OnEnabledChanged(
        [this] { tray_->SetItemChecked(notesItem_, notifications_->enabled()); });
  }
  if (shortcuts_) tray_->AddItem(kShortcutsItem, [this] { shortcuts_->OpenDialog(); });
  tray_->AddSeparator();
  tray_->AddItem(kTrayShowWindow, [this] { commands_.Submit(Command::ShowWindow); });
  tray_->AddSeparator();
  tray_->AddItem(kTrayQuit, [this] { commands_.Submit(Command::Quit); });
  tray_->OnActivated([this] { commands_.Submit(Command::ShowWindow); });
  // The lock is changed from other menus too: read when the menu opens.
  tray_->OnMenuAboutToShow([this] { UpdateTrayMenu(); });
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

void DesktopSession::AddDesktopItems(QMenu* menu) {
  menu->addSeparator();
  if (LyricsWindow* overlay = ctx_.state.lyricsWindow.get()) AddLockItem(menu, overlay);
  if (notifications_) {
    QAction* notes = menu->addAction(QString::fromUtf8(kNotificationsItem));
    notes->setCheckable(true);
    notes->setChecked(notifications_->enabled());
    // Queued: the menu closes first.
    QObject::connect(notes, &QAction::triggered, notes,
                     [this](bool on) { notifications_->SetEnabled(on); }, Qt::QueuedConnection);
  }
  if (shortcuts_) {
    QAction* keys = menu->addAction(QString::fromUtf8(kShortcutsItem));
    QObject::connect(keys, &QAction::triggered, keys, [this] { shortcuts_->OpenDialog(); },
                     Qt::QueuedConnection);
  }
}

void DesktopSession::UpdateTrayMenu() {
  if (!tray_) return;
  const RadioState& radio = ctx_.state.radio;
  // What a click does: pause what plays (or loads), else play.
  const bool songOn = radio.play() == PlayState::Playing || radio.play() == PlayState::Loading;
  tray_->SetItemText(pauseItem_, songOn ? kTrayPause : kTrayPlay);
  if (radio.hasSong()) {
    tray_->SetItemText(songItem_,
                       ShownText(radio.song().title) + " - " + ShownText(radio.song().artist));
  }
  tray_->SetItemVisible(songItem_, radio.hasSong());
  tray_->SetItemText(lyricsItem_, radio.lyricsShown() ? kTrayHideLyrics : kTrayShowLyrics);
  const LyricsWindow* overlay = ctx_.state.lyricsWindow.get();
  tray_->SetItemText(lockItem_, overlay && overlay->IsLocked() ? kUnlockItemText : kLockItemText);
}

void DesktopSession::Refresh() {
  if (mpris_) mpris_->Publish(TakeMediaSnapshot(ctx_.state.radio));
  if (tray_) {
    // The window's title: the song's title and artist once one plays, already
    // in the form the user reads. The song's notice comes after it is written.
    tray_->SetToolTip(ui_.Caption(Ui::kWindow));
    UpdateTrayMenu();
  }
}

}  // namespace orvane
