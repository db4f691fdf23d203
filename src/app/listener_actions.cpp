#include "app/listener_actions.h"

#include <cstdlib>
#include <stop_token>

#include "platform/formats/import_finding.h"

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
    SaveListenHistory(listener);
  }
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

Task<BrowserSession> SignInFromBrowser(Context& ctx, std::optional<BrowserKind> only) {
  BrowserPlaces places = DefaultBrowserPlaces();
  places.only = only;
  const ImportDeadline deadline = ImportClock::now() + kImportTimeLimit;
  // The browsers' files and the keyring are read on a thread of their own:
  // a large or hostile database, or a keyring that does not answer, never
  // holds the window.
  Task<BrowserSession> import = OnWorker([places = std::move(places), deadline](std::stop_token stop) {
    return ImportBrowserSession(places, stop, deadline);
  });
  BrowserSession found = co_await std::move(import);
  if (found.outcome == ImportOutcome::kSignedIn) SignIn(ctx, found.session);
  co_return found;
}

std::string BrowserSignInText(const ProgramState& state, const BrowserSession& result) {
  if (result.outcome != ImportOutcome::kSignedIn) {
    const char* home = std::getenv("HOME");
    std::string text = ImportMessage(result);
    const std::string looked = LookedPlacesText(result, home ? home : "");
    if (!looked.empty()) text += "\n\n" + looked;
    return text;
  }
  return SignedInFromBrowserText(SessionUserId(state.listener.session), result.browser,
                                 result.profile);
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
  const ListenerState& listener = state.listener;
  std::string text =
      state.radio.signedIn() ? "已登录：" + SessionUserId(listener.session) : std::string("未登录");
  for (const std::string* problem : {&listener.sessionNotSaved, &listener.historyNotSaved})
    if (!problem->empty()) text += "（" + *problem + "）";
  return text;
}

const ListenerChannel* ListenerChannelAt(const ProgramState& state, int index) {
  const int extra = index - static_cast<int>(kChannelItems.size());
  if (!state.radio.signedIn() || extra < 0 ||
      extra >= static_cast<int>(std::size(kListenerChannels)))
    return nullptr;
  return &kListenerChannels[extra];
}

}  // namespace orvane
