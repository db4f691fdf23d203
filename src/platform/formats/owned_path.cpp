#include "platform/formats/owned_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace orvane {
namespace {

constexpr int kMaxLinks = 8;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What the link at `path` holds, made absolute against the link's own
// directory; nothing when it cannot be read.
std::optional<std::string> LinkText(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  std::string text(buf, static_cast<std::size_t>(n));
  if (text.front() == '/') return text;
  return DirectoryOf(path) + "/" + text;
}

// The link itself (lstat'ed as `link`) and the directory holding it.
bool LinkIsOwned(const std::string& path, const struct stat& link, uid_t uid) {
  return S_ISLNK(link.st_mode) && link.st_uid == uid && IsPrivateDirectory(DirectoryOf(path), uid);
}

}  // namespace

bool IsPrivateDirectory(const std::string& dir, uid_t uid) {
  // The directory as it is reached: whoever may write this one may rename
  // or replace the entries in it.
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

// The end of the chain of links that starts at the link `path`, when every
// link on the way and the end pass the rule; nothing otherwise.
std::optional<std::string> FollowOwned(const std::string& path, uid_t uid) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) {
      if (hop == 0 || st.st_uid != uid) return std::nullopt;
      return current;
    }
    if (!LinkIsOwned(current, st, uid)) return std::nullopt;
    const std::optional<std::string> next = LinkText(current);
    if (!next) return std::nullopt;
    current = *next;
  }
  return std::nullopt;  // a loop, or a chain longer than anyone makes by hand
}

}  // namespace

bool MayFollowLink(const std::string& path, uid_t uid) { return FollowOwned(path, uid).has_value(); }

bool MayFollowLink(const std::string& path) { return MayFollowLink(path, ::geteuid()); }

std::optional<std::string> OwnedWriteTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return path;
    return std::nullopt;
  }
  if (!S_ISLNK(st.st_mode)) return path;
  return FollowOwned(path, ::geteuid());
}

}  // namespace orvane
