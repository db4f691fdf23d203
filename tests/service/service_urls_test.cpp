// The request URLs: the channel table's ids and the service's ordinary values
// give the same bytes as ever, and a value the service sent back stays one
// value of the query whatever it holds.

#include <gtest/gtest.h>

#include "core/channels.h"
#include "http/http_request.h"
#include "overlay/lyrics_window.h"
#include "player/media_player.h"
#include "service/listener_requests.h"
#include "service/service_requests.h"
#include "station/station.h"

namespace orvane {
namespace {

constexpr char kApi[] = "https://douban.fm";
// The fixed tail of every playlist URL; the client value is already percent-encoded, with %3A for
// ':' and %7C for '|'.
constexpr char kQuery[] =
    "&kbps=128&client=s%3Amainsite%7Cy%3A3.0&app_name=radio_website&version=100";

TEST(ServiceUrls, OrdinaryValuesGiveTheSameBytes) {
  ProgramState state;
  state.service.api = kApi;
  // Separator rows in the channel table carry no id and are skipped.
  for (const ChannelItem& item : kChannelItems) {
    if (item.isSeparator()) continue;
    state.radio.SetChannelId(std::string(item.id));
    EXPECT_EQ(ChannelInfoUrl(state),
              std::string(kApi) + "/j/v2/channel_info?id=" + state.channelId);
    EXPECT_EQ(PlaylistUrl(state),
              std::string(kApi) + "/j/v2/playlist?channel=" + state.channelId + kQuery + "&type=n");
  }
  // Ids outside the table must still produce plain channel-info URLs.
  for (const char* listenerChannel : {"-3", "0"}) {
    state.radio.SetChannelId(listenerChannel);
    EXPECT_EQ(ChannelInfoUrl(state),
              std::string(kApi) + "/j/v2/channel_info?id=" + state.channelId);
  }
  state.radio.SetChannelId("-10");
  state.currentSong.sid = "1561200";
  state.currentSong.ssid = "3cb9";
  EXPECT_EQ(LyricUrl(state), std::string(kApi) + "/j/v2/lyric?sid=1561200&ssid=3cb9");
  // pt is written with one decimal, so 12.34 becomes "12.3".
  EXPECT_EQ(ReportUrl(state, 'r', 12.34), std::string(kApi) + "/j/v2/playlist?channel=-10" +
                                              kQuery + "&type=r&sid=1561200&pt=12.3");
}

TEST(ServiceUrls, AValueFromTheServiceStaysOneValue) {
  struct Case {
    const char* value;
    const char* inUrl;
  };
  // Each value must come out percent-encoded as inUrl. The first row shows why: left raw,
  // "&type=b&sid=666" would add a second type and sid to a report. The unreserved characters A-Z,
  // a-z, 0-9, "-", "_", "." and "~" pass unchanged, and multi-byte UTF-8 is encoded byte by byte.
  const Case cases[] = {
      {"1001&type=b&sid=666", "1001%26type%3Db%26sid%3D666"},  // a heart is no bin request
      {"1001#x", "1001%23x"},                                  // pt stays in the query
      {"10 01", "10%2001"},
      {"a/b?c", "a%2Fb%3Fc"},
      {"100%", "100%25"},
      {"歌", "%E6%AD%8C"},
      {"\r\nX: 1", "%0D%0AX%3A%201"},
      {"A-z_0.9~", "A-z_0.9~"},
  };
  ProgramState state;
  state.service.api = kApi;
  // Every value goes into all four URL builders, so none of them can skip the encoding.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    state.radio.SetChannelId(c.value);  // a channel id taken from an album page
    state.currentSong.sid = c.value;
    state.currentSong.ssid = c.value;
    EXPECT_EQ(ChannelInfoUrl(state), std::string(kApi) + "/j/v2/channel_info?id=" + c.inUrl);
    EXPECT_EQ(PlaylistUrl(state),
              std::string(kApi) + "/j/v2/playlist?channel=" + c.inUrl + kQuery + "&type=n");
    EXPECT_EQ(LyricUrl(state),
              std::string(kApi) + "/j/v2/lyric?sid=" + c.inUrl + "&ssid=" + c.inUrl);
    // A whole-number time still keeps its decimal: 1.0 gives "pt=1.0".
    EXPECT_EQ(ReportUrl(state, 'r', 1.0), std::string(kApi) + "/j/v2/playlist?channel=" + c.inUrl +
                                              kQuery + "&type=r&sid=" + c.inUrl + "&pt=1.0");
  }
}

// Over real HTTP: what the service receives is the value as it was sent.
TEST(ServiceUrls, TheServiceReceivesTheValueWhole) {
  station::Station station;
  ASSERT_TRUE(station.Start());
  ProgramState state;
  state.service.api = station.BaseUrl();
  state.radio.SetChannelId("-10");
  HttpRequest request;
  // These three values would break a raw query in three ways: an extra parameter, a fragment
  // cutting off pt, and a space.
  for (const std::string sid : {"1001&type=b&sid=666", "1001#x", "10 01"}) {
    SCOPED_TRACE(sid);
    // Clearing before each value makes the counts below per value, so each must be exactly one
    // report and one lyric request.
    station.ClearRequests();
    state.currentSong.sid = sid;
    state.currentSong.ssid = "3cb9";
    request.Open(ReportUrl(state, 'r', 2.0));
    request.Send();
    request.Open(LyricUrl(state));
    request.Send();
    const auto reports = station.Requests(station::Endpoint::Playlist);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].params.at("type"), "r");
    // The station decodes the query, so equality with the original sid shows the value arrived
    // whole.
    EXPECT_EQ(reports[0].params.at("sid"), sid);
    EXPECT_EQ(reports[0].params.at("pt"), "2.0");
    const auto lyrics = station.Requests(station::Endpoint::Lyric);
    ASSERT_EQ(lyrics.size(), 1u);
    EXPECT_EQ(lyrics[0].params.at("sid"), sid);
    EXPECT_EQ(lyrics[0].params.at("ssid"), "3cb9");
  }
}

}  // namespace
}  // namespace orvane
