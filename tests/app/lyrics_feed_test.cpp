// What a status bar prints of the overlay's line: the line itself while a
// song has lines with times, "♪ 标题 - 艺术家" before its first line and all
// along for a song without them; one line, no control characters; the JSON
// form escaped as JSON wants.
#include "app/lyrics_feed.h"

#include <gtest/gtest.h>

#include <string>

#include "core/program_state.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "player/media_player.h"

namespace orvane {
namespace {

struct Case {
  const char* what;
  bool song;
  const char* lyric;  // the lyric response kept for the song
  const char* line;   // what the overlay was given
  const char* text;   // what the bar shows
};

TEST(LyricsFeed, TheBarShowsTheLineOrNamesTheSong) {
  const Case cases[] = {
      {"before any song: the overlay's own line", false, "", "欢迎进入Orvane", "欢迎进入Orvane"},
      {"a timed line", true, "[00:21.00]第一行", "第一行", "第一行"},
      {"the song named before its first line", true, "[00:21.00]第一行",
       "Hells Bells - AC/DC", "♪ Hells Bells - AC/DC"},
      {"no lyric at all", true, "", "暂无歌词", "♪ Hells Bells - AC/DC"},
      {"lines without times", true, "{\"lyric\":\"一行\"}", "当前歌词不支持滚动",
       "♪ Hells Bells - AC/DC"},
      {"control characters and breaks", true, "[00:01.00]x", "a\x1b[31mb\tc\nd", "a[31mb c d"},
      {"markup stays text", true, "[00:01.00]x", "<img src=/dev/zero><b>x</b>",
       "<img src=/dev/zero><b>x</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramState state;
    if (c.song) {
      RadioSong song;
      song.title = "Hells Bells";
      song.artist = "AC\\/DC";  // raw, as the service writes it
      song.sid = "1001";
      state.radio.StartSong(song);
      state.radio.NoteHeardPlaying();
      state.currentSong.lyricResponse = c.lyric;
    }
    const FeedState feed = TakeFeedState(state, c.line);
    EXPECT_EQ(feed.text, c.text);
    EXPECT_EQ(feed.playing, c.song);
    EXPECT_EQ(feed.artist, c.song ? "AC/DC" : "");
  }
}

TEST(LyricsFeed, JsonIsOneObjectALineWithItsEscapes) {
  const FeedState feed{"say \"hi\" \\ \x01", "标题", "", false};
  EXPECT_EQ(FeedJson(feed),
            R"({"text":"say \"hi\" \\ \u0001","title":"标题","artist":"","playing":false})");
}

}  // namespace
}  // namespace orvane
