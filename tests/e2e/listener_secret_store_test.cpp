// Where the desktop has a Secret Service, the session is kept there and not
// in a file: a restart finds it, sign-out removes it. Runs the real program
// under a private session bus with gnome-keyring's secret service.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "station/station_listener.h"

namespace orvane {
namespace {

TEST(ListenerSecretStore, SessionLivesInTheSecretServiceAndSignOutRemovesIt) {
  if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
      QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
    GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon (scripts/setup)";
  QTemporaryDir dir;
  const QString run = dir.filePath("run"), home = dir.filePath("home"), xdg = dir.filePath("xdg");
  const std::string drive = std::string(ORVANE_DRIVE_PATH) + " --station --run-dir " +
                            run.toStdString() + " 2>/dev/null";
  // Each line of the script is one start of the program on the same bus.
  const std::string script =
      "set -u\n"
      "export HOME=" + home.toStdString() + " XDG_RUNTIME_DIR=" + xdg.toStdString() +
      " XDG_CONFIG_HOME=" + home.toStdString() + "/.config\n"
      "mkdir -p -m 700 $XDG_RUNTIME_DIR " + run.toStdString() + "\n"
      "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1\n"
      "printf 'action sign-in-paste dbcl2=" + std::string(station::kSessionDbcl2) +
      "\\ndump\\nclose\\n' | " + drive + " | grep -o '\"signedIn\":[a-z]*'\n"
      "test -e " + run.toStdString() + "/session && echo file || echo nofile\n"
      "printf 'dump\\naction sign-out\\nclose\\n' | " + drive + " | grep -o '\"signedIn\":[a-z]*'\n"
      "printf 'dump\\nclose\\n' | " + drive + " | grep -o '\"signedIn\":[a-z]*'\n";
  QFile file(dir.filePath("inner.sh"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(script));
  file.close();

  QProcess proc;
  proc.start("dbus-run-session", {"--", "bash", file.fileName()});
  ASSERT_TRUE(proc.waitForFinished(180000));
  const QStringList lines =
      QString::fromUtf8(proc.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines, (QStringList{"\"signedIn\":true", "nofile", "\"signedIn\":true",
                                "\"signedIn\":false"}))
      << proc.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace orvane
