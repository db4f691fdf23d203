/*
 * Models the station's one signed-in listener: which channel ids belong to a session, how the
 * session cookie is recognised, which report types the playlist takes, and how a playlist body is
 * marked liked. ListenerDesk keeps the hearted and binned sids plus a ck counter behind a single
 * mutex, so server threads can report and query at the same time. Reset clears all three.
 */
#include "station/station_listener.h"

namespace orvane::station {

std::optional<std::string> ListenerChannelName(std::string_view id) {
  if (id == "-3") return std::string("红心兆赫");
  if (id == "0") return std::string("私人兆赫");
  return std::nullopt;
}

bool IsListenerChannel(std::string_view id) {
  return ListenerChannelName(id).has_value();
}

// The header is split on ';', and leading spaces are trimmed from each pair. A pair matches only
// when it is exactly "dbcl2=" followed by the quoted kSessionDbcl2, so an unquoted value or a
// trailing space does not count.
bool HasValidSession(std::string_view header) {
  // "a=1; dbcl2=\"...\"; ck=x" or "a=1;dbcl2=...;"
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair == "dbcl2=" + std::string(kSessionDbcl2)) return true;
    at = end + 1;
  }
  return false;
}

bool IsReportType(std::string_view type) {
  return type == "r" || type == "u" || type == "b" || type == "s" || type == "e";
}

// Only the first "like":0, is replaced. A body without it comes back unchanged.
std::string WithLike(std::string body, bool like) {
  if (!like) return body;
  const std::string off = R"("like":0,)";
  const std::size_t at = body.find(off);
  if (at != std::string::npos) body.replace(at, off.size(), R"("like":1,)");
  return body;
}

// "r" adds a heart, "u" removes it, and "b" bins the sid without touching its heart. "s", "e" and
// any other type change nothing.
void ListenerDesk::Report(std::string_view type, std::string_view sid) {
  std::lock_guard lock(mutex_);
  if (type == "r") hearts_.emplace(sid);
  if (type == "u") {
    if (auto found = hearts_.find(sid); found != hearts_.end()) hearts_.erase(found);
  }
  if (type == "b") binned_.emplace(sid);
}

bool ListenerDesk::Hearted(std::string_view sid) const {
  std::lock_guard lock(mutex_);
  return hearts_.find(sid) != hearts_.end();
}

bool ListenerDesk::Binned(std::string_view sid) const {
  std::lock_guard lock(mutex_);
  return binned_.find(sid) != binned_.end();
}

// The counter starts at 0, so the first line after construction or Reset carries ck=K1, the next
// K2, and so on.
std::string ListenerDesk::NextCkLine() {
  std::lock_guard lock(mutex_);
  return "ck=K" + std::to_string(++ckTurn_) + "; Domain=.douban.com; Path=/";
}

void ListenerDesk::Reset() {
  std::lock_guard lock(mutex_);
  hearts_.clear();
  binned_.clear();
  ckTurn_ = 0;
}

}  // namespace orvane::station
