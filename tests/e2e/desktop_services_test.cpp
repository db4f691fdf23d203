// The real program as the desktop meets it: playerctl (Debian's) on a bus of
// the test's own, a second start of the product, and the keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "e2e/drive_session.h"
#include "support/private_bus.h"

namespace orvane::e2e {
namespace {

// orvane-drive fed one command at a time, so other programs can act on it
// between commands. The driver runs its event loop only inside commands such
// as `wait`: Serve keeps it busy waiting while a client talks to it.
class LiveDrive {
 public:
  LiveDrive(const QProcessEnvironment& env, const QStringList& args) {
    proc_.setProcessEnvironment(env);
    proc_.start(QStringLiteral(ORVANE_DRIVE_PATH), args);
    proc_.waitForStarted(10000);
  }
  ~LiveDrive() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.closeWriteChannel();
      if (!proc_.waitForFinished(10000)) proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  void Send(const std::string& lines) {
    proc_.write(QByteArray::fromStdString(lines));
    proc_.waitForBytesWritten(5000);
  }
  void Serve(int ms) {
    std::string lines;
    for (int i = 0; i < ms / 100; ++i) lines += "wait 100\n";
    Send(lines);
  }
  // The next line of output that has `key`, or an empty object after `ms`.
  QJsonObject Next(const char* key, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      while (proc_.canReadLine()) {
        const QJsonDocument doc = QJsonDocument::fromJson(proc_.readLine());
        if (doc.isObject() && doc.object().contains(QLatin1String(key))) return doc.object();
      }
      if (!proc_.waitForReadyRead(100) && proc_.state() == QProcess::NotRunning) break;
    }
    return {};
  }
  QJsonObject Dump() {
    Send("dump\n");
    return Next("window");
  }
  int Close() {
    Send("close\n");
    const QJsonObject exit = Next("exit");
    proc_.closeWriteChannel();
    proc_.waitForFinished(10000);
    return exit.isEmpty() ? -1 : exit["exit"].toInt();
  }

 private:
  QProcess proc_;
};

struct Finished {
  int code = -1;
  QString out;
};

Finished Program(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                 int timeoutMs = 10000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Finished r;
  if (!p.waitForStarted(5000)) return r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return r;
}

struct DesktopServicesTest : ::testing::Test {
  QTemporaryDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  void SetUp() override {
    // A runtime directory of the test's own, as private as the desktop's:
    // Qt passes over one that others can read, and the one-copy socket would
    // then be the user's own, shared with a player already running.
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    QDir().mkpath(dir.filePath("runtime"));
    QFile::setPermissions(dir.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QStringList DriveArgs() const { return {"--station", "--run-dir", dir.filePath("run")}; }
};

struct PlayerctlTest : DesktopServicesTest {
  PrivateBus bus;
  void SetUp() override {
    DesktopServicesTest::SetUp();
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon (scripts/setup) did not start";
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ASSERT_EQ(Program(env, "playerctl", {"--version"}).code, 0) << "playerctl (scripts/setup)";
  }
  Finished Playerctl(const QStringList& args) {
    return Program(env, "playerctl", QStringList{"--player=orvane"} + args);
  }
  // The answer once it is `want`, or the last one after `ms`: the program
  // answers the bus from its event loop, which a song's start keeps busy for a
  // moment on a loaded machine.
  QString PlayerctlUntil(const QStringList& args, const QString& want, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    QString out;
    do {
      out = Playerctl(args).out;
      if (out == want) break;
      QThread::msleep(100);
    } while (t.elapsed() < ms);
    return out;
  }
};

TEST_F(PlayerctlTest, PlayerctlReadsAndDrivesTheRealProgram) {
  LiveDrive drive(env, DriveArgs());
  drive.Send("instance\n");
  EXPECT_EQ(drive.Next("instance")["instance"].toObject()["mpris"].toString(),
            QStringLiteral("org.mpris.MediaPlayer2.orvane"));
  drive.Serve(1500);
  EXPECT_TRUE(Program(env, "playerctl", {"-l"}).out.split('\n').contains("orvane"));
  // Panels find the launcher's name and icon through the desktop entry.
  const Finished entry =
      Program(env, "dbus-send",
              {"--session", "--print-reply=literal", "--dest=org.mpris.MediaPlayer2.orvane",
               "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
               "string:org.mpris.MediaPlayer2", "string:DesktopEntry"});
  ASSERT_TRUE(QFile::exists(QStringLiteral(ORVANE_DESKTOP_FILE)));
  EXPECT_EQ(entry.out.section(' ', -1) + ".desktop",
            QFileInfo(QStringLiteral(ORVANE_DESKTOP_FILE)).fileName());
  EXPECT_EQ(Playerctl({"status"}).out, "Stopped");

  drive.Send("click 下一曲\nwaitstate 3 10000\n");
  ASSERT_TRUE(drive.Next("waitstate")["reached"].toBool());
  QJsonObject dump = drive.Dump();
  const QJsonObject song = SongOf(dump);
  drive.Serve(5000);
  EXPECT_EQ(PlayerctlUntil({"status"}, "Playing"), "Playing");
  EXPECT_EQ(Playerctl({"metadata", "title"}).out, song["info"].toArray()[5].toString());
  EXPECT_EQ(Playerctl({"metadata", "artist"}).out, song["info"].toArray()[3].toString());
  EXPECT_EQ(Playerctl({"volume"}).out, "1.000000");

  EXPECT_EQ(Playerctl({"volume", "0.5"}).code, 0);
  EXPECT_EQ(Playerctl({"play-pause"}).code, 0);
  dump = drive.Dump();  // after the waits: the requests have acted
  EXPECT_TRUE(Control(dump, "继续播放")["visible"].toBool());  // the paused look
  EXPECT_FALSE(Control(dump, "暂停按钮")["visible"].toBool());
  EXPECT_FALSE(Control(dump, "图片框2")["animation"].toBool());
  EXPECT_EQ(Control(dump, "滑块条1")["position"].toInt(), 50);
  EXPECT_EQ(Caption(dump, "提示"), QStringLiteral("音量：50"));
  EXPECT_EQ(dump["player"].toObject()["volume"].toInt(), 50);
  EXPECT_EQ(dump["player"].toObject()["state"].toInt(), 2);  // paused

  drive.Serve(3000);
  EXPECT_EQ(Playerctl({"status"}).out, "Paused");
  EXPECT_EQ(Playerctl({"volume"}).out, "0.500000");
  EXPECT_EQ(Playerctl({"next"}).code, 0);
  dump = drive.Dump();
  EXPECT_NE(SongOf(dump)["sid"].toString(), song["sid"].toString());  // a new song
  EXPECT_TRUE(Control(dump, "暂停按钮")["visible"].toBool());         // in the playing look

  EXPECT_EQ(drive.Close(), 0);
}

TEST_F(PlayerctlTest, QuitClosesTheWindowAsItsCloseButtonDoes) {
  LiveDrive drive(env, DriveArgs());
  drive.Send("instance\n");
  ASSERT_FALSE(drive.Next("instance").isEmpty());
  drive.Serve(1500);
  EXPECT_EQ(Program(env, "dbus-send",
                    {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.orvane",
                     "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"})
                .code,
            0);
  // The program ends as after its close button: the closing handler saved the
  // settings and the process ends with 0.
  EXPECT_EQ(drive.Next("exit")["exit"].toInt(-1), 0);
  EXPECT_TRUE(QFile::exists(dir.filePath("run/gcsz.ini")));
}

// MPRIS Next twice, 0.15 s apart, while every cover takes 0.4 s, then once
// while a click on 下一曲 changes the song. Each used to start a song change
// inside the running one's cover fetch and freeze the program for good; now
// each waits its turn, and the program still answers and closes.
TEST_F(PlayerctlTest, NextDuringASlowCoverOrAClickedSongChangeDoesNotFreezeTheProgram) {
  LiveDrive drive(env, DriveArgs());
  drive.Send("fault cover delay -1 400\nclick 下一曲\nwaitstate 3 10000\n");
  ASSERT_TRUE(drive.Next("waitstate")["reached"].toBool());
  drive.Serve(2500);
  EXPECT_EQ(Playerctl({"next"}).code, 0);
  QThread::msleep(150);
  EXPECT_EQ(Playerctl({"next"}).code, 0);
  drive.Send("requests playlist\n");  // answered once the waits above are over
  EXPECT_EQ(drive.Next("requests")["count"].toInt(), 3);

  drive.Send("click 下一曲\nwait 2500\n");
  EXPECT_EQ(Playerctl({"next"}).code, 0);
  drive.Send("waitstate 3 10000\n");
  EXPECT_FALSE(drive.Next("waitstate").isEmpty()) << "the program no longer answers its input";
  drive.Serve(1000);
  EXPECT_EQ(PlayerctlUntil({"status"}, "Playing"), "Playing");
  drive.Send("fault clear\nrequests playlist\n");
  // The first click, two Nexts, the second click and the Next during it.
  EXPECT_EQ(drive.Next("requests")["count"].toInt(), 5);
  EXPECT_EQ(drive.Close(), 0);
}

TEST_F(DesktopServicesTest, ASecondStartRaisesTheFirstAndEndsWithZero) {
  LiveDrive first(env, DriveArgs() << "--single-instance");
  first.Send("minimize\ninstance\n");
  ASSERT_TRUE(first.Next("instance")["instance"].toObject()["minimized"].toBool());
  first.Serve(3000);

  QProcessEnvironment productEnv = env;
  productEnv.insert("QT_QPA_PLATFORM", "offscreen");
  const Finished second = Program(productEnv, QStringLiteral(ORVANE_PROGRAM_PATH), {});
  EXPECT_EQ(second.code, 0);

  first.Send("instance\n");
  const QJsonObject instance = first.Next("instance")["instance"].toObject();
  EXPECT_EQ(instance["raised"].toInt(), 1);
  EXPECT_FALSE(instance["minimized"].toBool());
  EXPECT_EQ(first.Close(), 0);

  // The first gone, a start is first again: it does not end at once. (The
  // product would reach for the real service; the driver stands in for it.)
  LiveDrive next(env, DriveArgs() << "--single-instance");
  next.Send("instance\n");
  EXPECT_FALSE(next.Next("instance").isEmpty());
  EXPECT_EQ(next.Close(), 0);
}

TEST_F(DesktopServicesTest, KeysActOnTheRealWindow) {
  const DriveResult r = RunDrive(
      "", dir.filePath("run").toStdString(),
      "key Right\nwaitstate 3 10000\nkey Space\ndump\nkey L\nkey Ctrl+C\ndump\n"
      "key Tab\nkey Tab\nkey Tab\nkey Tab\nfocus\nkey Return\ndump\nkey N\nwait 300\ndump\nclose\n",
      120000, {"--station"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
  const auto dumps = r.dumps();
  ASSERT_EQ(dumps.size(), 4u);
  // Right started a song, Space paused it.
  EXPECT_EQ(SongOf(dumps[0])["status"].toString(), QStringLiteral("正在播放"));
  EXPECT_TRUE(Control(dumps[0], "继续播放")["visible"].toBool());
  // L showed the desktop lyrics; Ctrl+C copied title and artist.
  EXPECT_TRUE(dumps[1]["overlay"].toObject()["visible"].toBool());
  const QJsonArray info = SongOf(dumps[1])["info"].toArray();
  EXPECT_EQ(dumps[1]["clipboard"].toString(), info[5].toString() + " " + info[3].toString());
  EXPECT_EQ(Caption(dumps[1], "提示"), QStringLiteral("歌曲信息已复制"));
  // Tab in reading order: 标签5, 音量, 歌词显示, then 设置; Enter presses it: the
  // panel opens.
  QString focused;
  for (const QJsonObject& line : r.lines)
    if (line.contains("focus")) focused = line["focus"].toString();
  EXPECT_EQ(focused, QStringLiteral("设置"));
  EXPECT_EQ(Control(dumps[2], "外形框1")["left"].toInt(), 182);
  // N from a focused button: the button passes it on, the next song plays
  // and, as after a click on 下一曲, the panel closes.
  EXPECT_NE(SongOf(dumps[3])["sid"].toString(), SongOf(dumps[2])["sid"].toString());
  EXPECT_TRUE(Control(dumps[3], "暂停按钮")["visible"].toBool());
  EXPECT_EQ(Control(dumps[3], "外形框1")["left"].toInt(), 430);
}

}  // namespace
}  // namespace orvane::e2e
