#pragma once
// The station's signed-in listener: the session cookie it accepts, the songs
// that listener has hearted or sent to the bin, the two channels only a
// session may play (-3 red heart, 0 personal), and the playlist endpoint's
// report types (r heart, u take back, b never again, s skipped, e ended).

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvane::station {

// The one session the station knows: dbcl2 as a browser keeps it (quoted).
inline constexpr char kSessionDbcl2[] = "\"69000001:Xq3v9LxS8gA\"";
inline constexpr char kSessionUserId[] = "69000001";

// Names channel_info gives the listener's channels; nullopt for others.
std::optional<std::string> ListenerChannelName(std::string_view id);
bool IsListenerChannel(std::string_view id);

// True when the Cookie header carries the station's dbcl2.
bool HasValidSession(std::string_view cookieHeader);

// A report type the playlist endpoint takes in place of "n".
bool IsReportType(std::string_view type);

inline constexpr char kNotLoggedIn[] = R"({"r":1,"err":"not_login"})";
inline constexpr char kReportTaken[] = R"({"r":0})";

// The playlist body with the song's heart as the signed-in listener has it.
std::string WithLike(std::string body, bool like);

class ListenerDesk {
 public:
  // Applies a report (r, u, b) for `sid`.
  void Report(std::string_view type, std::string_view sid);
  bool Hearted(std::string_view sid) const;
  bool Binned(std::string_view sid) const;
  // A fresh "ck" for the next signed-in answer's Set-Cookie line.
  std::string NextCkLine();
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> hearts_;
  std::set<std::string, std::less<>> binned_;
  int ckTurn_ = 0;
};

}  // namespace orvane::station
