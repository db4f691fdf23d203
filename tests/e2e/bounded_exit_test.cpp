// Closing ends the process in a bounded time, whatever the sound server does:
// here it accepts every connection and never answers, which held libmpv's
// teardown (and with it the one-copy socket) for 23-51 s.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstring>

namespace orvane {
namespace {

// A sound server that takes connections into its queue and never says a word.
class SilentSoundServer {
 public:
  explicit SilentSoundServer(const QString& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(fd_, 128) == 0;
  }
  ~SilentSoundServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

TEST(BoundedExit, ASilentSoundServerDoesNotHoldTheEndOrTheNextStart) {
  QTemporaryDir dir;
  const QString runtime = dir.filePath("runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
  SilentSoundServer sound(dir.filePath("sound"));
  ASSERT_TRUE(sound.ok());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("PULSE_SERVER", "unix:" + dir.filePath("sound"));
  env.insert("PIPEWIRE_REMOTE", dir.filePath("sound"));
  const QStringList args = {"--station", "--audio", "--single-instance", "--run-dir",
                            dir.filePath("run")};

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(ORVANE_DRIVE_PATH), args);
  ASSERT_TRUE(first.waitForStarted(10000));
  // The song asks the sound server for an output and waits on it.
  first.write("click 下一曲\nwaitstate 3 3000\nclose\n");
  first.closeWriteChannel();
  QElapsedTimer sinceClose;
  bool closed = false;
  while (!closed && first.state() != QProcess::NotRunning) {
    first.waitForReadyRead(200);
    while (first.canReadLine()) {
      if (first.readLine().contains("\"exit\"")) closed = true;
    }
  }
  ASSERT_TRUE(closed) << first.readAllStandardError().toStdString();
  sinceClose.start();  // the window is closed and the settings saved

  // A new start meanwhile is the first copy, not a second one standing down.
  QProcess next;
  next.setProcessEnvironment(env);
  next.start(QStringLiteral(ORVANE_DRIVE_PATH), args);
  ASSERT_TRUE(next.waitForStarted(10000));
  next.write("dump\nclose\n");
  next.closeWriteChannel();
  ASSERT_TRUE(next.waitForFinished(60000));
  EXPECT_FALSE(next.readAllStandardError().contains("another instance runs"));
  EXPECT_TRUE(next.readAllStandardOutput().contains("\"exit\""));

  // Measured: 1.5 s after the close with the deadline, 51 s without; the
  // margin is for a loaded machine.
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_LT(sinceClose.elapsed(), 15000);
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
}  // namespace orvane
