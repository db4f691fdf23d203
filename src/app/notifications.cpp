/*
 * Turns song starts into desktop notifications. Start reads the saved switch, starts the
 * notification client, routes its heart and next actions to commands and follows the radio state,
 * whose changes run Follow. Follow notes each song once, by its serial, when it first plays. It
 * shows title, artist, album and cover unless the switch is off, there is no client or the main
 * window is active. SetEnabled stores the switch at once and tells the client to withdraw when it
 * is turned off.
 */
#include "app/notifications.h"

#include <QWidget>

#include "app/commands.h"
#include "app/remembered_state.h"
#include "platform/formats/text.h"
#include "platform/session/desktop_notifications.h"

namespace orvane {
namespace {

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

SongNotifications::SongNotifications(Context& ctx, QWidget* window, CommandPath& commands,
                                     std::function<QImage()> cover)
    : ctx_(ctx), window_(window), commands_(commands), cover_(std::move(cover)) {}

SongNotifications::~SongNotifications() {
  if (follower_) ctx_.state.radio.Unfollow(follower_);
}

void SongNotifications::Start(const std::string& busAddress, const std::string& desktopEntry) {
  // Anything but the stored off choice, a missing key included, counts as on.
  enabled_ = ReadDesktopChoice(ctx_, kNotificationsKey) != kChoiceOff;
  client_ = std::make_unique<DesktopNotifications>(QStringLiteral("Orvane"), Q(desktopEntry));
  // A failed start leaves no client, and the radio is never followed.
  if (!client_->Start(busAddress)) {
    client_.reset();
    return;
  }
  client_->OnAction([this](const QString& key) {
    if (key == QLatin1String("heart")) commands_.Submit(Command::Heart);
    if (key == QLatin1String("next")) commands_.Submit(Command::Next);
  });
  // A song already on counts as noted: the first note is for the next one.
  noted_ = ctx_.state.radio.songSerial();
  follower_ = ctx_.state.radio.Follow([this](unsigned) { Follow(); });
}

void SongNotifications::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  RememberDesktopChoice(ctx_, kNotificationsKey, on ? kChoiceOn : kChoiceOff);
  if (!on && client_) client_->Withdraw();
  if (onEnabledChanged_) onEnabledChanged_();
}

void SongNotifications::Follow() {
  const RadioState& radio = ctx_.state.radio;
  // A song is noted once, when it is first heard: its cover is in by then.
  if (radio.play() != PlayState::Playing || radio.songSerial() == noted_) return;
  noted_ = radio.songSerial();
  // Noted even when nothing is shown, so switching on later does not announce the song already
  // playing.
  if (!enabled_ || !client_) return;
  if (window_ && window_->isActiveWindow()) return;  // the user is looking at it
  const RadioSong& song = radio.song();
  DesktopNotifications::Note note;
  note.summary = Q(ShownText(song.title));
  note.body = Q(ShownText(song.artist));
  const std::string album = ShownText(song.albumTitle);
  if (!album.empty()) note.body += QStringLiteral("\n") + Q(album);
  if (cover_) note.image = cover_();
  note.actions = {{QStringLiteral("heart"), QStringLiteral("红心")},
                  {QStringLiteral("next"), QStringLiteral("下一曲")}};
  client_->Show(std::move(note));
}

}  // namespace orvane
