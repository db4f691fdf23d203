// The installed program's options: --help and --version answer and end
// without a display, a window or a word to a running copy; anything else is
// refused with the usage and exit code 2.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct Finished {
  int code = -1;
  QString out;
  QString err;
};

// With no display at all and Qt told to use X: a program that opened its
// window would fail to start instead of answering.
Finished RunProgram(const QStringList& args, const QString& runtimeDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ORVANE_PROGRAM_PATH), args);
  Finished f;
  if (!p.waitForFinished(60000)) return f;
  f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  f.out = QString::fromUtf8(p.readAllStandardOutput());
  f.err = QString::fromUtf8(p.readAllStandardError());
  return f;
}

TEST(ProgramOptions, AnswerWithoutWindowOrRunningCopy) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QFile::setPermissions(runtime.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  struct Case {
    QStringList args;
    int code;
    const char* outHas;  // in standard output
    const char* errHas;  // in standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: orvane", ""},    {{"-h"}, 0, "--version", ""},
      {{"--version"}, 0, "orvane 1.3", ""},    {{"--bogus"}, 2, "", "Usage: orvane"},
      {{"--help", "extra"}, 2, "", "'extra'"}, {{"song.mp3"}, 2, "", "'song.mp3'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // A copy "running": whoever knocks at the one-copy socket is seen here.
    const std::string socket = (runtime.path() + "/orvane.socket").toStdString();
    ::unlink(socket.c_str());
    const int running = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(running, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, socket.c_str(), socket.size());
    ASSERT_EQ(::bind(running, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(running, 8), 0);
    const Finished f = RunProgram(c.args, runtime.path());
    EXPECT_EQ(f.code, c.code) << f.err.toStdString();
    EXPECT_TRUE(f.out.contains(QString::fromUtf8(c.outHas))) << f.out.toStdString();
    EXPECT_TRUE(f.err.contains(QString::fromUtf8(c.errHas))) << f.err.toStdString();
    if (c.code == 0) {
      EXPECT_TRUE(f.err.isEmpty()) << f.err.toStdString();
    } else {
      EXPECT_TRUE(f.out.isEmpty()) << f.out.toStdString();
    }
    const int knock = ::accept4(running, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_LT(knock, 0) << "the program knocked at the running copy's socket";
    if (knock >= 0) ::close(knock);
    ::close(running);
  }
}

}  // namespace
