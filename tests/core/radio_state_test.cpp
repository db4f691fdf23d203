// The radio state: which notices its followers hear, and the play-state
// moves the handlers may make and the ones they must not undo.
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
  h.radio.SetPlay(PlayState::Idle);
  h.radio.SetLength(0);
  h.radio.SetLength(-1);
  h.radio.SetMuted(false);
  h.radio.SetSignedIn(false);
  h.radio.SetHeart(false);
  EXPECT_TRUE(h.notices.empty());

  h.radio.SetVolume(37);
  h.radio.SetMuted(true);
  h.radio.SetMuted(true);
  h.radio.SetLyricsShown(true);
  h.radio.SetChannel("-10", "豆瓣精选");
  h.radio.SetChannel("-10", "豆瓣精选");
  h.radio.SetSignedIn(true);
  h.radio.SetHeart(true);
  h.radio.SetHeart(true);
  EXPECT_EQ(h.notices, (std::vector<unsigned>{kVolumeChanged, kVolumeChanged, kLyricsChanged,
                                              kChannelChanged, kListenerChanged,
                                              kListenerChanged}));
  EXPECT_TRUE(h.radio.muted());
  EXPECT_EQ(h.radio.volume(), 37);  // the slider keeps its place while muted
  EXPECT_TRUE(h.radio.signedIn());
  EXPECT_TRUE(h.radio.heart());

  h.notices.clear();
  RadioSong song;
  song.title = "Hells Bells";
  song.sid = "1001";
  h.radio.SetSong(song);
  EXPECT_EQ(h.notices, (std::vector<unsigned>{kSongChanged | kPlayChanged}));
  EXPECT_EQ(h.radio.play(), PlayState::Loading);
  EXPECT_EQ(h.radio.songsStarted(), 1u);
  // The same song again (a one-song channel) is still news to a panel.
  h.radio.SetSong(song);
  EXPECT_EQ(h.notices.back(), unsigned{kSongChanged});
  EXPECT_EQ(h.radio.songsStarted(), 2u);
  h.radio.SetLength(183.5);
  h.radio.SetLength(183.5);
  EXPECT_EQ(h.notices.size(), 3u);
  EXPECT_DOUBLE_EQ(h.radio.song().lengthSeconds, 183.5);
}

TEST(RadioState, PlayStateMovesOnlyWhereTheHandlersMayMoveIt) {
  struct Case {
    const char* name;
    std::function<void(RadioState&)> from;  // brings the state there
    std::function<void(RadioState&)> note;
    PlayState after;
  };
  const auto loading = [](RadioState& r) { r.SetSong(RadioSong{}); };
  const auto playing = [&](RadioState& r) {
    loading(r);
    r.NoteHeardPlaying();
  };
  const auto paused = [&](RadioState& r) {
    playing(r);
    r.NotePaused();
  };
  const Case cases[] = {
      {"heard playing while loading", loading, &RadioState::NoteHeardPlaying, PlayState::Playing},
      // The player's report lags a pause: a late "playing" must not undo it.
      {"late report after a pause", paused, &RadioState::NoteHeardPlaying, PlayState::Paused},
      {"pause while loading", loading, &RadioState::NotePaused, PlayState::Paused},
      {"continue", paused, &RadioState::NoteContinued, PlayState::Playing},
      // The pause button before the first song: nothing plays, nothing pauses.
      {"pause before any song", [](RadioState&) {}, &RadioState::NotePaused, PlayState::Idle},
      {"continue before any song", [](RadioState&) {}, &RadioState::NoteContinued,
       PlayState::Idle},
      {"pause while waiting", [](RadioState& r) { r.SetWaiting(4); }, &RadioState::NotePaused,
       PlayState::Waiting},
      {"a song ends the wait", [](RadioState& r) { r.SetWaiting(4); }, loading,
       PlayState::Loading},
  };
  for (const Case& c : cases) {
    RadioState radio;
    c.from(radio);
    c.note(radio);
    EXPECT_EQ(radio.play(), c.after) << c.name;
  }
}

TEST(RadioState, TheCountdownIsNewsEverySecondAndGoneWithTheWait) {
  Heard h;
  h.radio.SetWaiting(4);
  h.radio.SetWaiting(4);  // a tick within the same second
  h.radio.SetWaiting(3);
  EXPECT_EQ(h.notices.size(), 2u);
  EXPECT_EQ(h.radio.retrySeconds(), 3);
  h.radio.SetSong(RadioSong{});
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
