// One program per user: the socket that lets a second start reach the first.
#include "platform/session/single_instance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

namespace orvane {
namespace {

void SpinUntil(const std::function<bool()>& done, int ms = 2000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct SingleInstanceTest : ::testing::Test {
  QTemporaryDir dir;
  std::string path() const { return dir.filePath("orvane.socket").toStdString(); }
};

TEST_F(SingleInstanceTest, ALaterStartRaisesTheFirstAndStandsDown) {
  int raised = 0;
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim([&raised] { ++raised; }));

  for (int start = 1; start <= 2; ++start) {
    SingleInstance later(path());
    EXPECT_FALSE(later.Claim([] { ADD_FAILURE() << "a later start is never raised"; }));
    SpinUntil([&] { return raised == start; });
    EXPECT_EQ(raised, start);
  }
}

TEST_F(SingleInstanceTest, AfterTheFirstEndsTheNextStartIsFirstAgain) {
  {
    SingleInstance first(path());
    ASSERT_TRUE(first.Claim({}));
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
  SingleInstance next(path());
  EXPECT_TRUE(next.Claim({}));
}

// A program that died leaves its socket file behind; nobody listens on it.
TEST_F(SingleInstanceTest, ASocketLeftBehindIsTakenOver) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // bound, never listened, file left in place
  ASSERT_TRUE(QFile::exists(QString::fromStdString(path())));

  int raised = 0;
  SingleInstance first(path());
  EXPECT_TRUE(first.Claim([&raised] { ++raised; }));
  SingleInstance later(path());
  EXPECT_FALSE(later.Claim({}));
  SpinUntil([&] { return raised == 1; });
  EXPECT_EQ(raised, 1);
}

TEST(SingleInstanceNowhere, ANewDirectoryThatCannotBeMadeLeavesTheStartAlone) {
  SingleInstance lone("/nonexistent/orvane-test/orvane.socket");
  EXPECT_TRUE(lone.Claim({}));
}

// Sockets of this process, listening and accepted ones alike.
int OpenSockets() {
  int n = 0;
  QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
    if (fd.symLinkTarget().contains(QStringLiteral("socket:"))) ++n;
  }
  return n;
}

// A child process that opens `count` connections to `path` and holds them
// (and writes nothing) until it is killed.
pid_t HoldConnections(const std::string& path, int count) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  rlimit room{static_cast<rlim_t>(count + 64), static_cast<rlim_t>(count + 64)};
  ::setrlimit(RLIMIT_NOFILE, &room);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  for (;;) ::pause();
}

void Reap(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// Many callers that connect and say nothing: the program holds only a few of
// them at once, drops each after the read time-out, and still hears a raise.
TEST_F(SingleInstanceTest, IdleCallersAreBoundedAndTimedOut) {
  const int before = OpenSockets();
  int raised = 0;
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim([&raised] { ++raised; }));
  const pid_t flood = HoldConnections(path(), 1200);
  ASSERT_GT(flood, 0);
  int most = 0;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < SingleInstance::kReadTimeoutMs / 2) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    most = std::max(most, OpenSockets() - before);
  }
  EXPECT_LE(most, 1 + SingleInstance::kMaxConnections);  // the listener and its callers

  // The idle callers are dropped in turn; a later start gets through them.
  const pid_t later = ::fork();
  if (later == 0) {
    SingleInstance second(path());
    ::_exit(second.Claim({}) ? 1 : 0);
  }
  int status = -1;
  SpinUntil([&] { return ::waitpid(later, &status, WNOHANG) == later; }, 60000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the later start stood down";
  SpinUntil([&] { return raised == 1; }, 60000);
  EXPECT_EQ(raised, 1);
  Reap(flood);
  SpinUntil([&] { return OpenSockets() - before <= 1; }, 4 * SingleInstance::kReadTimeoutMs);
  EXPECT_LE(OpenSockets() - before, 1);
}

// Garbage, an over-long line and a line in pieces.
TEST_F(SingleInstanceTest, OnlyAWholeRaiseLineRaises) {
  int raised = 0;
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim([&raised] { ++raised; }));
  struct Case {
    const char* what;
    std::string bytes;
    int raises;
  };
  const Case cases[] = {
      {"a raise", "raise\n", 1},
      {"something else", "quit\n", 0},
      {"raise without its line end", "raise", 0},
      {"a long line that starts like a raise", "raise" + std::string(1 << 20, 'x') + "\n", 0},
      {"two raises on one connection count once", "raise\nraise\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raised = 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::size_t sent = 0;
    QElapsedTimer t;
    t.start();
    while (sent < c.bytes.size() && t.elapsed() < 5000) {
      const ssize_t n = ::send(fd, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) break;  // dropped: fine
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ::shutdown(fd, SHUT_WR);
    SpinUntil([&] { return raised >= 1; }, c.raises ? 5000 : 300);
    EXPECT_EQ(raised, c.raises);
    ::close(fd);
  }
}

// With no descriptor left, accepting fails with EMFILE: the socket stays, and
// the callers are served once descriptors are back.
TEST_F(SingleInstanceTest, RunningOutOfDescriptorsKeepsTheSocket) {
  int raised = 0;
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim([&raised] { ++raised; }));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
    fillers.push_back(fd);
    if (fillers.size() > 100000) break;
  }
  // A caller from another process (it has descriptors of its own).
  const pid_t caller = ::fork();
  if (caller == 0) {
    for (int fd : fillers) ::close(fd);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path().c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
    ::_exit(::send(fd, "raise\n", 6, MSG_NOSIGNAL) == 6 ? 0 : 1);
  }
  int status = -1;
  ::waitpid(caller, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  SpinUntil([] { return false; }, 600);  // the server meets EMFILE meanwhile
  EXPECT_EQ(raised, 0);
  for (int fd : fillers) ::close(fd);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).exists());
  SpinUntil([&] { return raised == 1; }, 5000);
  EXPECT_EQ(raised, 1);
  SingleInstance later(path());
  EXPECT_FALSE(later.Claim({}));
  SpinUntil([&] { return raised == 2; }, 5000);
  EXPECT_EQ(raised, 2);
}

TEST_F(SingleInstanceTest, ReleaseLetsTheNextStartBeFirstAtOnce) {
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim({}));
  first.Release();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path())));
  SingleInstance next(path());
  EXPECT_TRUE(next.Claim({}));
  first.Release();  // the first's release does not take the next one's socket
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path())));
}

// Where the socket may live. Another user is a throwaway uid: root makes
// what that user would have made and hands it over with chown.
class SocketPlaceTest : public ::testing::Test {
 protected:
  static constexpr uid_t kOtherUser = 54321;
  void SetUp() override {
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    savedTmp_ = qgetenv("TMPDIR");
    ASSERT_TRUE(root_.isValid());
    qputenv("TMPDIR", root_.path().toLocal8Bit());
  }
  void TearDown() override {
    Restore("XDG_RUNTIME_DIR", savedRuntime_);
    Restore("TMPDIR", savedTmp_);
  }
  static void Restore(const char* name, const QByteArray& value) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  }
  std::string Under(const std::string& name) const { return root_.filePath(QString::fromStdString(name)).toStdString(); }
  std::string PrivateFallback() const {
    return Under("orvane-" + std::to_string(::geteuid()));
  }
  QTemporaryDir root_;
  QByteArray savedRuntime_, savedTmp_;
};

TEST_F(SocketPlaceTest, OnlyInADirectoryThatIsTheUsersAlone) {
  const bool root = ::geteuid() == 0;
  enum class Want { Runtime, Fallback, None };
  struct Case {
    const char* what;
    const char* runtime;  // "" unset, else made under the test directory
    mode_t runtimeMode;
    bool runtimeIsLink;
    bool runtimeOthers;
    const char* fallbackState;  // "missing", "ours", "others", "link", "open"
    Want want;
  };
  const Case cases[] = {
      {"a private runtime directory", "run", 0700, false, false, "missing", Want::Runtime},
      {"no runtime directory: a private one is made", "", 0, false, false, "missing", Want::Fallback},
      {"no runtime directory: the one made earlier", "", 0, false, false, "ours", Want::Fallback},
      {"a runtime directory open to all", "run", 0777, false, false, "missing", Want::Fallback},
      {"a runtime directory readable by the group", "run", 0750, false, false, "missing", Want::Fallback},
      {"a runtime directory that is a link", "run", 0700, true, false, "missing", Want::Fallback},
      {"another user's runtime directory", "run", 0700, false, true, "missing", Want::Fallback},
      {"the fallback made first by another user", "", 0, false, false, "others", Want::None},
      {"the fallback a link to a directory of ours", "", 0, false, false, "link", Want::None},
      {"the fallback ours but open to all", "", 0, false, false, "open", Want::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.runtimeOthers || std::string(c.fallbackState) == "others") && !root) {
      std::fprintf(stderr, "skipped without a second user: %s\n", c.what);
      continue;
    }
    QDir(QString::fromStdString(Under("run"))).removeRecursively();
    QFile::remove(QString::fromStdString(Under("run")));
    QDir(QString::fromStdString(Under("real"))).removeRecursively();
    ::unlink(PrivateFallback().c_str());
    QDir(QString::fromStdString(PrivateFallback())).removeRecursively();
    ASSERT_EQ(::mkdir(Under("real").c_str(), 0700), 0);

    if (c.runtime[0] == '\0') {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      const std::string run = Under(c.runtime);
      if (c.runtimeIsLink) {
        ASSERT_EQ(::symlink(Under("real").c_str(), run.c_str()), 0);
      } else {
        ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(run.c_str(), c.runtimeMode), 0);
        if (c.runtimeOthers) {
ASSERT_EQ(::chown(run.c_str(), kOtherUser, kOtherUser), 0);
}
      }
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(run));
    }
    const std::string fallback = PrivateFallback();
    const std::string state = c.fallbackState;
    if (state == "ours" || state == "others" || state == "open") {
      ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
      if (state == "open") {
ASSERT_EQ(::chmod(fallback.c_str(), 0777), 0);
}
      if (state == "others") {
ASSERT_EQ(::chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
}
    } else if (state == "link") {
      ASSERT_EQ(::symlink(Under("real").c_str(), fallback.c_str()), 0);
    }

    const std::string chosen = SingleInstance::DefaultSocketPath("orvane");
    switch (c.want) {
      case Want::Runtime:
        EXPECT_EQ(chosen, Under(c.runtime) + "/orvane.socket");
        break;
      case Want::Fallback: {
        EXPECT_EQ(chosen, fallback + "/orvane.socket");
        struct stat st {};
        ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        break;
      }
      case Want::None:
        EXPECT_EQ(chosen, "");
        break;
    }
  }
}

// What another user could prepare in the shared temporary directory before
// the user's first start: a listening socket where the old name was, and a
// directory of the fallback's name holding a socket and a lock held for good.
// The start neither hangs nor stands down; it runs without a guard.
TEST_F(SocketPlaceTest, WhatAnotherUserPreparedNeitherStopsNorHoldsAStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
  qunsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(::chmod(root_.path().toLocal8Bit().constData(), 01777), 0);  // as /tmp is
  const std::string trap = PrivateFallback();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
    ::mkdir(trap.c_str(), 0777);
    ::chmod(trap.c_str(), 0777);
    const int lock = ::open((trap + "/orvane.socket.lock").c_str(), O_RDWR | O_CREAT, 0666);
    ::flock(lock, LOCK_EX);
    for (const std::string& name : {trap + "/orvane.socket", trap + ".socket"}) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, name.c_str(), sizeof addr.sun_path - 1);
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      ::chmod(name.c_str(), 0777);
      ::listen(fd, 4);
    }
    ::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ::close(ready[0]);

  const std::string chosen = SingleInstance::DefaultSocketPath("orvane");
  EXPECT_EQ(chosen, "");
  SingleInstance start(chosen);
  EXPECT_TRUE(start.Claim({}));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

}  // namespace
}  // namespace orvane

// --- the lyric feed ---

namespace orvane {
namespace {

// A follower as orvane --follow-lyrics is one, on a raw socket.
struct RawFollower {
  int fd = -1;
  RawFollower(const std::string& path, const char* ask) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    ::send(fd, ask, std::strlen(ask), MSG_NOSIGNAL);
  }
  ~RawFollower() {
    if (fd >= 0) ::close(fd);
  }
  // What has come by now, the event loop turning meanwhile; "" at the end.
  std::string Heard(std::size_t atLeast, int ms = 2000) {
    std::string got;
    QElapsedTimer t;
    t.start();
    while (got.size() < atLeast && t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      char buf[8192];
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      if (n == 0) break;
    }
    return got;
  }
  // The follower's end of the socket has been closed by the program.
  bool Ended(int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
    return false;
  }
};

using Feed = SingleInstance::FeedFormat;

TEST_F(SingleInstanceTest, FollowersHearTheirKindOfLineFromTheLastOneOn) {
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim({}));
  first.PublishLine(Feed::Text, "晴空之下");
  first.PublishLine(Feed::Json, R"({"text":"晴空之下"})");
  RawFollower text(path(), "follow text\n");
  RawFollower json(path(), "follow json\n");
  EXPECT_EQ(text.Heard(27), "orvane-feed 1\n晴空之下\n");
  EXPECT_EQ(json.Heard(36), "orvane-feed 1\n{\"text\":\"晴空之下\"}\n");
  EXPECT_EQ(first.followers(), 2);

  struct Case {
    const char* what;
    std::string published;
    std::string heard;
  };
  std::string wide;
  for (int i = 0; i < 2000; ++i) wide += "晴";  // 6,000 bytes of 3-byte characters
  const Case cases[] = {
      {"a line", "第一行", "第一行\n"},
      {"line breaks inside become blanks", "a\nb\rc", "a b c\n"},
      {"a long line is cut whole at a character", wide, wide.substr(0, 4095) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    first.PublishLine(Feed::Text, c.published);
    EXPECT_EQ(text.Heard(c.heard.size()), c.heard);
  }
  EXPECT_EQ(json.Heard(1, 200), "");  // the text lines are not its kind
}

// Each door in is bounded: how many follow, how much waits for one that does
// not read, and one that talks or hangs up is let go.
TEST_F(SingleInstanceTest, FollowersAreBoundedAndNeverHoldTheProgram) {
  SingleInstance first(path());
  ASSERT_TRUE(first.Claim({}));
  std::vector<std::unique_ptr<RawFollower>> many;
  for (int i = 0; i <= SingleInstance::kMaxFollowers; ++i) {
    many.push_back(std::make_unique<RawFollower>(path(), "follow text\n"));
    many.back()->Heard(14);
  }
  EXPECT_EQ(first.followers(), SingleInstance::kMaxFollowers);
  EXPECT_TRUE(many.front()->Ended()) << "the oldest makes room";
  many.clear();
  SpinUntil([&] { return first.followers() == 0; });
  EXPECT_EQ(first.followers(), 0) << "those that hung up are gone";

  RawFollower talker(path(), "follow text\n");
  talker.Heard(14);
  const std::string chatter(200, 'x');
  ::send(talker.fd, chatter.data(), chatter.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(talker.Ended());

  RawFollower sleeper(path(), "follow text\n");
  RawFollower reader(path(), "follow text\n");
  SpinUntil([&] { return first.followers() == 2; });
  const std::string line(SingleInstance::kMaxFeedLineBytes - 1, 'l');
  for (int i = 0; i < 1000 && first.followers() == 2; ++i) {
    first.PublishLine(Feed::Text, line);  // returns at once, whoever does not read
    reader.Heard(line.size() + 1, 200);
  }
  EXPECT_EQ(first.followers(), 1) << "the one that does not read is dropped";
  EXPECT_TRUE(sleeper.Ended(5000));
}

// orvane --follow-lyrics: lines as they come, 0 when the program ends, 1
// and a word when nobody runs or what runs offers no feed.
TEST_F(SingleInstanceTest, TheFollowerPrintsEachLineAndEndsWithTheProgram) {
  {
    std::ostringstream out, err;
    EXPECT_EQ(SingleInstance::Follow(path(), Feed::Text, out, err), 1);
    EXPECT_NE(err.str().find("no running player"), std::string::npos);
  }
  auto first = std::make_unique<SingleInstance>(path());
  ASSERT_TRUE(first->Claim({}));
  first->PublishLine(Feed::Json, R"({"text":"a"})");
  std::ostringstream out, err;
  std::atomic<int> code{-1};
  std::thread follower([&] { code = SingleInstance::Follow(path(), Feed::Json, out, err); });
  SpinUntil([&] { return first->followers() == 1; });
  first->PublishLine(Feed::Json, R"({"text":"b"})");
  SpinUntil([] { return false; }, 200);
  first.reset();  // the program ends
  follower.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.str(), "{\"text\":\"a\"}\n{\"text\":\"b\"}\n");
  EXPECT_EQ(err.str(), "");

  // Something listens that speaks no feed (an older copy): it says so.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  std::thread old([fd] {
    const int c = ::accept(fd, nullptr, nullptr);
    char buf[64];
    (void)::recv(c, buf, sizeof buf, 0);
    ::close(c);
  });
  std::ostringstream out2, err2;
  EXPECT_EQ(SingleInstance::Follow(path(), Feed::Text, out2, err2), 1);
  EXPECT_NE(err2.str().find("offers no lyric feed"), std::string::npos);
  old.join();
  ::close(fd);
}

}  // namespace
}  // namespace orvane
