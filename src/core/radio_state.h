#pragma once
// RadioState: what the radio is doing, in named fields, for everything that
// follows it rather than drives it (MPRIS, the tray). The handlers keep their
// own algorithms and widget writes; at the points where one of them changes
// the song, the play state, the channel, the desktop lyrics or the volume, it
// tells this record, and the record tells its followers what changed, at
// once and on the same thread. Nothing polls it. The listener's two facts
// live here too: whether someone is signed in, and the heart of the song now on.
//
// It lives in core/, held by ProgramState, because the handlers that change
// it sit in three rooms: the window's controls (app/), the song sequencer
// (service/) and the lyric tick (lyrics/). Plain C++: no Qt header.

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
  Idle,     // no song yet
  Loading,  // a song is being fetched or has not been heard playing yet
  Playing,
  Paused,
  Waiting,  // songs failed one after another: the next try comes in retrySeconds
};

// What changed, as bits: one notice may carry several.
enum RadioChange : unsigned {
  kSongChanged = 1u << 0,
  kPlayChanged = 1u << 1,  // the play state or the seconds left to the next try
  kChannelChanged = 1u << 2,
  kLyricsChanged = 1u << 3,
  kVolumeChanged = 1u << 4,
  kListenerChanged = 1u << 5,  // signed in or out, or the heart of the song now on
};

class RadioState {
 public:
  using Follower = std::function<void(unsigned changes)>;

  const RadioSong& song() const { return song_; }
  bool hasSong() const { return hasSong_; }  // a song has been put on since the start
  PlayState play() const { return play_; }
  int retrySeconds() const { return retrySeconds_; }  // while Waiting
  const std::string& channelId() const { return channelId_; }
  const std::string& channelName() const { return channelName_; }
  bool lyricsShown() const { return lyricsShown_; }
  int volume() const { return volume_; }  // the slider's 1 to 100
  bool signedIn() const { return signedIn_; }
  bool heart() const { return heart_; }  // the song now on has a heart
  // How many songs have been put on since the start: each SetSong counts, the
  // same song again too, so whoever shows a song can tell two plays apart.
  unsigned long songsStarted() const { return songsStarted_; }
  // The sound is off while the slider keeps its place (1 to 100).
  bool muted() const { return muted_; }

  // A song was put on: it is loading until the player is heard playing it.
  void SetSong(const RadioSong& song);
  void SetLength(double seconds);  // ignored unless finite and positive
  void SetPlay(PlayState play);
  // The song now on was heard playing: Loading becomes Playing, nothing else
  // does (a late report after a pause must not undo the pause).
  void NoteHeardPlaying();
  // The window's pause and continue buttons: only a song that is on
  // (loading, playing or paused) changes between playing and paused.
  void NotePaused();
  void NoteContinued();
  void SetWaiting(int secondsLeft);
  void SetChannel(const std::string& id, const std::string& name);
  void SetLyricsShown(bool shown);
  void SetVolume(int volume);
  void SetMuted(bool muted);  // told as a volume change
  // The session was kept or forgotten.
  void SetSignedIn(bool signedIn);
  void SetHeart(bool heart);

  // Followers hear every change, in the order they subscribed. They must not
  // change this record while they are told. Follow returns the id Unfollow takes.
  int Follow(Follower follower);
  void Unfollow(int id);

 private:
  void Tell(unsigned changes);

  RadioSong song_;
  bool hasSong_ = false;
  PlayState play_ = PlayState::Idle;
  int retrySeconds_ = 0;
  std::string channelId_;
  std::string channelName_;
  bool lyricsShown_ = false;
  int volume_ = 100;
  bool muted_ = false;
  unsigned long songsStarted_ = 0;
  bool signedIn_ = false;
  bool heart_ = false;
  std::vector<std::pair<int, Follower>> followers_;
  int lastFollower_ = 0;
};

}  // namespace orvane
