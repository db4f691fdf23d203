#pragma once
// The one way the program replaces a file of its own (gcsz.ini, the history,
// the session): the new bytes go into a temporary file beside the target,
// named ".orvane-save-<name>.XXXXXX" and created with O_EXCL, which is synced
// and renamed over the target, and the directory is synced after the rename.
// A reader, a kill or a power cut leaves the old file or the new one, never a
// mixture. The temporary file is locked from its creation to the rename, so a
// clean-up never takes the save of another running copy.
//
// Nothing here follows a link on purpose: `path` is where the rename goes (a
// link there is replaced, not written through). The settings file resolves
// its own links first (OwnedWriteTarget).

#include <sys/types.h>

#include <string>
#include <string_view>

namespace orvane {

// Why a save failed, as the user is told it.
enum class WriteError {
  None,
  NoSpace,   // the disk or the user's quota is full
  ReadOnly,  // a read-only file system, or a file or directory made read-only
  Denied,    // no permission to write the directory
  NotOurs,   // a link or a file of somebody else's in the way
  Failed,    // anything else (an I/O error, a directory in the file's place)
};

struct WriteResult {
  WriteError error = WriteError::None;
  int errnum = 0;  // errno of the step that failed; 0 when there was none

  explicit operator bool() const { return error == WriteError::None; }
  static WriteResult FromErrno(int errnum);
};

// The permissions a replaced file gets.
struct FileMode {
  mode_t mode = 0600;
  // `mode` less the process umask, as any file the user's programs make;
  // otherwise exactly `mode`, whatever the umask.
  bool lessUmask = false;
  // A file already at the path keeps its mode and, where allowed, its owner.
  bool keepExisting = false;
};

// The session and the history: the user's alone, 0600 from the first byte.
inline constexpr FileMode kPrivateFileMode{0600, false, false};
// gcsz.ini: a file like any other the user makes; an existing one keeps its
// mode (a user may have made it readable to a group, or read-only).
inline constexpr FileMode kSettingsFileMode{0666, true, true};

// Replaces `path` with `bytes` as described above. Leftovers of earlier
// saves of the same file that were killed are removed first
// (RemoveStaleSaves).
WriteResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileMode mode);

// Removes the temporary files that killed saves of `path` left in its
// directory: only names of exactly our form (".orvane-save-<name>.XXXXXX",
// and "<name>.XXXXXX" as older versions named them), only regular files of
// the user's own, never a link, never one that a running save holds locked,
// and never one with permissions the writer of `mode` does not give (a
// user's "session.backup" of mode 0644 is not a leftover of a 0600 save).
// Run at start for each of the program's files, and by every save.
void RemoveStaleSaves(const std::string& path, FileMode mode);

// A few words for the user on why a save failed: "磁盘空间不足".
std::string WriteErrorText(const WriteResult& result);

}  // namespace orvane
