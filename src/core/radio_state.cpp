#include "core/radio_state.h"

#include <cmath>

namespace orvane {

void RadioState::SetPlay(PlayState play, unsigned& changes) {
  if (play == play_) return;
  play_ = play;
  if (play != PlayState::Waiting) retrySeconds_ = 0;
  changes |= kPlayChanged;
}

void RadioState::StartSong(const RadioSong& song) {
  // The same song again is still a new song to whoever shows it.
  unsigned changes = kSongChanged;
  song_ = song;
  hasSong_ = true;
  ++songSerial_;
  heard_ = false;
  SetPlay(PlayState::Loading, changes);
  if (pausedLook_ || !indicatorRunning_) {
    pausedLook_ = false;
    indicatorRunning_ = true;
    changes |= kPlayChanged;
  }
  Tell(changes);
}

void RadioState::SetLength(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || seconds == song_.lengthSeconds) return;
  song_.lengthSeconds = seconds;
  Tell(kSongChanged);
}

void RadioState::NoteHeardPlaying() {
  heard_ = true;
  if (play_ != PlayState::Loading) return;
  unsigned changes = 0;
  SetPlay(PlayState::Playing, changes);
  Tell(changes);
}

void RadioState::Pause() {
  unsigned changes = 0;
  if (songOn()) SetPlay(PlayState::Paused, changes);
  if (!pausedLook_ || indicatorRunning_) {
    pausedLook_ = true;
    indicatorRunning_ = false;
    changes |= kPlayChanged;
  }
  if (changes) Tell(changes);
}

void RadioState::Continue() {
  unsigned changes = 0;
  // A song paused before it was heard playing is still loading.
  if (play_ == PlayState::Paused) SetPlay(heard_ ? PlayState::Playing : PlayState::Loading, changes);
  if (pausedLook_ || !indicatorRunning_) {
    pausedLook_ = false;
    indicatorRunning_ = true;
    changes |= kPlayChanged;
  }
  if (changes) Tell(changes);
}

void RadioState::ShowPlayingLook() {
  if (!pausedLook_) return;
  pausedLook_ = false;
  Tell(kPlayChanged);
}

void RadioState::SetWaiting(int secondsLeft) {
  if (play_ == PlayState::Waiting && retrySeconds_ == secondsLeft && !indicatorRunning_) return;
  play_ = PlayState::Waiting;
  retrySeconds_ = secondsLeft;
  indicatorRunning_ = false;
  Tell(kPlayChanged);
}

void RadioState::Stop() {
  unsigned changes = 0;
  SetPlay(PlayState::Idle, changes);
  if (indicatorRunning_) {
    indicatorRunning_ = false;
    changes |= kPlayChanged;
  }
  if (changes) Tell(changes);
}

void RadioState::SetChannelId(std::string id) {
  if (id == channelId_) return;
  channelId_ = std::move(id);
  Tell(kChannelChanged);
}

void RadioState::SetChannelName(std::string name) {
  if (name == channelName_) return;
  channelName_ = std::move(name);
  Tell(kChannelChanged);
}

void RadioState::SetLyricsShown(bool shown) {
  if (shown == lyricsShown()) return;
  overlayShown_ = shown ? "123" : "";
  Tell(kLyricsChanged);
}

void RadioState::SetVolume(int volume) {
  if (volume == volume_) return;
  volume_ = volume;
  Tell(kVolumeChanged);
}

void RadioState::SetMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  Tell(kVolumeChanged);
}

void RadioState::SetSignedIn(bool signedIn) {
  if (signedIn == signedIn_) return;
  signedIn_ = signedIn;
  Tell(kListenerChanged);
}

void RadioState::SetHeart(bool heart) {
  if (heart == heart_) return;
  heart_ = heart;
  Tell(kListenerChanged);
}

void RadioState::NoteSessionChanged() {
  Tell(kSessionChanged);
}

int RadioState::Follow(Follower follower) {
  followers_.emplace_back(++lastFollower_, std::move(follower));
  return lastFollower_;
}

void RadioState::Unfollow(int id) {
  std::erase_if(followers_, [id](const auto& f) { return f.first == id; });
}

void RadioState::Tell(unsigned changes) {
  // A copy: a follower may leave while it is told.
  const auto followers = followers_;
  for (const auto& f : followers) f.second(changes);
}

}  // namespace orvane
