#include "service/service_requests.h"

#include "http/http_request.h"
#include "platform/formats/percent_encoding.h"
#include "platform/formats/text.h"
#include "service/listener_requests.h"

namespace orvane {
namespace {

// The start marker of key K: "K":"  — the end marker of a value that the
// service follows with key N: ","N
std::string Key(std::string_view k) {
  std::string m;
  m.reserve(k.size() + 4);
  m.append("\"").append(k).append("\":\"");
  return m;
}
std::string Next(std::string_view n) {
  std::string m;
  m.reserve(n.size() + 3);
  m.append("\",\"").append(n);
  return m;
}

std::string Field(std::string_view response, std::string_view key, std::string_view next) {
  return TextBetween(response, Key(key), Next(next));
}

}  // namespace

std::string TextBetween(std::string_view source, std::string_view startMarker,
                        std::string_view endMarker, int fromPosition, bool ignoreCase) {
  const std::string start = ReplaceAll(startMarker, "#引号", "\"");
  const std::string end = ReplaceAll(endMarker, "#引号", "\"");
  const std::size_t from = fromPosition < 1 ? 1 : static_cast<std::size_t>(fromPosition);
  const MarkerSpan span = FindMarkers(source, start, end, from, ignoreCase);
  if (span.start == 0 || span.end == 0) return {};
  return std::string(source.substr(span.valueStart - 1, span.end - span.valueStart));
}

// The values are percent-encoded: a channel id from an album page or a sid
// from the last answer is the service's text, and a '&' or '#' in it must not
// reach the query as one. The channel table's ids and the service's ordinary
// sids (digits, letters, '-') come out as they went in.
std::string ChannelInfoUrl(const ProgramState& state) {
  return state.service.api + "/j/v2/channel_info?id=" + PercentEncoded(state.channelId);
}

std::string PlaylistUrl(const ProgramState& state) {
  return state.service.api + "/j/v2/playlist?channel=" + PercentEncoded(state.channelId) +
         "&kbps=128&client=s%3Amainsite%7Cy%3A3.0&app_name=radio_website&version=100&type=n";
}

std::string LyricUrl(const ProgramState& state) {
  return state.service.api + "/j/v2/lyric?sid=" + PercentEncoded(state.currentSong.sid) +
         "&ssid=" + PercentEncoded(state.currentSong.ssid);
}

Task<std::string> ServiceRequest(HttpRequest* request, std::string url) {
  if (request == nullptr) co_return std::string();
  request->Open("GET", url);
  co_await request->AwaitSend();
  co_return request->ResponseText();
}

std::string ExtractChannelName(std::string_view response) {
  return Field(response, "name", "cover");
}

PlaylistSong ExtractPlaylist(std::string_view response, CurrentSong& current) {
  PlaylistSong song;
  song.albumtitle = Field(response, "albumtitle", "url");
  song.title = Field(response, "title", "sid");
  song.artist = Field(response, "artist", "is_royal");
  song.url = Field(response, "url", "file_ext");
  song.picture = Field(response, "picture", "update_time");
  current.sid = Field(response, "sid", "sha256");
  current.ssid = Field(response, "ssid", "title");
  current.kbps = Field(response, "kbps", "available_formats");
  current.album = Field(response, "album", "ssid");
  return song;
}

std::string ExtractLyricText(std::string_view response) {
  return Field(response, "lyric", "name");
}

// Signed out, ListenerServiceRequest is ServiceRequest itself.
Task<void> FetchChannelInfo(ProgramState& state) {
  std::string url = ChannelInfoUrl(state);
  const std::string response = co_await ListenerServiceRequest(state, std::move(url));
  state.radio.SetChannelName(ExtractChannelName(response));
}

Task<PlaylistSong> FetchPlaylist(ProgramState& state) {
  std::string url = PlaylistUrl(state);
  const std::string response = co_await ListenerServiceRequest(state, std::move(url));
  co_return TakePlaylist(state, response);
}

PlaylistSong TakePlaylist(ProgramState& state, std::string_view response) {
  state.radio.SetHeart(state.radio.signedIn() && ExtractLike(response));
  return ExtractPlaylist(response, state.currentSong);
}

Task<void> FetchLyric(ProgramState& state) {
  std::string url = LyricUrl(state);
  const std::string response = co_await ListenerServiceRequest(state, std::move(url));
  state.currentSong.lyricResponse = response;
  state.currentSong.lyricText = ExtractLyricText(response);
}

}  // namespace orvane
