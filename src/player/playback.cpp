/*
 * Maps the radio's operations onto a MediaPlayer reached through a pointer it does not own. Every
 * method first checks for a null player; without one, commands do nothing, State returns Nothing,
 * and the positions read 0. State turns the player's integer play-state codes into PlaybackState,
 * and Over builds on State.
 */
#include "player/playback.h"

#include <algorithm>
#include <string>

namespace orvane {

void Playback::Load(std::string_view url, int volume) {
  if (!player_) return;
  player_->SetUrl(url);
  // The volume is set after SetUrl because MediaPlayer ignores settings operations until its first
  // SetUrl.
  SetVolume(volume);
}

void Playback::Pause() {
  if (player_) player_->Pause();
}

void Playback::Resume() {
  if (player_) player_->Play();
}

void Playback::Stop() {
  if (player_) player_->Stop();
}

void Playback::SetVolume(int volume) {
  // Out-of-range values are clamped before the text conversion: 150 sends "100", and -5 sends "0".
  if (player_) player_->SetVolume(std::to_string(std::clamp(volume, 0, 100)));
}

PlaybackState Playback::State() const {
  if (!player_) return PlaybackState::Nothing;
  switch (player_->GetPlayState()) {
    case kPlayStateUndefined:
      return PlaybackState::Nothing;
    case kPlayStateStopped:
    case kPlayStateReady:
      return PlaybackState::Ended;
    case kPlayStatePlaying:
      return PlaybackState::Playing;
    case kPlayStatePaused:
      return PlaybackState::Paused;
    default:
      // Buffering, transitioning, media ended, scanning, waiting: the
      // player is between states, and the tick leaves it be.
      return PlaybackState::Loading;
  }
}

bool Playback::Over() const {
  const PlaybackState state = State();
  return state == PlaybackState::Ended || state == PlaybackState::Nothing;
}

double Playback::Position() const {
  return player_ ? player_->GetPosition() : 0.0;
}

double Playback::Duration() const {
  return player_ ? player_->GetDuration() : 0.0;
}

}  // namespace orvane
