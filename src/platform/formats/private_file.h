#pragma once
// Small files of the user's own that hold what nobody else may read (the
// listener's session) or that the program alone writes (what just played).
// A read takes only a regular file of the user's own, no bigger than asked,
// and never follows a link or blocks on a FIFO. A write goes through
// ReplaceFileAtomically with mode 0600 from the first byte, so the file is
// whole or absent and never readable by others, not even for a moment.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/formats/atomic_file.h"

namespace orvane {

// The whole file, or nullopt-like false when anything above does not hold.
bool ReadPrivateFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Replaces `path` with `bytes`, mode 0600; why not, when it could not.
WriteResult WritePrivateFile(const std::string& path, std::string_view bytes);

// Removes `path` (a link is removed, not what it names), and what killed
// saves of it left beside it: a session must not outlive its sign-out in a
// temporary file. True when nothing is left at `path`.
bool RemovePrivateFile(const std::string& path);

// Copies the regular file `from` (the user's own, at most `maxBytes`) to the
// new file `to` (O_EXCL, 0600). False when `from` does not qualify.
bool CopyPrivateFile(const std::string& from, const std::string& to, std::size_t maxBytes);

}  // namespace orvane
