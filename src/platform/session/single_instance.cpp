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
constexpr std::string_view kFollowText = "follow text\n";
constexpr std::string_view kFollowJson = "follow json\n";
constexpr std::string_view kFeedGreeting = "orvane-feed 1\n";
// What one read of a follower's socket may take; it has nothing to say.
constexpr std::size_t kFollowerReadBytes = 256;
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
enum class Reached { Yes, Nobody, Busy };

// Connects to the socket at `path`, waiting up to kAnswerWait while its
// queue is full. Nobody: no socket, or one nobody listens on.
Reached Connect(const std::string& path, int fd) {
  const sockaddr_un addr = AddressOf(path);
  const auto deadline = Clock::now() + kAnswerWait;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
      return Reached::Yes;
    if (errno == ENOENT || errno == ECONNREFUSED) return Reached::Nobody;
    // EAGAIN: the listener's queue is full. Anything else: not ours to judge.
    if (errno != EAGAIN || Clock::now() >= deadline) return Reached::Busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A line as the feed sends it: one line, cut whole at a character boundary.
std::string FeedLine(std::string line) {
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::size_t n = std::min(line.size(), SingleInstance::kMaxFeedLineBytes);
  while (n > 0 && n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
  line.resize(n);
  return line;
}

// Asks a running program to raise its window. Nobody: no socket, or a socket
// nobody listens on (left behind). Busy: someone listens but did not take the
// call within kAnswerWait.
Answer AskToRaise(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Answer::Busy;
  Answer answer = Answer::Busy;
  switch (Connect(path, fd)) {
    case Reached::Yes: {
      const ssize_t sent = ::send(fd, kRaise.data(), kRaise.size(), MSG_NOSIGNAL);
      if (sent == static_cast<ssize_t>(kRaise.size())) answer = Answer::Raised;
      break;
    }
    case Reached::Nobody:
      answer = Answer::Nobody;
      break;
    case Reached::Busy:
      break;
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

  // One who follows the feed: what the kernel has not taken yet waits here.
  struct Follower {
    int fd = -1;
    FeedFormat format = FeedFormat::Text;
    std::string pending;
    std::size_t heard = 0;  // bytes it sent after its line
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
  };
  std::vector<std::unique_ptr<Follower>> followers;
  std::string lastLine[2];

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
        const std::string_view said = std::string_view(c->line).substr(0, newline + 1);
        if (said == kFollowText || said == kFollowJson) {
          Follow(c, said == kFollowJson ? FeedFormat::Json : FeedFormat::Text);
          return;
        }
        const bool raise = said == kRaise;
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

  // The caller becomes a follower: its socket moves over, the greeting and
  // the last line of its kind go out at once.
  void Follow(Connection* c, FeedFormat format) {
    const int fd = c->fd;
    c->fd = -1;
    Close(c);
    if (static_cast<int>(followers.size()) >= kMaxFollowers) Drop(followers.front().get());
    auto f = std::make_unique<Follower>();
    Follower* raw = f.get();
    f->fd = fd;
    f->format = format;
    f->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    f->writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    f->writable->setEnabled(false);
    QObject::connect(f->readable, &QSocketNotifier::activated, this, [this, raw] { Listen(raw); });
    QObject::connect(f->writable, &QSocketNotifier::activated, this, [this, raw] {
      if (!Flush(raw)) Drop(raw);
    });
    followers.push_back(std::move(f));
    std::string hello(kFeedGreeting);
    const std::string& last = lastLine[format == FeedFormat::Json ? 1 : 0];
    if (!last.empty()) hello += last + "\n";
    if (!Send(raw, hello)) Drop(raw);
  }

  // A follower only listens: its hanging up, or talking on, ends it.
  void Listen(Follower* f) {
    char buf[kFollowerReadBytes];
    for (;;) {
      const ssize_t n = ::recv(f->fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0 || (f->heard += static_cast<std::size_t>(n)) > kMaxMessageBytes) break;
    }
    Drop(f);
  }

  // False: the follower has fallen too far behind, or is gone.
  bool Send(Follower* f, std::string_view data) {
    if (f->pending.size() + data.size() > kMaxFollowerBacklog) return false;
    f->pending.append(data);
    return Flush(f);
  }

  bool Flush(Follower* f) {
    while (!f->pending.empty()) {
      const ssize_t n =
          ::send(f->fd, f->pending.data(), f->pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        f->pending.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        f->writable->setEnabled(true);  // the rest when the kernel takes it
        return true;
      }
      return false;
    }
    f->writable->setEnabled(false);
    return true;
  }

  void Drop(Follower* f) {
    const auto it = std::find_if(followers.begin(), followers.end(),
                                 [f](const auto& held) { return held.get() == f; });
    if (it == followers.end()) return;
    for (QSocketNotifier* n : {f->readable, f->writable}) {
      n->setEnabled(false);
      n->deleteLater();  // may be the one whose signal runs now
    }
    CloseFd(f->fd);
    followers.erase(it);
  }

  void Publish(FeedFormat format, std::string line) {
    line = FeedLine(std::move(line));
    lastLine[format == FeedFormat::Json ? 1 : 0] = line;
    line += '\n';
    std::vector<Follower*> behind;
    for (const auto& f : followers)
      if (f->format == format && !Send(f.get(), line)) behind.push_back(f.get());
    for (Follower* f : behind) Drop(f);
  }

  void Stop() {
    while (!followers.empty()) Drop(followers.back().get());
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

void SingleInstance::PublishLine(FeedFormat format, std::string line) {
  impl_->Publish(format, std::move(line));
}

int SingleInstance::followers() const {
  return static_cast<int>(impl_->followers.size());
}

int SingleInstance::Follow(const std::string& socketPath, FeedFormat format, std::ostream& out,
                           std::ostream& err) {
  const auto none = [&err] {
    err << "orvane: no running player to follow\n" << std::flush;
    return 1;
  };
  if (!FitsAnAddress(socketPath) || !IsOwnerOnlyDirectory(DirectoryOf(socketPath))) return none();
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return none();
  if (Connect(socketPath, fd) != Reached::Yes) {
    ::close(fd);
    return none();
  }
  const std::string_view ask = format == FeedFormat::Json ? kFollowJson : kFollowText;
  // From here on the feed is waited for: the socket blocks.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ask.size())) {
    ::close(fd);
    return none();
  }
  std::string buffer;
  bool greeted = false;
  char chunk[4096];
  int code = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the player has ended
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view line(buffer.data() + start, end - start);
      if (!greeted) {
        greeted = line == kFeedGreeting.substr(0, kFeedGreeting.size() - 1);
        if (!greeted) break;
        continue;
      }
      out << line << '\n' << std::flush;
      if (!out) break;
    }
    if (!greeted || !out) break;
    buffer.erase(0, start);
    // A line longer than any the feed sends is not a line of the feed.
    if (buffer.size() > kMaxFeedLineBytes + 1) break;
  }
  ::close(fd);
  if (!greeted) {
    err << "orvane: the running player offers no lyric feed\n" << std::flush;
    code = 1;
  }
  return code;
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
