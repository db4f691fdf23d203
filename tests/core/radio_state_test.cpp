// The radio state: which notices its followers hear, the play-state moves
// the handlers may make and the ones they must not undo, and the window's
// look, which every song start sets to playing.
#include "core/radio_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane {
namespace {

struct Heard {
  RadioState radio;
  std::vector<unsigned> notices;
  Heard() {
    radio.Follow([this](unsigned changes) { notices.push_back(changes); });
  }
};

TEST(RadioState, FollowersHearEachChangeOnceAndNothingWhenAValueStays) {
  Heard h;
  h.radio.SetVolume(100);  // the start value
  h.radio.SetLyricsShown(false);
  h.radio.SetLength(0);
  h.radio.SetLength(-1);
  h.radio.SetSignedIn(false);
  h.radio.SetHeart(false);
  h.radio.ShowPlayingLook();
  EXPECT_TRUE(h.notices.empty());

  h.radio.SetVolume(37);
  h.radio.SetLyricsShown(true);
  h.radio.SetChannelId("-10");
  h.radio.SetChannelId("-10");
  h.radio.SetChannelName("豆瓣精选");
  h.radio.SetSignedIn(true);
  h.radio.SetHeart(true);
  h.radio.SetHeart(true);
  EXPECT_EQ(h.notices, (std::vector<unsigned>{kVolumeChanged, kLyricsChanged, kChannelChanged,
                                              kChannelChanged, kListenerChanged,
                                              kListenerChanged}));
  EXPECT_TRUE(h.radio.signedIn());
  EXPECT_TRUE(h.radio.heart());
  EXPECT_EQ(h.radio.overlayShown(), "123");

  h.notices.clear();
  RadioSong song;
  song.title = "Hells Bells";
  song.sid = "1001";
  h.radio.StartSong(song);
  EXPECT_EQ(h.notices, (std::vector<unsigned>{kSongChanged | kPlayChanged}));
  EXPECT_EQ(h.radio.play(), PlayState::Loading);
  // The same song again (a one-song channel) is still news to a panel, and a new song.
  const auto serial = h.radio.songSerial();
  h.radio.StartSong(song);
  EXPECT_EQ(h.notices.back(), unsigned{kSongChanged});
  EXPECT_EQ(h.radio.songSerial(), serial + 1);
  h.radio.SetLength(183.5);
  h.radio.SetLength(183.5);
  EXPECT_EQ(h.notices.size(), 3u);
  EXPECT_DOUBLE_EQ(h.radio.song().lengthSeconds, 183.5);
}

TEST(RadioState, PlayStateAndLookMoveOnlyWhereTheHandlersMayMoveThem) {
  struct Case {
    const char* name;
    std::function<void(RadioState&)> from;  // brings the state there
    std::function<void(RadioState&)> note;
    PlayState after;
    bool pausedLook;
    bool indicator;
  };
  const auto loading = [](RadioState& r) { r.StartSong(RadioSong{}); };
  const auto playing = [&](RadioState& r) {
    loading(r);
    r.NoteHeardPlaying();
  };
  const auto paused = [&](RadioState& r) {
    playing(r);
    r.Pause();
  };
  const auto waiting = [](RadioState& r) { r.SetWaiting(4); };
  const Case cases[] = {
      {"heard playing while loading", loading, &RadioState::NoteHeardPlaying, PlayState::Playing,
       false, true},
      // The player's report lags a pause: a late "playing" must not undo it.
      {"late report after a pause", paused, &RadioState::NoteHeardPlaying, PlayState::Paused, true,
       false},
      {"pause while loading", loading, &RadioState::Pause, PlayState::Paused, true, false},
      {"continue", paused, &RadioState::Continue, PlayState::Playing, false, true},
      {"continue a song paused before it was heard",
       [&](RadioState& r) {
         loading(r);
         r.Pause();
       },
       &RadioState::Continue, PlayState::Loading, false, true},
      // The pause button before the first song: nothing plays, nothing
      // pauses, but the buttons swap; continue then starts the indicator.
      {"pause before any song", [](RadioState&) {}, &RadioState::Pause, PlayState::Idle, true,
       false},
      {"continue before any song", [](RadioState& r) { r.Pause(); }, &RadioState::Continue,
       PlayState::Idle, false, true},
      {"pause while waiting", waiting, &RadioState::Pause, PlayState::Waiting, true, false},
      // Whatever the look was, a song that starts shows the playing look.
      {"a song ends the wait", waiting, loading, PlayState::Loading, false, true},
      {"a song after a pause in the wait",
       [&](RadioState& r) {
         waiting(r);
         r.Pause();
       },
       loading, PlayState::Loading, false, true},
      {"a song after a pause", paused, loading, PlayState::Loading, false, true},
      // A channel choice over a paused song: the playing look, the song stays paused.
      {"a separator while paused", paused, &RadioState::ShowPlayingLook, PlayState::Paused, false,
       false},
      {"stop", playing, &RadioState::Stop, PlayState::Idle, false, false},
  };
  for (const Case& c : cases) {
    RadioState radio;
    c.from(radio);
    c.note(radio);
    EXPECT_EQ(radio.play(), c.after) << c.name;
    EXPECT_EQ(radio.pausedLook(), c.pausedLook) << c.name;
    EXPECT_EQ(radio.indicatorRunning(), c.indicator) << c.name;
  }
}

TEST(RadioState, TheCountdownIsNewsEverySecondAndGoneWithTheWait) {
  Heard h;
  h.radio.SetWaiting(4);
  h.radio.SetWaiting(4);  // a tick within the same second
  h.radio.SetWaiting(3);
  EXPECT_EQ(h.notices.size(), 2u);
  EXPECT_EQ(h.radio.retrySeconds(), 3);
  h.radio.StartSong(RadioSong{});
  EXPECT_EQ(h.radio.retrySeconds(), 0);
}

TEST(RadioState, AFollowerThatLeavesHearsNothingMore) {
  RadioState radio;
  int first = 0, second = 0;
  const int id = radio.Follow([&](unsigned) { ++first; });
  radio.Follow([&](unsigned) { ++second; });
  radio.SetVolume(5);
  radio.Unfollow(id);
  radio.SetVolume(6);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace orvane
