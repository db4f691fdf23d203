#include "app/listener_actions.h"

#include <cstdlib>
#include <stop_token>

#include "core/channels.h"
#include "core/control_ids.h"
#include "platform/async/worker.h"
#include "platform/formats/session_cookies.h"
#include "platform/formats/text.h"
#include "radio/song_sequencer.h"
#include "service/listener_requests.h"
#include "service/service_requests.h"

namespace orvane {
namespace {

void MarkHistory(ProgramState& state, const std::string& sid, bool heart) {
  ListenerState& listener = state.listener;
  if (HistorySong* song = listener.history.Find(sid)) {
    song->heart = heart;
    if (!listener.historyPath.empty()) SaveHistory(listener.historyPath, listener.history);
  }
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string Scratch() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && dir[0] == '/') return dir;
  dir = std::getenv("TMPDIR");
  return dir && dir[0] == '/' ? dir : "/tmp";
}

bool SignIn(Context& ctx, std::string session) {
  if (session.empty()) return false;
  KeepSession(ctx.state, std::move(session));
  return true;
}

}  // namespace

Task<void> ToggleHeart(Context& ctx) {
  ProgramState& state = ctx.state;
  // Taken now: whatever comes on while the service is asked, the heart is
  // this song's.
  const std::string sid = state.currentSong.sid;
  const std::uint64_t song = state.radio.songSerial();
  if (sid.empty()) co_return;
  const bool heart = !state.radio.heart();
  if (state.radio.signedIn()) {
    // A report the service did not take leaves the heart as it was.
    const char type = heart ? 'r' : 'u';
    const std::string answer = co_await SendReport(state, type, PlayedSeconds(state));
    if (!ReportTaken(answer)) co_return;
  }
  // The history first: whoever follows the heart reads it there too.
  MarkHistory(state, sid, heart);
  if (state.radio.songSerial() == song) state.radio.SetHeart(heart);
}

Task<void> NeverAgain(Context& ctx) {
  ProgramState& state = ctx.state;
  if (state.currentSong.sid.empty()) co_return;
  if (state.radio.signedIn()) {
    std::string answer = co_await SendReport(state, 'b', PlayedSeconds(state));
    co_await PlayReportAnswer(ctx, std::move(answer));
    co_return;
  }
  state.listener.localBins.insert(state.currentSong.sid);
  co_await PlayNextSong(ctx);
}

Task<bool> SignInFromFirefox(Context& ctx) {
  // The browser's files are read on a thread of their own: a large or
  // hostile database never holds the window.
  Task<std::string> import = OnWorker(
      [home = Home(), scratch = Scratch()](std::stop_token) { return SessionFromFirefox(home, scratch); });
  std::string session = co_await std::move(import);
  co_return SignIn(ctx, std::move(session));
}

bool SignInWithCookieText(Context& ctx, std::string_view text) {
  return SignIn(ctx, SessionFromCookieText(text));
}

Task<void> SignOut(Context& ctx) {
  ForgetSession(ctx.state);
  ctx.state.radio.SetHeart(false);
  for (const ListenerChannel& channel : kListenerChannels) {
    if (ctx.state.channelId != channel.id) continue;
    // The next song comes from a channel an anonymous listener may play.
    ctx.state.radio.SetChannelId(std::string(kStartChannelId));
    co_await FetchChannelInfo(ctx.state);
    ctx.ui.SetCaption(kChannelLabel, kStartChannelLabel);
    break;
  }
}

std::string SignedInText(const ProgramState& state) {
  if (!state.radio.signedIn()) return "未登录";
  return "已登录：" + SessionUserId(state.listener.session);
}

const ListenerChannel* ListenerChannelAt(const ProgramState& state, int index) {
  const int extra = index - static_cast<int>(kChannelItems.size());
  if (!state.radio.signedIn() || extra < 0 ||
      extra >= static_cast<int>(std::size(kListenerChannels)))
    return nullptr;
  return &kListenerChannels[extra];
}

}  // namespace orvane
