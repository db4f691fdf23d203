#pragma once
// What the desktop's media controls (MPRIS2 clients: playerctl, media keys,
// the panel's sound menu) see of the player, and what they may ask of it. The
// D-Bus side (mpris_service.h) knows nothing of the program: the application
// fills in the snapshot and carries the requests out with its own handlers.

#include <cstdint>
#include <string>

namespace orvane {

enum class PlaybackStatus { Stopped, Playing, Paused };

struct MediaSnapshot {
  PlaybackStatus status = PlaybackStatus::Stopped;
  std::string trackId;  // the song's own id; "" before the first song
  // Counts the songs put on: a new one for every start, the same song again
  // included, so each play is a track of its own to the desktop.
  std::uint64_t serial = 0;
  std::string title;
  std::string artist;
  std::string album;
  std::string artUrl;
  std::int64_t lengthUs = 0;
  double volume = 1.0;  // 0.0 (muted) to 1.0
  bool canPlay = false;
  bool canPause = false;

  bool operator==(const MediaSnapshot&) const = default;
};

// Called on the user-interface thread, from the event loop: never inside
// another handler's call into the service.
class MediaRequests {
 public:
  virtual ~MediaRequests() = default;
  virtual void Next() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void PlayPause() = 0;
  virtual void Stop() = 0;
  // Already within 0.0 to 1.0; 0.0 is a request to mute, and any other
  // volume after it takes the mute away.
  virtual void SetVolume(double volume) = 0;
  virtual std::int64_t PositionUs() = 0;
  virtual void Raise() = 0;
  virtual void Quit() = 0;
};

}  // namespace orvane
