// The service slice over a real HttpRequest and the station: each value of
// the three responses lands where it belongs, and with the network down every
// destination is emptied.

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "platform/formats/text.h"
#include "platform/net/curl_http_getter.h"
#include "player/media_player.h"
#include "service/service_requests.h"
#include "support/run_task.h"
#include "station/station.h"

namespace orvane {
namespace {

using station::Station;

// The size check comes first so substr never starts before the beginning of a string shorter than
// tail.
bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class ServiceFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The station must be serving before BaseUrl is read; ASSERT stops SetUp, and so the test, if
    // it cannot start.
    ASSERT_TRUE(station_.Start());
    state_.service.api = station_.BaseUrl();
    state_.service.music = station_.BaseUrl();
    state_.httpRequest = std::make_unique<HttpRequest>();
    state_.radio.SetChannelId("-10");
  }
  Station station_;
  ProgramState state_;
};

TEST_F(ServiceFetchTest, ChannelInfoSetsTheChannelName) {
  // The expected name comes from station::Channels, so the test follows the station's own table
  // rather than fixed strings.
  for (const char* id : {"-10", "1"}) {
    SCOPED_TRACE(id);
    state_.radio.SetChannelId(id);
    RunTask(FetchChannelInfo(state_));
    std::string expected;
    for (const auto& channel : station::Channels())
      if (channel.id == id) expected = channel.name;
    // Without this guard, an id missing from the table would give "" and match a channelName that
    // the fetch had emptied.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(state_.channelName, expected);
  }
  const auto requests = station_.Requests(station::Endpoint::ChannelInfo);
  // Both fetches reached the station in order, and the first one carried the id as sent.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].params.at("id"), "-10");
}

TEST_F(ServiceFetchTest, PlaylistAndLyricLandInTheirDestinations) {
  const station::SongFixture& song = Station::Songs().front();
  // Only this song is queued, so the playlist answer must describe exactly this fixture.
  station_.QueueSongs({song.sid});

  const PlaylistSong fetched = RunTask(FetchPlaylist(state_));
  EXPECT_EQ(fetched.albumtitle, song.albumtitle);
  EXPECT_EQ(fetched.title, song.title);
  EXPECT_EQ(fetched.artist, song.artist);
  EXPECT_EQ(state_.currentSong.sid, song.sid);
  EXPECT_EQ(state_.currentSong.ssid, song.ssid);
  EXPECT_EQ(state_.currentSong.kbps, song.kbps);
  EXPECT_EQ(state_.currentSong.album, song.album);
  // The two URLs come with their JSON escapes and lead, once undone, to the
  // station's own files.
  EXPECT_TRUE(EndsWith(UndoJsonSlashes(fetched.url), "/audio/" + song.audioFile)) << fetched.url;
  EXPECT_TRUE(EndsWith(UndoJsonSlashes(fetched.picture), "/covers/" + song.coverFile))
      << fetched.picture;
  // The raw URL still carries escaped slashes, which proves the EndsWith checks above passed only
  // after UndoJsonSlashes.
  EXPECT_TRUE(ContainsText(fetched.url, "\\/"));
  CurlHttpGetter getter;
  // Fetching the URL as given, escapes included, still returns bytes from the station.
  EXPECT_FALSE(RunTask(getter.Get(fetched.url)).empty());
  EXPECT_FALSE(RunTask(getter.Get(fetched.picture)).empty());

  RunTask(FetchLyric(state_));
  EXPECT_EQ(state_.currentSong.lyricResponse, song.lyricResponse);
  const auto lyric = station_.Requests(station::Endpoint::Lyric);
  ASSERT_EQ(lyric.size(), 1u);
  // The lyric request reuses the sid and ssid that FetchPlaylist stored in currentSong.
  EXPECT_EQ(lyric[0].params.at("sid"), song.sid);
  EXPECT_EQ(lyric[0].params.at("ssid"), song.ssid);
  // The lyric field: the raw text between its key and "name", escapes kept.
  const std::string& text = state_.currentSong.lyricText;
  EXPECT_FALSE(text.empty());
  // Rebuilding the field from its key and the following "name" key shows lyricText is the raw
  // slice, with no unescaping.
  EXPECT_TRUE(ContainsText(song.lyricResponse, "\"lyric\":\"" + text + "\",\"name\""));
}

TEST_F(ServiceFetchTest, NetworkDownEmptiesEveryDestination) {
  // Each destination is seeded with "old", so an empty value afterwards proves it was cleared, not
  // merely left at its default.
  state_.radio.SetChannelName("old");
  CurrentSong& current = state_.currentSong;
  current.sid = current.ssid = current.kbps = current.album = "old";
  current.lyricResponse = current.lyricText = "old";
  // With the station down, every request below fails at the network level.
  station_.Stop();

  RunTask(FetchChannelInfo(state_));
  const PlaylistSong fetched = RunTask(FetchPlaylist(state_));
  RunTask(FetchLyric(state_));

  EXPECT_EQ(state_.channelName, "");
  EXPECT_EQ(fetched.albumtitle, "");
  EXPECT_EQ(fetched.title, "");
  EXPECT_EQ(fetched.artist, "");
  EXPECT_EQ(fetched.url, "");
  EXPECT_EQ(fetched.picture, "");
  EXPECT_EQ(current.sid, "");
  EXPECT_EQ(current.ssid, "");
  EXPECT_EQ(current.kbps, "");
  EXPECT_EQ(current.album, "");
  EXPECT_EQ(current.lyricResponse, "");
  EXPECT_EQ(current.lyricText, "");
}

}  // namespace
}  // namespace orvane
