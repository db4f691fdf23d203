#pragma once
// Playback: the media player as the radio uses it, in the radio's words.
// MediaPlayer keeps the control's own operations and integer play-state
// codes (what it was built to emulate); nothing above this room speaks
// those codes: the handlers load, pause, resume, stop, set the volume as a
// number and read a state, the position and the length through here.
//
// A view over ProgramState's player: cheap to make, holds no state; a
// missing player is a silent one (every call does nothing, reads are empty).

#include <string_view>

#include "core/program_state.h"
#include "player/media_player.h"

namespace orvane {

enum class PlaybackState {
  Nothing,  // no media, or the player could not be made
  Loading,  // opening, buffering, changing: neither playing nor ended
  Playing,
  Paused,
  Ended,    // stopped, or ready after the end: the radio moves on
};

class Playback {
 public:
  explicit Playback(MediaPlayer* player) : player_(player) {}
  explicit Playback(const ProgramState& state) : player_(state.player.get()) {}

  // Puts the stream on at `volume` (0 to 100); setting the URL starts it.
  void Load(std::string_view url, int volume);
  void Pause();
  void Resume();
  void Stop();
  void SetVolume(int volume);  // 0 to 100

  PlaybackState State() const;
  // The song has ended, or nothing plays at all: the lyric tick moves on.
  bool Over() const;
  double Position() const;  // seconds
  double Duration() const;  // seconds, 0 until known

 private:
  MediaPlayer* player_;
};

}  // namespace orvane
