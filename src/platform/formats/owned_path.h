#pragma once
// Whose a path is. Files the program writes in the settings directory may sit
// in a place other users can write too (a settings directory under a shared
// temporary directory, a portable copy in a shared folder), where a symbolic
// link could have been planted to make a save rewrite a file of the user's.
// A link is followed only when nobody but the user can have made it or moved
// it: the link and the directory it sits in are the user's, nobody else may
// write that directory, and what it leads to is the user's too. Every check
// is made with lstat, link by link.

#include <optional>
#include <string>
#include <sys/types.h>

namespace orvane {

// True when the symbolic link at `path` passes the rule above for user `uid`
// (the effective user when not given): its target exists and is the user's.
bool MayFollowLink(const std::string& path, uid_t uid);
bool MayFollowLink(const std::string& path);

// The file a write to `path` goes to: `path` itself when nothing is there or
// it is not a link; the end of a chain of at most 8 links that each pass the
// rule; nothing otherwise (a link that leads nowhere, or one someone else
// could have placed), and then the write is not made.
std::optional<std::string> OwnedWriteTarget(const std::string& path);

// True when the directory `dir` is `uid`'s own and no one else may write it.
bool IsPrivateDirectory(const std::string& dir, uid_t uid);

}  // namespace orvane
