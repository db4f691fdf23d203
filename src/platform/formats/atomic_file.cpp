#include "platform/formats/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace orvane {
namespace {

constexpr std::string_view kPrefix = ".orvane-save-";
constexpr std::size_t kSuffixLength = 6;  // as mkstemp names them: "gcsz.ini.Ab3xQ9"
constexpr int kCreateAttempts = 100;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSuffix(std::string_view s) {
  if (s.size() != kSuffixLength) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A temporary name of ours for the file named `base`: ours now, or as older
// versions made them.
bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  return name.size() == base.size() + 1 + kSuffixLength && name.starts_with(base) &&
         name[base.size()] == '.' && IsSuffix(name.substr(base.size() + 1));
}

// The permission bits a save of `mode` may leave on its temporary file.
mode_t BitsOf(FileMode mode) {
  return mode.lessUmask || mode.keepExisting ? 07777 : (mode.mode & 07777);
}

bool WriteAll(int fd, std::string_view bytes, int& errnum) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errnum = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A new temporary file beside the target, locked; -1 with `errnum` set when
// none can be made.
int CreateTemporary(const std::string& dir, const std::string& base, mode_t mode, std::string& tmp,
                    int& errnum) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    tmp = dir + "/";
    tmp.append(kPrefix).append(base).append(".");
    for (std::size_t i = 0; i < kSuffixLength; ++i) tmp.push_back(kAlphabet[pick(random)]);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      errnum = errno;
      return -1;
    }
    if (::flock(fd, LOCK_EX) != 0) {
      errnum = errno;
      ::unlink(tmp.c_str());
      ::close(fd);
      return -1;
    }
    // Another copy's clean-up may have taken it between the create and the lock.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errnum = EEXIST;
  return -1;
}

// The mode and owner the new file gets, before its first byte.
bool SetPermissions(int fd, const std::string& path, FileMode mode, int& errnum) {
  struct stat old {};
  if (mode.keepExisting && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Where allowed the new file keeps the old one's owner; elsewhere it is ours.
    [[maybe_unused]] const int chowned = ::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) == 0) return true;
    errnum = errno;
    return false;
  }
  if (mode.lessUmask) return true;  // open() gave it mode less the umask
  if (::fchmod(fd, mode.mode & 07777) == 0) return true;
  errnum = errno;
  return false;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename itself survives a power cut
  ::close(fd);
}

}  // namespace

WriteResult WriteResult::FromErrno(int errnum) {
  WriteResult result;
  result.errnum = errnum;
  switch (errnum) {
    case 0:
      result.error = WriteError::Failed;
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      result.error = WriteError::NoSpace;
      break;
    case EROFS:
      result.error = WriteError::ReadOnly;
      break;
    case EACCES:
    case EPERM:
      result.error = WriteError::Denied;
      break;
    case ELOOP:
      result.error = WriteError::NotOurs;
      break;
    default:
      result.error = WriteError::Failed;
  }
  return result;
}

WriteResult ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileMode mode) {
  const std::string dir = DirectoryOf(path);
  const std::string base = BaseNameOf(path);
  if (base.empty()) return WriteResult::FromErrno(EISDIR);
  RemoveStaleSaves(path, mode);
  std::string tmp;
  int errnum = 0;
  const int fd = CreateTemporary(dir, base, mode.mode & 07777, tmp, errnum);
  if (fd < 0) return WriteResult::FromErrno(errnum);
  bool ok = SetPermissions(fd, path, mode, errnum) && WriteAll(fd, bytes, errnum);
  if (ok && ::fsync(fd) != 0) {
    errnum = errno;
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    errnum = errno;
    ok = false;
  }
  if (!ok) ::unlink(tmp.c_str());
  ::close(fd);  // the lock goes only after the rename
  if (!ok) return WriteResult::FromErrno(errnum);
  SyncDirectory(dir);
  return {};
}

void RemoveStaleSaves(const std::string& path, FileMode mode) {
  const std::string base = BaseNameOf(path);
  if (base.empty()) return;
  DIR* dir = ::opendir(DirectoryOf(path).c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  const uid_t user = ::geteuid();
  const mode_t allowed = BitsOf(mode);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, base)) continue;
    struct stat named {};
    if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != user || (named.st_mode & 07777 & ~allowed) != 0)
      continue;
    const int fd =
        ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened {};
    // A running save holds its file locked until the rename: a file we can
    // lock is the leftover of one that was killed.
    if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

std::string WriteErrorText(const WriteResult& result) {
  switch (result.error) {
    case WriteError::None:
      return {};
    case WriteError::NoSpace:
      return "磁盘空间不足";
    case WriteError::ReadOnly:
      return "文件或磁盘为只读";
    case WriteError::Denied:
      return "没有写入权限";
    case WriteError::NotOurs:
      return "文件位置不属于当前用户";
    case WriteError::Failed:
      break;
  }
  return "写入出错";
}

}  // namespace orvane
