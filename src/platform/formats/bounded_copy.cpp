#include "platform/formats/bounded_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/formats/owned_path.h"

namespace orvane {
namespace {

constexpr std::string_view kScratchPrefix = "orvane-import-";
constexpr int kEntriesMax = 10'000;  // in a directory we clean: more than any import makes

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OwnedRegular(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// Removes the files in the directory `name` under `parentFd`, then the
// directory, when it is the user's own and not a link.
bool RemoveScratchDirectory(int parentFd, const char* name) {
  struct stat st {};
  if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::getuid())
    return false;
  const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  int seen = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (++seen > kEntriesMax) break;
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    ::unlinkat(fd, entry->d_name, 0);  // the import makes files only
  }
  ::closedir(dir);
  return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// The process id in "orvane-import-<pid>-XXXXXX"; 0 when the name is not one of ours.
pid_t ScratchOwner(std::string_view name) {
  if (name.substr(0, kScratchPrefix.size()) != kScratchPrefix) return 0;
  name.remove_prefix(kScratchPrefix.size());
  long pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

bool ShouldStop(const std::stop_token& stop, ImportDeadline deadline) {
  return stop.stop_requested() || ImportClock::now() >= deadline;
}

CopyResult CopyBounded(const std::string& from, const std::string& to, std::uint64_t maxBytes,
                       std::uint64_t& budget, const std::stop_token& stop,
                       ImportDeadline deadline) {
  if (ShouldStop(stop, deadline)) return CopyResult::kStopped;
  struct stat before {};
  if (::lstat(from.c_str(), &before) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? CopyResult::kMissing : CopyResult::kRefused;
  }
  if (!OwnedRegular(before)) return CopyResult::kRefused;
  const std::uint64_t limit = std::min(maxBytes, budget);
  if (static_cast<std::uint64_t>(before.st_size) > limit) return CopyResult::kTooBig;

  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return CopyResult::kRefused;
  struct stat opened {};
  if (::fstat(in, &opened) != 0 || !OwnedRegular(opened) || opened.st_ino != before.st_ino ||
      opened.st_dev != before.st_dev) {
    ::close(in);
    return CopyResult::kRefused;  // swapped between the look and the open
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return CopyResult::kFailed;
  }
  const auto chunk = std::make_unique<char[]>(kCopyChunkBytes);
  std::uint64_t copied = 0;
  CopyResult result = CopyResult::kCopied;
  for (;;) {
    if (ShouldStop(stop, deadline)) {
      result = CopyResult::kStopped;
      break;
    }
    const ssize_t n = ::read(in, chunk.get(), kCopyChunkBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = CopyResult::kFailed;
      break;
    }
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    if (copied > limit) {
      result = CopyResult::kTooBig;  // the browser grew it while we read
      break;
    }
    if (!WriteAll(out, chunk.get(), static_cast<std::size_t>(n))) {
      result = CopyResult::kFailed;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && result == CopyResult::kCopied) result = CopyResult::kFailed;
  if (result != CopyResult::kCopied) {
    ::unlink(to.c_str());
    return result;
  }
  budget -= copied;
  return result;
}

std::optional<std::string> OwnDirectory(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.front() != '/' || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return st.st_uid == ::getuid() ? std::optional(path) : std::nullopt;
  if (!S_ISLNK(st.st_mode)) return std::nullopt;
  std::optional<std::string> target = OwnedWriteTarget(path);
  if (!target || ::lstat(target->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::getuid())
    return std::nullopt;
  return target;
}

std::string ImportScratchRoot() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* dir = std::getenv(name);
    if (dir != nullptr && dir[0] == '/') return dir;
  }
  return "/tmp";
}

ImportScratch::ImportScratch(const std::string& root) {
  std::string name =
      root + "/" + std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp makes it 0700 whatever the umask.
  if (::mkdtemp(name.data()) != nullptr) path_ = std::move(name);
}

ImportScratch::~ImportScratch() {
  if (path_.empty()) return;
  const std::size_t slash = path_.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : path_.substr(0, slash);
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  RemoveScratchDirectory(fd, path_.c_str() + slash + 1);
  ::close(fd);
}

std::string ImportScratch::NewName(std::string_view what) {
  return path_ + "/" + std::to_string(++count_) + "-" + std::string(what);
}

int RemoveStaleImportCopies(const std::string& root) {
  if (root.empty() || root.front() != '/') return 0;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  int removed = 0;
  int seen = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (++seen > kEntriesMax) break;
    const pid_t owner = ScratchOwner(entry->d_name);
    if (owner == 0 || owner == ::getpid()) continue;
    // Still running (EPERM: someone else's process with that number).
    if (::kill(owner, 0) == 0 || errno == EPERM) continue;
    if (RemoveScratchDirectory(fd, entry->d_name)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace orvane
