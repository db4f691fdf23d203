#pragma once
// What just played: the last songs, newest first, kept across starts in a
// small file of the settings directory. Values are kept raw, as the service
// sent them (escapes included); whoever shows them undoes the escapes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/formats/atomic_file.h"

namespace orvane {

inline constexpr std::size_t kHistoryMaxSongs = 100;
inline constexpr std::size_t kHistoryFieldMaxBytes = 1024;
inline constexpr std::size_t kHistoryFileMaxBytes = 512 * 1024;
inline constexpr char kHistoryFileName[] = "history.json";
// The last second of the year 9999: a later time read from a file is this.
inline constexpr std::int64_t kHistoryWhenMax = 253402300799;

struct HistorySong {
  std::string sid;
  std::string title;
  std::string artist;
  std::string albumtitle;
  std::string album;  // the album page's path on the music site
  std::int64_t when = 0;  // seconds since the epoch, 0 to kHistoryWhenMax
  bool heart = false;
};

struct ListenHistory {
  std::deque<HistorySong> songs;  // newest first, at most kHistoryMaxSongs

  // Puts `song` first (fields cut to kHistoryFieldMaxBytes) and drops the oldest beyond the cap.
  void Add(HistorySong song);
  // The newest entry for `sid`, or null.
  HistorySong* Find(const std::string& sid);
};

// The history in `path`; empty when the file is missing, not the user's own
// regular file, too big or not readable as a history.
ListenHistory LoadHistory(const std::string& path);
// Replaces the file atomically (mode 0600) with the newest songs that fit in
// kHistoryFileMaxBytes: the oldest give way, the newest always fits. Why not,
// when it could not.
WriteResult SaveHistory(const std::string& path, const ListenHistory& history);

}  // namespace orvane
