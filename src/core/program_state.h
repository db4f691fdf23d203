#pragma once
// ProgramState: the program-wide variables every handler shares, and
// CurrentSong, the song now playing. One record, owned by the application and
// handed to the handlers by reference (Context); no handler reaches for a global.

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "core/radio_state.h"
#include "core/listener_state.h"

namespace orvane {

// The three long-lived objects are owned here but built above this layer; a
// translation unit that creates or destroys a ProgramState includes their
// headers.
class MediaPlayer;
class LyricsWindow;
class HttpRequest;

struct CurrentSong {
  std::string status;  // "" until the first song, then "正在播放" for the rest of the run
  std::string album;   // album path on the music site, raw from the playlist
  // info slots 1..6: cover URL, album title, cover URL, artist, stream URL, title.
  std::array<std::string, 6> infoSlots;
  std::string sid;
  std::string ssid;
  std::string kbps;
  std::string lyricResponse;
  std::string lyricText;

  // 1-based, as the slots are numbered; the array never changes size.
  std::string& info(int slot) { return infoSlots.at(static_cast<std::size_t>(slot - 1)); }
  const std::string& info(int slot) const {
    return infoSlots.at(static_cast<std::size_t>(slot - 1));
  }
};

// Where the service lives. The product talks to the real hosts; tests and the
// demo point both at the local station.
struct ServiceAddresses {
  std::string api = "https://douban.fm";
  std::string music = "https://music.douban.com";
};

inline constexpr char kNowPlaying[] = "正在播放";

// Songs that failed to start one after the other, and the pause before the
// next try once they are too many (radio/song_sequencer.h). Whether the
// radio waits is the radio state's (PlayState::Waiting).
struct SongRetry {
  int failedSongs = 0;
  bool songPlayed = false;  // the song now on has been seen playing
  std::chrono::steady_clock::time_point nextTry;
  // The last try had no song from the playlist (not a stream that failed).
  bool nothingAnswered = false;
  // The cover of the song now on, and of the last song heard playing: shown
  // greyed while the radio waits.
  std::shared_ptr<const std::string> songCover;
  std::shared_ptr<const std::string> heardCover;
};

struct ProgramState {
  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  // What the radio does, in named fields, each with one home; those who show
  // it follow it. First, so the named fields below can read through to it.
  RadioState radio;

  std::unique_ptr<MediaPlayer> player;
  // "" hidden, "123" shown: the radio state's, changed with SetLyricsShown.
  const std::string& overlayShown = radio.overlayShown();
  // The radio state's, changed with SetChannelId and SetChannelName.
  const std::string& channelId = radio.channelId();
  std::unique_ptr<LyricsWindow> lyricsWindow;
  std::unique_ptr<HttpRequest> httpRequest;
  const std::string& channelName = radio.channelName();
  CurrentSong currentSong;
  // The overlay's cursor and graphics start-up token have no counterpart on
  // Qt: RegisterLyricsWindowClass keeps its own once-only flag.
  ServiceAddresses service;
  SongRetry retry;
  ListenerState listener;
};

}  // namespace orvane
