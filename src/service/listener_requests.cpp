/*
 * Sends the listener's requests with the session cookies, builds report URLs, and reads small
 * answers. KeepSession and ForgetSession are the only functions here that change the stored
 * session and the signed-in flag.
 */
#include "service/listener_requests.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "http/http_request.h"
#include "platform/formats/percent_encoding.h"
#include "platform/formats/network_address.h"
#include "platform/formats/session_cookie_jar.h"
#include "platform/formats/session_cookies.h"
#include "service/service_requests.h"

namespace orvane {

Task<std::string> ListenerServiceRequest(ProgramState& state, std::string url) {
  HttpRequest* request = state.httpRequest.get();
  // Signed out, or with no request object, the request goes through ServiceRequest and the session
  // is not touched.
  if (!state.radio.signedIn() || request == nullptr) {
    std::string plain = co_await ServiceRequest(request, std::move(url));
    co_return plain;
  }
  request->ReplaceCookies(state.listener.session);
  request->Open("GET", url);
  request->SendStoredCookies();
  co_await request->AwaitSend();
  std::string text = request->ResponseText();
  // The session takes only the service's valid lines for its three cookies;
  // it ends only when the service ends it.
  const std::string answered = request->GetUrl();
  // Cookies are checked against the host of the answered URL, or the requested URL when GetUrl is
  // empty, the API host, and the current time.
  const SessionAfterAnswer after = ApplySetCookies(
      state.listener.session, request->GetSetCookieLines(),
      {UrlHost(answered.empty() ? std::string_view(url) : std::string_view(answered)),
       UrlHost(state.service.api), static_cast<std::int64_t>(std::time(nullptr))});
  // endedByService is set before ForgetSession, which leaves it set. Only KeepSession clears it
  // again.
  if (after.ended || AnswerSaysNotLoggedIn(text)) {
    state.listener.endedByService = true;
    ForgetSession(state);
  } else if (after.session != state.listener.session) {
    KeepSession(state, after.session);
  }
  co_return text;
}

std::string PlayedSecondsText(double seconds) {
  // NaN, infinity and negative values become 0. The cap keeps "%.1f" within the buffer, so 12.34
  // gives "12.3".
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (seconds > 1e7) seconds = 1e7;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

std::string ReportUrl(const ProgramState& state, char type, double playedSeconds) {
  std::string url = PlaylistUrl(state);
  // The playlist URL must end with its type letter. Type 's' with 12.3 seconds gives
  // "...&type=s&sid=<sid>&pt=12.3".
  url.back() = type;  // "...&type=n" becomes "...&type=r"
  return url + "&sid=" + PercentEncoded(state.currentSong.sid) +
         "&pt=" + PlayedSecondsText(playedSeconds);
}

Task<std::string> SendReport(ProgramState& state, char type, double playedSeconds) {
  // Signed out or with no song, no request is made and the answer is empty.
  if (!state.radio.signedIn() || state.currentSong.sid.empty()) co_return std::string();
  std::string url = ReportUrl(state, type, playedSeconds);
  std::string answer = co_await ListenerServiceRequest(state, std::move(url));
  co_return answer;
}

bool ReportTaken(std::string_view answer) {
  return answer.find("\"r\":0") != std::string_view::npos;
}

bool ExtractLike(std::string_view response) {
  return TextBetween(response, "\"like\":", ",\"artist\"") == "1";
}

void KeepSession(ProgramState& state, std::string session) {
  // An empty session counts as signing out.
  if (session.empty()) return ForgetSession(state);
  ListenerState& listener = state.listener;
  const bool changed = session != listener.session;
  listener.session = std::move(session);
  listener.endedByService = false;
  state.radio.SetSignedIn(true);
  if (changed) state.radio.NoteSessionChanged();
}

void ForgetSession(ProgramState& state) {
  ListenerState& listener = state.listener;
  const bool changed = !listener.session.empty();
  listener.session.clear();
  // The request's cookies are cleared as well, so later requests send no session.
  if (state.httpRequest) state.httpRequest->ReplaceCookies({});
  state.radio.SetSignedIn(false);
  if (changed) state.radio.NoteSessionChanged();
}

}  // namespace orvane
