#include "app/listener_actions.h"

#include <cstdlib>

#include "core/channels.h"
#include "core/control_ids.h"
#include "platform/formats/private_file.h"
#include "platform/formats/session_cookies.h"
#include "platform/formats/text.h"
#include "platform/session/secret_store.h"
#include "service/listener_requests.h"
#include "service/service_requests.h"
#include "service/song_sequencer.h"

namespace orvane {
namespace {

constexpr std::size_t kSessionFileMaxBytes = 4096;

void MarkHistory(ProgramState& state, bool heart) {
  ListenerState& listener = state.listener;
  if (HistorySong* song = listener.history.Find(state.currentSong.sid)) {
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

void LoadListener(ProgramState& state, const std::string& settingsDirectory) {
  ListenerState& listener = state.listener;
  if (settingsDirectory.empty()) return;
  listener.sessionPath = settingsDirectory + "/" + kSessionFileName;
  listener.historyPath = settingsDirectory + "/" + kHistoryFileName;
  listener.secretStore = SecretStoreAvailable();
  std::string kept;
  if (listener.secretStore) {
    kept = ReadSecret(kSessionSecretKey).value_or("");
  }
  // A session kept in the file before the store was there is still read.
  if (kept.empty()) ReadPrivateFile(listener.sessionPath, kSessionFileMaxBytes, kept);
  listener.session = SessionFromCookieText(kept);
  state.radio.SetSignedIn(listener.signedIn());
  listener.history = LoadHistory(listener.historyPath);
}

void ToggleHeart(Context& ctx) {
  ProgramState& state = ctx.state;
  if (state.currentSong.sid.empty()) return;
  if (state.listener.signedIn()) {
    const char type = state.radio.heart() ? 'u' : 'r';
    // A report the service did not take leaves the heart as it was.
    if (!ReportTaken(SendReport(state, type, PlayedSeconds(state)))) return;
  }
  // The history first: whoever follows the heart reads it there too.
  const bool heart = !state.radio.heart();
  MarkHistory(state, heart);
  state.radio.SetHeart(heart);
}

void NeverAgain(Context& ctx) {
  ProgramState& state = ctx.state;
  if (state.currentSong.sid.empty()) return;
  if (state.listener.signedIn()) {
    PlayReportAnswer(ctx, SendReport(state, 'b', PlayedSeconds(state)));
    return;
  }
  state.listener.localBins.insert(state.currentSong.sid);
  PlayNextSong(ctx);
}

bool SignInFromFirefox(Context& ctx) {
  return SignIn(ctx, SessionFromFirefox(Home(), Scratch()));
}

bool SignInWithCookieText(Context& ctx, std::string_view text) {
  return SignIn(ctx, SessionFromCookieText(text));
}

void SignOut(Context& ctx) {
  ForgetSession(ctx.state);
  ctx.state.radio.SetHeart(false);
  for (const ListenerChannel& channel : kListenerChannels) {
    if (ctx.state.channelId != channel.id) continue;
    // The next song comes from a channel an anonymous listener may play.
    ctx.state.channelId = std::string(kStartChannelId);
    FetchChannelInfo(ctx.state);
    ctx.state.radio.SetChannel(ctx.state.channelId, ctx.state.channelName);
    ctx.ui.SetCaption(kChannelLabel, kStartChannelLabel);
  }
}

std::string SignedInText(const ProgramState& state) {
  if (!state.listener.signedIn()) return "未登录";
  return "已登录：" + SessionUserId(state.listener.session);
}

const ListenerChannel* ListenerChannelAt(const ProgramState& state, int index) {
  const int extra = index - static_cast<int>(kChannelItems.size());
  if (!state.listener.signedIn() || extra < 0 ||
      extra >= static_cast<int>(std::size(kListenerChannels)))
    return nullptr;
  return &kListenerChannels[extra];
}

}  // namespace orvane
