#pragma once
// The listener's own radio: the session brought from the browser, what just
// played, and (signed out) the songs the listener never wants again in this run.

#include <set>
#include <string>

#include "platform/formats/listen_history.h"

namespace orvane {

inline constexpr char kSessionFileName[] = "session";
inline constexpr char kSessionSecretKey[] = "douban-session";

struct ListenerState {
  // "dbcl2=V;ck=V;bid=V;": empty while nobody is signed in. A secret: never
  // shown, never logged, kept only in its own 0600 file.
  std::string session;
  std::string sessionPath;  // the file that keeps the session; "" keeps it in memory only
  ListenHistory history;
  std::string historyPath;  // "" keeps the history in memory only
  // Why the session or the history could not be kept on disk at their last
  // save ("" while they were): the listener reads it beside the sign-in state.
  std::string sessionNotSaved;
  std::string historyNotSaved;
  // The service itself ended the session (its answer deleted dbcl2, or said
  // not logged in): the listener is told so once.
  bool endedByService = false;
  std::set<std::string> localBins;  // signed out: sids never to be played again

  // Whether someone is signed in, and the heart of the song now on, are the
  // radio state's (RadioState::signedIn, heart): the session is non-empty
  // exactly while it says signed in (KeepSession, ForgetSession).
};

// Saves the history where it is kept; a failure is noted in historyNotSaved.
void SaveListenHistory(ListenerState& listener);

}  // namespace orvane
