#pragma once
// The listener's own radio: the session brought from the browser, the heart
// of the song now on, what just played, and (signed out) the songs the
// listener never wants again in this run.

#include <set>
#include <string>

#include "platform/formats/listen_history.h"

namespace orvane {

inline constexpr char kSessionFileName[] = "session";

struct ListenerState {
  // "dbcl2=V;ck=V;bid=V;": empty while nobody is signed in. A secret: never
  // shown, never logged, kept only in its own 0600 file.
  std::string session;
  std::string sessionPath;  // where the session is kept; "" keeps it in memory only
  bool heart = false;       // the song now on has a heart
  ListenHistory history;
  std::string historyPath;  // "" keeps the history in memory only
  std::set<std::string> localBins;  // signed out: sids never to be played again

  bool signedIn() const { return !session.empty(); }
};

}  // namespace orvane
