/*
 * Keeps the radio's named fields and tells its followers what changed. Most setters compare the
 * new value with the stored one and return without a notice when nothing changed, so followers
 * hear only real changes; SetSong notifies on every call. Tell runs on the caller's thread before
 * the setter returns and passes one bit mask, which may join several changes.
 */
#include "core/radio_state.h"

#include <cmath>

namespace orvane {

void RadioState::SetSong(const RadioSong& song) {
  // The same song again is still a new song to whoever shows it.
  unsigned changes = kSongChanged;
  song_ = song;
  hasSong_ = true;
  ++songsStarted_;
  // Moving into Loading also clears retrySeconds_. Two SetSong calls in a row notify
  // kSongChanged|kPlayChanged, then kSongChanged alone, because the second call finds the state
  // already Loading.
  if (play_ != PlayState::Loading) {
    play_ = PlayState::Loading;
    retrySeconds_ = 0;
    changes |= kPlayChanged;
  }
  Tell(changes);
}

void RadioState::SetLength(double seconds) {
  // Without the isfinite test a NaN would pass both other tests, since it is neither <= 0 nor
  // equal to anything, and it would notify on every report.
  if (!std::isfinite(seconds) || seconds <= 0 || seconds == song_.lengthSeconds) return;
  song_.lengthSeconds = seconds;
  Tell(kSongChanged);
}

void RadioState::SetPlay(PlayState play) {
  if (play == play_) return;
  play_ = play;
  // retrySeconds_ means something only while Waiting, so any other state zeroes it.
  if (play != PlayState::Waiting) retrySeconds_ = 0;
  Tell(kPlayChanged);
}

void RadioState::NoteHeardPlaying() {
  if (play_ == PlayState::Loading) SetPlay(PlayState::Playing);
}

void RadioState::NotePaused() {
  if (play_ == PlayState::Loading || play_ == PlayState::Playing) SetPlay(PlayState::Paused);
}

void RadioState::NoteContinued() {
  if (play_ == PlayState::Paused) SetPlay(PlayState::Playing);
}

void RadioState::SetWaiting(int secondsLeft) {
  // The countdown counts as a change too: SetWaiting(5) and then SetWaiting(4) notify twice, while
  // a second SetWaiting(4) does not notify.
  if (play_ == PlayState::Waiting && retrySeconds_ == secondsLeft) return;
  play_ = PlayState::Waiting;
  retrySeconds_ = secondsLeft;
  Tell(kPlayChanged);
}

void RadioState::SetChannel(const std::string& id, const std::string& name) {
  if (id == channelId_ && name == channelName_) return;
  channelId_ = id;
  channelName_ = name;
  Tell(kChannelChanged);
}

void RadioState::SetLyricsShown(bool shown) {
  if (shown == lyricsShown_) return;
  lyricsShown_ = shown;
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

int RadioState::Follow(Follower follower) {
  // Ids start at 1 and only grow, so an Unfollow holding an old id cannot remove a newer follower.
  followers_.emplace_back(++lastFollower_, std::move(follower));
  return lastFollower_;
}

void RadioState::Unfollow(int id) {
  // An unknown or already removed id removes nothing.
  std::erase_if(followers_, [id](const auto& f) { return f.first == id; });
}

void RadioState::Tell(unsigned changes) {
  // A copy: a follower may leave while it is told.
  const auto followers = followers_;
  // A follower that unfollows during this loop is still called this time, from the copy; a
  // follower added during the loop first hears the next change.
  for (const auto& f : followers) f.second(changes);
}

}  // namespace orvane
