#include "platform/session/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kRaise = "raise\n";
constexpr auto kAnswerWait = std::chrono::milliseconds(1000);
constexpr int kAcceptRetryMs = 250;
constexpr int kBacklog = 16;

// A directory that is this user's alone, for the socket: lstat'ed, so a link is
// no directory, and no group or other bits at all (stricter than the settings
// writer's IsPrivateDirectory, which asks only that nobody else may write).
bool IsOwnerOnlyDirectory(const std::string& dir) {
  struct stat st {};
  return !dir.empty() && dir.front() == '/' && ::lstat(dir.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool FitsAnAddress(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Serialises the claims of starts made at the same moment. The lock file sits
// in the private directory, so only the user's own programs can hold it, and
// even one of those that hangs holds up a start for a second at most.
class ClaimLock {
 public:
  explicit ClaimLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) return;
    const auto deadline = Clock::now() + kAnswerWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (Clock::now() >= deadline) {
        CloseFd(fd_);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~ClaimLock() { CloseFd(fd_); }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;

 private:
  int fd_ = -1;
};

enum class Answer { Raised, Nobody, Busy };

// Asks a running program to raise its window. Nobody: no socket, or a socket
// nobody listens on (left behind). Busy: someone listens but did not take the
// call within kAnswerWait.
Answer AskToRaise(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Answer::Busy;
  const sockaddr_un addr = AddressOf(path);
  const auto deadline = Clock::now() + kAnswerWait;
  Answer answer = Answer::Busy;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      const ssize_t sent = ::send(fd, kRaise.data(), kRaise.size(), MSG_NOSIGNAL);
      answer = sent == static_cast<ssize_t>(kRaise.size()) ? Answer::Raised : Answer::Busy;
      break;
    }
    if (errno == ENOENT || errno == ECONNREFUSED) {
      answer = Answer::Nobody;
      break;
    }
    // EAGAIN: the listener's queue is full. Anything else: not ours to judge.
    if (errno != EAGAIN || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fd);
  return answer;
}

}  // namespace

class SingleInstance::Impl : public QObject {
 public:
  std::string path;
  std::function<void()> onRaise;
  int listenFd = -1;
  ino_t socketInode = 0;
  QSocketNotifier* acceptNotifier = nullptr;
  QTimer acceptRetry;

  // One caller: at most one line, within the read time-out.
  struct Connection {
    int fd = -1;
    std::string line;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;
  };
  std::vector<std::unique_ptr<Connection>> connections;

  Impl() {
    acceptRetry.setSingleShot(true);
    acceptRetry.setInterval(kAcceptRetryMs);
    QObject::connect(&acceptRetry, &QTimer::timeout, this, [this] { ResumeAccepting(); });
  }
  ~Impl() override { Stop(); }

  bool Listen() {
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return false;
    const sockaddr_un addr = AddressOf(path);
    const mode_t mask = ::umask(077);  // the socket is born 0600
    const bool bound = ::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(mask);
    struct stat st {};
    if (!bound || ::listen(listenFd, kBacklog) != 0 || ::lstat(path.c_str(), &st) != 0) {
      if (bound) ::unlink(path.c_str());
      CloseFd(listenFd);
      return false;
    }
    socketInode = st.st_ino;
    acceptNotifier = new QSocketNotifier(listenFd, QSocketNotifier::Read, this);
    QObject::connect(acceptNotifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
  }

  void Accept() {
    for (;;) {
      if (static_cast<int>(connections.size()) >= kMaxConnections) {
        // Full: the caller held longest makes room, after what it has sent by
        // now is heard. Callers that say nothing cannot keep a later start
        // waiting behind them for their whole time-outs.
        Connection* oldest = connections.front().get();
        Read(oldest);
        Close(oldest);  // nothing when the read has closed it already
      }
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        Open(fd);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors (EMFILE, ENFILE) or memory: the socket stays; the
      // queue waits in the kernel until accepting is tried again.
      PauseAccepting();
      return;
    }
  }

  void PauseAccepting() {
    if (acceptNotifier) acceptNotifier->setEnabled(false);
    acceptRetry.start();
  }

  void ResumeAccepting() {
    if (!acceptNotifier) return;
    acceptNotifier->setEnabled(true);
    Accept();
  }

  void Open(int fd) {
    auto c = std::make_unique<Connection>();
    Connection* raw = c.get();
    c->fd = fd;
    c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    c->deadline = new QTimer(this);
    c->deadline->setSingleShot(true);
    QObject::connect(c->notifier, &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
    QObject::connect(c->deadline, &QTimer::timeout, this, [this, raw] { Close(raw); });
    c->deadline->start(kReadTimeoutMs);
    connections.push_back(std::move(c));
    Read(raw);  // a caller's line is often there before it is accepted
  }

  void Read(Connection* c) {
    char buf[kMaxMessageBytes + 1];
    for (;;) {
      const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) break;  // the caller is gone
      c->line.append(buf, static_cast<std::size_t>(n));
      const std::size_t newline = c->line.find('\n');
      if (newline != std::string::npos) {
        const bool raise = c->line.compare(0, newline + 1, kRaise) == 0;
        Close(c);  // one line a caller; what follows it is not read
        if (raise && onRaise) onRaise();
        return;
      }
      if (c->line.size() > static_cast<std::size_t>(kMaxMessageBytes)) break;  // not ours
    }
    Close(c);
  }

  void Close(Connection* c) {
    const auto it = std::find_if(connections.begin(), connections.end(),
                                 [c](const auto& held) { return held.get() == c; });
    if (it == connections.end()) return;
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();  // may be the one whose signal runs now
    c->deadline->stop();
    c->deadline->deleteLater();
    CloseFd(c->fd);
    connections.erase(it);
    if (acceptNotifier && !acceptNotifier->isEnabled() && !acceptRetry.isActive())
      QTimer::singleShot(0, this, [this] { ResumeAccepting(); });
  }

  void Stop() {
    while (!connections.empty()) Close(connections.back().get());
    acceptRetry.stop();
    if (acceptNotifier) {
      acceptNotifier->setEnabled(false);
      delete acceptNotifier;
      acceptNotifier = nullptr;
    }
    if (listenFd >= 0) {
      // Removed only while it is still ours: a later start may have taken
      // the name over already.
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == socketInode)
        ::unlink(path.c_str());
      CloseFd(listenFd);
    }
  }
};

SingleInstance::SingleInstance(std::string socketPath) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(socketPath);
}

SingleInstance::~SingleInstance() { Release(); }

void SingleInstance::Release() { impl_->Stop(); }

std::string SingleInstance::DefaultSocketPath(const std::string& program) {
  const std::string name = program + ".socket";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && IsOwnerOnlyDirectory(runtime)) {
    const std::string path = std::string(runtime) + "/" + name;
    if (FitsAnAddress(path)) return path;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + program + "-" + std::to_string(::geteuid());
  // Made here with mode 0700, or made by an earlier start: either way it must
  // now pass as ours. One that someone else made first gives no guard.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsOwnerOnlyDirectory(dir)) return {};
  const std::string path = dir + "/" + name;
  return FitsAnAddress(path) ? path : std::string();
}

bool SingleInstance::Claim(std::function<void()> onRaise) {
  Impl& d = *impl_;
  d.onRaise = std::move(onRaise);
  if (d.listenFd >= 0) return true;
  if (!FitsAnAddress(d.path) || !IsOwnerOnlyDirectory(DirectoryOf(d.path))) return true;
  const ClaimLock lock(d.path + ".lock");
  switch (AskToRaise(d.path)) {
    case Answer::Raised:
      return false;
    case Answer::Busy:
      return true;  // a copy that does not answer: this one runs beside it
    case Answer::Nobody:
      break;
  }
  // Nobody answers: a socket file left behind by a program that ended badly.
  struct stat st {};
  if (::lstat(d.path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return true;  // something else by that name: left alone
    ::unlink(d.path.c_str());
  }
  d.Listen();
  return true;
}

}  // namespace orvane
