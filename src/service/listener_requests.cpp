#include "service/listener_requests.h"

#include <cmath>
#include <cstdio>

#include "http/http_request.h"
#include "platform/formats/percent_encoding.h"
#include "platform/formats/private_file.h"
#include "platform/formats/session_cookies.h"
#include "platform/session/secret_store.h"
#include "service/service_requests.h"

namespace orvane {

std::string ListenerServiceRequest(ProgramState& state, std::string_view url) {
  HttpRequest* request = state.httpRequest.get();
  if (!state.listener.signedIn() || request == nullptr) return ServiceRequest(request, url);
  request->ReplaceCookies(state.listener.session);
  request->Open("GET", url);
  request->SendStoredCookies();
  request->Send();
  std::string text = request->ResponseText();
  // Only the three cookies of the session are kept, so an answer cannot grow
  // the store or slip other cookies into it.
  const std::string merged = SessionFromCookieText(request->MergeSetCookies());
  if (merged.empty()) {
    ForgetSession(state);
  } else if (merged != state.listener.session) {
    KeepSession(state, merged);
  }
  return text;
}

std::string PlayedSecondsText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (seconds > 1e7) seconds = 1e7;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

std::string ReportUrl(const ProgramState& state, char type, double playedSeconds) {
  std::string url = PlaylistUrl(state);
  url.back() = type;  // "...&type=n" becomes "...&type=r"
  return url + "&sid=" + PercentEncoded(state.currentSong.sid) +
         "&pt=" + PlayedSecondsText(playedSeconds);
}

std::string SendReport(ProgramState& state, char type, double playedSeconds) {
  if (!state.listener.signedIn() || state.currentSong.sid.empty()) return {};
  return ListenerServiceRequest(state, ReportUrl(state, type, playedSeconds));
}

bool ReportTaken(std::string_view answer) {
  return answer.find("\"r\":0") != std::string_view::npos;
}

bool ExtractLike(std::string_view response) {
  return TextBetween(response, "\"like\":", ",\"artist\"") == "1";
}

void KeepSession(ProgramState& state, std::string session) {
  ListenerState& listener = state.listener;
  listener.session = std::move(session);
  state.radio.SetSignedIn(listener.signedIn());
  // The desktop's secret store where there is one; else the 0600 file.
  if (listener.secretStore && WriteSecret(kSessionSecretKey, listener.session)) {
    if (!listener.sessionPath.empty()) RemovePrivateFile(listener.sessionPath);
    return;
  }
  if (!listener.sessionPath.empty()) WritePrivateFile(listener.sessionPath, listener.session);
}

void ForgetSession(ProgramState& state) {
  ListenerState& listener = state.listener;
  listener.session.clear();
  state.radio.SetSignedIn(false);
  if (state.httpRequest) state.httpRequest->ReplaceCookies({});
  if (listener.secretStore) DeleteSecret(kSessionSecretKey);
  if (!listener.sessionPath.empty()) RemovePrivateFile(listener.sessionPath);
}

}  // namespace orvane
