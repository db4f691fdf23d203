/*
 * Tests for the song sequencer: PlayNextSong and PlaySimilar run as tasks, then the test reads
 * what reached the UI controls, the current song, the media control's recorded calls and the
 * requests made. SequencerStationTest starts a local station in SetUp and points both service base
 * URLs at it, using a real HttpRequest and a curl GET for covers. PlaySimilarTest instead seeds an
 * album path and serves the album page from the rig's fake GET. The helpers pick fixture songs by
 * album path and strip a prefix from recorded media calls.
 */
#include "radio/song_sequencer.h"

#include <gtest/gtest.h>

#include "core/control_ids.h"
#include "http/http_request.h"
#include "platform/formats/text.h"
#include "platform/net/curl_http_getter.h"
#include "support/run_task.h"
#include "support/song_test_rig.h"
#include "station/station.h"
#include "station/station_fixtures.h"

namespace orvane {
namespace {

using station::Endpoint;
using station::SongFixture;
using station::Station;

// Gives the first fixture with a non-empty title whose album does or does not contain "subject".
// If none matches, it records a failure and falls back to the first fixture song, so callers still
// get a reference.
const SongFixture& SongWhere(bool albumHasSubject) {
  for (const SongFixture& s : Station::Songs())
    if (ContainsText(s.album, "subject") == albumHasSubject && !s.title.empty()) return s;
  ADD_FAILURE() << "no fixture song with subject=" << albumHasSubject;
  return Station::Songs().front();
}

// rfind(prefix, 0) matches only at position 0, so only calls that begin with the prefix are kept,
// with the prefix cut off. For example, "SetVolume:37" with the prefix "SetVolume:" gives "37".
std::vector<std::string> CallsStartingWith(const FakeMediaControl& m, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& c : m.calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
  return out;
}

// The sequencer against the local station, with the real request object and
// the real GET for covers.
struct SequencerStationTest : ::testing::Test {
  Station station;
  CurlHttpGetter getter;
  SongRig rig;
  // Members are built in declaration order, so station, getter and rig already exist when ctx
  // takes references to them.
  Context ctx{rig.state, rig.ui, rig.screen, rig.clipboard, rig.shell, getter, "."};

  void SetUp() override {
    // An ASSERT in SetUp ends the test when the station cannot start.
    ASSERT_TRUE(station.Start());
    // Replaces the rig's request object with a real one, so the calls go out to the local station.
    rig.state.httpRequest = std::make_unique<HttpRequest>();
    rig.state.service.api = station.BaseUrl();
    rig.state.service.music = station.BaseUrl();
    // The value 37 is checked later as the only SetVolume call.
    rig.state.radio.SetVolume(37);
  }
};

TEST_F(SequencerStationTest, PutsTheSongOn) {
  const SongFixture& song = SongWhere(true);
  station.QueueSongs({song.sid});
  ASSERT_TRUE(RunTask(PlayNextSong(ctx)));

  // The lyric label, the window caption and the overlay all expect this "title - artist" text.
  const std::string titleAndArtist = song.title + " - " + song.artist;
  EXPECT_EQ(rig.c(kTitleLabel).caption, song.title);
  EXPECT_EQ(rig.c(kLyricLabel).caption, titleAndArtist);
  EXPECT_EQ(rig.c(kBitRateLabel).caption, song.kbps + "Kbps");
  EXPECT_EQ(rig.c(Ui::kWindow).caption, titleAndArtist);
  EXPECT_EQ(rig.overlay->texts, std::vector<std::string>{titleAndArtist});

  const CurrentSong& cur = rig.state.currentSong;
  EXPECT_EQ(cur.status, kNowPlaying);
  EXPECT_EQ(cur.sid, song.sid);
  EXPECT_EQ(cur.ssid, song.ssid);
  EXPECT_EQ(cur.album, song.album);
  EXPECT_EQ(cur.info(2), song.albumtitle);
  EXPECT_EQ(cur.info(4), song.artist);
  EXPECT_EQ(cur.info(6), song.title);
  EXPECT_EQ(cur.info(1), cur.info(3));
  // Slashes in the song info are JSON-escaped as "\/", so they are undone before the path is
  // searched.
  EXPECT_NE(UndoJsonSlashes(cur.info(1)).find("/covers/" + song.coverFile), std::string::npos);
  EXPECT_NE(UndoJsonSlashes(cur.info(5)).find("/audio/" + song.audioFile), std::string::npos);

  // The cover's bytes went into the picture box.
  ASSERT_EQ(station.Requests(Endpoint::Cover).size(), 1u);
  EXPECT_TRUE(rig.ui.HasPicture(kCover));
  EXPECT_NE(rig.c(kCover).picture, "placeholder");

  // The stream, then the volume; no separate Play.
  const std::vector<std::string> urls = CallsStartingWith(*rig.media, "SetUrl:");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(UndoJsonSlashes(urls[0]), UndoJsonSlashes(cur.info(5)));
  EXPECT_EQ(CallsStartingWith(*rig.media, "SetVolume:"), std::vector<std::string>{"37"});
  EXPECT_TRUE(CallsStartingWith(*rig.media, "Play").empty());

  // The lyric of this song, asked for with its identifiers.
  EXPECT_EQ(cur.lyricResponse, song.lyricResponse);
  const auto lyricRequests = station.Requests(Endpoint::Lyric);
  ASSERT_EQ(lyricRequests.size(), 1u);
  EXPECT_EQ(lyricRequests[0].params.at("sid"), song.sid);
  EXPECT_EQ(lyricRequests[0].params.at("ssid"), song.ssid);

  // The playing look with the indicator running, as the window follows it.
  EXPECT_TRUE(rig.state.radio.indicatorRunning());
  EXPECT_FALSE(rig.state.radio.pausedLook());
  // The state stays Loading, because the stream was only handed over and never played.
  EXPECT_EQ(rig.state.radio.play(), PlayState::Loading);
  EXPECT_EQ(rig.c(kLyricTimer).period, 500);
  EXPECT_TRUE(rig.c(kSimilarButton).visible);
  EXPECT_EQ(rig.c(kCover).pointer, MousePointer::Hand);
}

TEST_F(SequencerStationTest, SimilarButtonAndHandCursorFollowTheAlbumPath) {
  station.QueueSongs({SongWhere(true).sid, SongWhere(false).sid, SongWhere(true).sid});
  // A "subject" album shows the similar button and a hand pointer; the song in between hides the
  // button and resets the pointer.
  const bool wantSimilar[] = {true, false, true};
  for (bool want : wantSimilar) {
    ASSERT_TRUE(RunTask(PlayNextSong(ctx)));
    EXPECT_EQ(rig.c(kSimilarButton).visible, want);
    EXPECT_EQ(rig.c(kCover).pointer, want ? MousePointer::Hand : MousePointer::Default);
  }
  // Writing 500 to a running timer leaves it running: started once.
  EXPECT_EQ(rig.c(kLyricTimer).periodWrites, 1);
}

TEST_F(SequencerStationTest, UnreachableServiceShowsOnlyTheFixedParts) {
  // A stale album and a visible button, which a failed fetch must clear.
  rig.state.currentSong.album = "\\/subject\\/1\\/";
  rig.ui.SetVisible(kSimilarButton, true);
  // With the station stopped, every request fails and only the fixed text parts remain.
  station.Stop();
  ASSERT_TRUE(RunTask(PlayNextSong(ctx)));

  EXPECT_EQ(rig.c(kTitleLabel).caption, "");
  EXPECT_EQ(rig.c(kLyricLabel).caption, " - ");
  EXPECT_EQ(rig.c(kBitRateLabel).caption, "Kbps");
  EXPECT_EQ(rig.c(Ui::kWindow).caption, " - ");
  EXPECT_EQ(rig.overlay->texts, std::vector<std::string>{" - "});
  EXPECT_FALSE(rig.ui.HasPicture(kCover));
  // SetUrl is still called once, with an empty URL.
  EXPECT_EQ(CallsStartingWith(*rig.media, "SetUrl:"), std::vector<std::string>{""});
  EXPECT_EQ(rig.state.currentSong.status, kNowPlaying);
  EXPECT_EQ(rig.state.currentSong.album, "");
  EXPECT_FALSE(rig.c(kSimilarButton).visible);
  EXPECT_EQ(rig.c(kCover).pointer, MousePointer::Default);
  EXPECT_EQ(rig.c(kLyricTimer).period, 500);
}

TEST_F(SequencerStationTest, PlaySimilarFollowsTheAlbumPageToItsChannel) {
  const SongFixture& song = SongWhere(true);
  station.QueueSongs({song.sid});
  ASSERT_TRUE(RunTask(PlayNextSong(ctx)));
  // The album path is unescaped and then matched against "/subject/<albumId>/" to find the album's
  // channel.
  const std::string albumPath = UndoJsonSlashes(song.album);
  const station::AlbumFixture* album = nullptr;
  for (const auto& a : station::Albums())
    if (albumPath == "/subject/" + a.albumId + "/") album = &a;
  ASSERT_NE(album, nullptr);
  // Without this guard, a channel named after the artist would let the label check pass for the
  // wrong reason.
  ASSERT_NE(album->channelName, song.artist);

  ASSERT_TRUE(RunTask(PlaySimilar(ctx)));
  ASSERT_EQ(station.Requests(Endpoint::AlbumPage).size(), 1u);
  EXPECT_EQ(rig.state.channelId, album->cid);
  EXPECT_EQ(rig.state.channelName, album->channelName);
  // Labelled with the artist, not with the name the service gave the channel.
  EXPECT_EQ(rig.c(kChannelLabel).caption, song.artist + " MHz");
  EXPECT_EQ(rig.ui.waits, (std::vector<int>{100, 100}));
  // The playlist fetched after the switch asks for the album's channel.
  EXPECT_EQ(station.Requests(Endpoint::Playlist).back().params.at("channel"), album->cid);
}

// PlaySimilar with the album page served by a fake GET: the page decides the
// channel, the label names the artist.
struct PlaySimilarTest : ::testing::Test {
  SongRig rig;
  void SetUp() override {
    // A JSON-escaped album path. The fake page links to cid 22009, with "&amp;" encoded as it
    // would be in HTML.
    rig.state.currentSong.album = "\\/subject\\/2170967\\/";
    rig.state.currentSong.info(4) = "Some Artist";
    rig.state.radio.SetChannelId("5");
    rig.http.bodies["https://music.example/subject/2170967/"] =
        "<a href=\"https://douban.fm/?cid=22009&amp;from_=music_subject\">similar</a>";
  }
};

TEST_F(PlaySimilarTest, SwitchesToThePagesChannel) {
  std::vector<std::string> channelDuringWaits;
  // Records the channel at each wait, so the test can see when the switch becomes visible.
  rig.ui.onWait = [&](int) { channelDuringWaits.push_back(rig.state.channelId); };
  RunNow(PlaySimilar(rig.ctx));

  // The unescaped album path is joined to the music base URL.
  EXPECT_EQ(rig.http.requested.front(), "https://music.example/subject/2170967/");
  EXPECT_EQ(rig.state.channelId, "22009");
  EXPECT_EQ(rig.ui.waits, (std::vector<int>{100, 100}));
  // Other handlers running in the waits see the old channel, then the new one.
  EXPECT_EQ(channelDuringWaits, (std::vector<std::string>{"5", "22009"}));
  EXPECT_EQ(rig.c(kChannelLabel).caption, "Some Artist MHz");
  // Then the next song: the stream was handed over and the timer runs.
  EXPECT_EQ(CallsStartingWith(*rig.media, "SetUrl:").size(), 1u);
  EXPECT_EQ(rig.c(kLyricTimer).period, 500);
}

TEST_F(PlaySimilarTest, LabelNamesTheArtistWhoseAlbumChoseTheChannel) {
  // A song change inside a wait replaces the artist slot.
  rig.ui.onWait = [&](int) { rig.state.currentSong.info(4) = "Someone Else"; };
  RunNow(PlaySimilar(rig.ctx));
  EXPECT_EQ(rig.c(kChannelLabel).caption, "Some Artist MHz");
}

TEST_F(PlaySimilarTest, PageWithoutLinkOrOffSiteAlbumGivesTheEmptyChannel) {
  struct Case {
    const char* name;
    std::string album;
    bool fetched;
  };
  // fetched false means the album path is never requested: it is not treated as a page on the
  // site.
  const Case cases[] = {
      {"page without cid", "\\/subject\\/404\\/", true},
      {"user-info host", "@elsewhere.example\\/subject\\/1\\/", false},
      {"scheme-relative path", "\\/\\/evil.example\\/subject", false},
      {"backslash", "\\\\evil.example\\subject", false},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, so the request counts and waits do not carry over.
    SongRig r;
    r.state.radio.SetChannelId("5");
    r.state.currentSong.album = c.album;
    RunNow(PlaySimilar(r.ctx));
    EXPECT_EQ(r.state.channelId, "") << c.name;
    EXPECT_EQ(r.ui.waits, (std::vector<int>{100, 100})) << c.name;
    // No service here: the only GET is the album page, when it stays on the site.
    EXPECT_EQ(r.http.requested.size(), c.fetched ? 1u : 0u) << c.name;
    // With no artist, the label is just the " MHz" suffix.
    EXPECT_EQ(r.c(kChannelLabel).caption, " MHz") << c.name;
  }
}

}  // namespace
}  // namespace orvane
