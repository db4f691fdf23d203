// One program per user: the socket that lets a second start reach the first.
#include "platform/session/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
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

TEST(SingleInstancePath, LivesInADirectoryOnlyTheUserReaches) {
  QTemporaryDir runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  EXPECT_EQ(SingleInstance::DefaultSocketPath("orvane"),
            runtime.filePath("orvane.socket").toStdString());
  // Without it: not a name anyone could take in the shared temporary directory.
  qunsetenv("XDG_RUNTIME_DIR");
  const QFileInfo dir(QFileInfo(QString::fromStdString(SingleInstance::DefaultSocketPath("orvane")))
                          .path());
  EXPECT_NE(dir.absoluteFilePath(), QDir::temp().absolutePath());
  EXPECT_EQ(dir.ownerId(), ::getuid());
  EXPECT_EQ(dir.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                 QFile::WriteGroup),
            QFile::Permissions());
  if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
}  // namespace orvane
