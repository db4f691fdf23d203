#pragma once
// Private copies of a browser's files. A browser keeps its cookie database
// locked and may write it while we read, so the import reads copies of its
// own, made here: a chunk at a time (never the whole file in memory), only
// from a regular file of the user's own, never through a link or from a
// FIFO, no bigger than asked, and giving up between chunks when the caller
// stops or its deadline passes. The copies live in a directory of their own
// (0700) that goes when the import ends; one that a killed import left
// behind is found by its name and removed at the next start.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane {

using ImportClock = std::chrono::steady_clock;
using ImportDeadline = ImportClock::time_point;

// True when the work should end now: asked to stop, or past its deadline.
bool ShouldStop(const std::stop_token& stop, ImportDeadline deadline);

inline constexpr std::size_t kCopyChunkBytes = 64 * 1024;

enum class CopyResult {
  kCopied,
  kMissing,  // nothing at `from`
  kRefused,  // not a regular file of the user's own, or a link
  kTooBig,   // bigger than allowed, or grew past it while copied
  kStopped,  // the caller stopped or the deadline passed; nothing is left at `to`
  kFailed,   // a read or write failed; nothing is left at `to`
};

// Copies `from` to the new file `to` (O_EXCL, 0600). `budget` is what the
// whole import may still write; the copy's size is taken from it.
CopyResult CopyBounded(const std::string& from, const std::string& to, std::uint64_t maxBytes,
                       std::uint64_t& budget, const std::stop_token& stop, ImportDeadline deadline);

// The directory to read for `path`: `path` itself when it is a directory of
// the user's own; where it leads when it is a link only the user can have
// made (owned_path.h's rule: users move ~/.mozilla to another disk that
// way) and that ends at a directory of theirs; nothing otherwise.
std::optional<std::string> OwnDirectory(const std::string& path);

// The directory the import's copies go to: $XDG_RUNTIME_DIR when it is set
// and absolute, else $TMPDIR, else /tmp.
std::string ImportScratchRoot();

// <root>/orvane-import-<pid>-XXXXXX, made 0700 with the object and removed
// with it, whatever is in it.
class ImportScratch {
 public:
  explicit ImportScratch(const std::string& root);
  ~ImportScratch();
  ImportScratch(const ImportScratch&) = delete;
  ImportScratch& operator=(const ImportScratch&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // A fresh name inside the directory ("3-cookies.sqlite").
  std::string NewName(std::string_view what);

 private:
  std::string path_;
  int count_ = 0;
};

// Removes every <root>/orvane-import-<pid>-* directory of the user's own
// whose process is gone (an import ended by a kill or a crash), with the
// files in it. Returns how many it removed. The program calls it at start.
int RemoveStaleImportCopies(const std::string& root);

}  // namespace orvane
