#pragma once
// RadioState: what the radio does, in named fields, and the one home of each
// of those facts: the song, the play state and the window's playback look,
// waiting to retry and its seconds, the channel, whether the desktop lyrics
// show, the volume, whether someone is signed in and the song's heart.
// Everything that shows the radio (the window's buttons and indicator,
// MPRIS, the tray, the listener's menus) follows it; commands decide on it.
// The program state's own named fields for the channel and the lyrics flag
// (ProgramState::channelId, channelName, overlayShown) read through to it.
//
// Followers are told at once, on the same thread, with bits saying what
// changed. Nothing polls it. Plain C++: no Qt header.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// The song now on. Values stay raw, as the service sent them (JSON escapes
// included); whoever shows them undoes the escapes.
struct RadioSong {
  std::string title;
  std::string artist;
  std::string albumTitle;
  std::string albumPath;  // on the music site: "\/subject\/2170967\/"
  std::string coverUrl;
  std::string streamUrl;
  std::string sid;
  std::string ssid;
  std::string kbps;
  double lengthSeconds = 0;  // 0 until the player knows it

  bool operator==(const RadioSong&) const = default;
};

enum class PlayState {
  Idle,     // no song yet, or stopped
  Loading,  // a song is being put on and has not been heard playing yet
  Playing,
  Paused,
  Waiting,  // songs failed one after another: the next try comes in retrySeconds
};

// What changed, as bits: one notice may carry several.
enum RadioChange : unsigned {
  kSongChanged = 1u << 0,
  kPlayChanged = 1u << 1,  // the play state, the seconds left to the next try, the look
  kChannelChanged = 1u << 2,
  kLyricsChanged = 1u << 3,
  kVolumeChanged = 1u << 4,   // the volume, or muted
  kListenerChanged = 1u << 5,  // signed in or out, or the heart of the song now on
  kSessionChanged = 1u << 6,   // the listener's session (its cookies) changed
};

class RadioState {
 public:
  RadioState() = default;
  RadioState(const RadioState&) = delete;
  RadioState& operator=(const RadioState&) = delete;

  const RadioSong& song() const { return song_; }
  bool hasSong() const { return hasSong_; }  // a song has been put on since the start
  // Counts the songs put on: a song played twice in a row is two songs.
  std::uint64_t songSerial() const { return songSerial_; }
  PlayState play() const { return play_; }
  bool songOn() const { return play_ == PlayState::Loading || play_ == PlayState::Playing; }
  int retrySeconds() const { return retrySeconds_; }  // while Waiting

  // The window's playback look: the paused look shows 继续播放 in place of
  // 暂停按钮. It follows the play state, but not only: before any song the
  // two buttons swap on their own, and a channel choice shows the playing
  // look over a paused song.
  bool pausedLook() const { return pausedLook_; }
  bool indicatorRunning() const { return indicatorRunning_; }

  const std::string& channelId() const { return channelId_; }
  const std::string& channelName() const { return channelName_; }
  // "" while the desktop lyrics are hidden, "123" while they show.
  const std::string& overlayShown() const { return overlayShown_; }
  bool lyricsShown() const { return !overlayShown_.empty(); }
  int volume() const { return volume_; }  // the slider's 1 to 100
  bool muted() const { return muted_; }
  bool signedIn() const { return signedIn_; }
  bool heart() const { return heart_; }  // the song now on has a heart

  // A song is put on: it loads until the player is heard playing it, and
  // the window shows the playing look with the indicator running.
  void StartSong(const RadioSong& song);
  void SetLength(double seconds);  // ignored unless finite and positive
  // The song now on was heard playing: Loading becomes Playing, nothing else
  // does (a late report after a pause must not undo the pause).
  void NoteHeardPlaying();
  // The player was paused: a song that is on becomes paused. The paused
  // look shows and the indicator stops, song or no song.
  void Pause();
  // The player was told to play: a paused song plays again. The playing
  // look shows and the indicator runs, song or no song.
  void Continue();
  // The playing look, whatever plays (a channel choice over a paused song).
  void ShowPlayingLook();
  // The next try comes in `secondsLeft`: the indicator stops meanwhile.
  void SetWaiting(int secondsLeft);
  // Nothing plays any more (stopped): idle until a song is put on.
  void Stop();

  void SetChannelId(std::string id);
  void SetChannelName(std::string name);
  void SetLyricsShown(bool shown);
  void SetVolume(int volume);
  void SetMuted(bool muted);
  void SetSignedIn(bool signedIn);
  void SetHeart(bool heart);
  // The session's cookies changed (who keeps them follows).
  void NoteSessionChanged();

  // Followers hear every change, in the order they subscribed. They must not
  // change this record while they are told. Follow returns the id Unfollow takes.
  using Follower = std::function<void(unsigned changes)>;
  int Follow(Follower follower);
  void Unfollow(int id);

 private:
  void Tell(unsigned changes);
  void SetPlay(PlayState play, unsigned& changes);

  RadioSong song_;
  bool hasSong_ = false;
  std::uint64_t songSerial_ = 0;
  PlayState play_ = PlayState::Idle;
  int retrySeconds_ = 0;
  bool heard_ = false;  // the song now on has been heard playing
  bool pausedLook_ = false;
  bool indicatorRunning_ = false;
  std::string channelId_;
  std::string channelName_;
  std::string overlayShown_;
  int volume_ = 100;
  bool muted_ = false;
  bool signedIn_ = false;
  bool heart_ = false;
  std::vector<std::pair<int, Follower>> followers_;
  int lastFollower_ = 0;
};

}  // namespace orvane
