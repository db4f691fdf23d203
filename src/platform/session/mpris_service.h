#pragma once
// The MPRIS2 service on the session bus (Qt D-Bus): the object
// /org/mpris/MediaPlayer2 with the root and the Player interfaces, under the
// bus name org.mpris.MediaPlayer2.<name>, or <name>.instance<pid> when another
// process holds that name already (the convention for a second instance).
//
// Method calls (Next, Play, Raise, Quit, ...) are answered at once and carried
// out from the event loop afterwards, so a song change that blocks the window
// never keeps the caller waiting. Volume writes act at once. Publish compares
// with the last snapshot and emits PropertiesChanged for what differs.
// Every text published is cut to 1 KB (an art URL longer than that is left
// out), the track id is /org/orvane/track/n<serial>, new for every song
// started, and a single call of any size the bus carries leaves the service
// answering. While playing, the position is looked at once a second: a jump
// back, or forward by more than the time that passed, is told as Seeked; a
// stall (buffering) is not. A stream cannot be sought: CanSeek is false.

#include <memory>
#include <string>

#include "platform/session/media_session.h"

namespace orvane {

struct MprisIdentity {
  std::string name;          // the bus name's last part: "orvane"
  std::string identity;      // shown by clients: "Orvane"
  std::string desktopEntry;  // the desktop file's name without ".desktop"
};

class MprisService {
 public:
  MprisService(MediaRequests& requests, MprisIdentity identity);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Connects to the bus (the session bus when `busAddress` is empty), exports
  // the object with `first` as its state and takes the name. False, and
  // nothing on any bus, when there is no bus or the name cannot be had.
  bool Start(const MediaSnapshot& first, const std::string& busAddress = {});
  // The state now; PropertiesChanged for every property that changed.
  void Publish(const MediaSnapshot& now);

  bool running() const;
  std::string busName() const;  // "" when not running

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
