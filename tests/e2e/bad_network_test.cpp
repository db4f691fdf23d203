// The real program on a bad network: the window repaints and closes while a
// request hangs, failed songs back off instead of hammering the playlist, a
// slowly dripping server cannot stretch one click past 15 s, and a proxy
// named by http_proxy carries every request and the stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/drive_session.h"
#include "platform/formats/text.h"
#include "station/station.h"

namespace orvane::e2e {
namespace {

std::string SubjectSid() {
  for (const auto& s : station::Station::Songs())
    if (ContainsText(s.album, "subject")) return s.sid;
  return {};
}

// A healthy song first, so the similar-songs button is there.
std::string HealthySong() {
  return "queue " + SubjectSid() + "\nclick 下一曲\nwaitstate 3 8000\n";
}

QJsonObject LineWith(const DriveResult& r, const char* key) {
  for (const QJsonObject& line : r.lines)
    if (line.contains(key)) return line;
  return {};
}

QJsonObject LastLineWith(const DriveResult& r, const char* key) {
  QJsonObject last;
  for (const QJsonObject& line : r.lines)
    if (line.contains(key)) last = line;
  return last;
}

// A private X server for the test, when Xvfb is installed: the close then
// comes as a window manager sends it, through the server.
class XvfbDisplay {
 public:
  XvfbDisplay() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
    // Xvfb picks a free display itself and writes its number once it
    // listens: stale sockets of killed servers cannot make it look taken.
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted(5000)) return;
    QByteArray number;
    QElapsedTimer waited;
    waited.start();
    while (!number.contains('\n') && waited.elapsed() < 10000 &&
           server_.state() == QProcess::Running) {
      server_.waitForReadyRead(200);
      number += server_.readAllStandardOutput();
    }
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (ok) {
      name_ = QString(":%1").arg(n);
    } else {
      server_.kill();
      server_.waitForFinished(2000);
    }
    if (!name_.isEmpty()) {
      saved_ = qgetenv("DISPLAY");
      savedPlatform_ = qgetenv("QT_QPA_PLATFORM");
      qputenv("DISPLAY", name_.toUtf8());
      qputenv("QT_QPA_PLATFORM", "xcb");
    }
  }
  ~XvfbDisplay() {
    if (name_.isEmpty()) return;
    qputenv("DISPLAY", saved_);
    qputenv("QT_QPA_PLATFORM", savedPlatform_);
    server_.kill();
    server_.waitForFinished(5000);
  }
  bool running() const { return !name_.isEmpty(); }

 private:
  QProcess server_;
  QString name_;
  QByteArray saved_, savedPlatform_;
};

struct HangCase {
  const char* endpoint;
  const char* action;
};

void PrintTo(const HangCase& c, std::ostream* os) {
  *os << c.endpoint;
}

class CloseDuringHang : public ::testing::TestWithParam<HangCase> {};

TEST_P(CloseDuringHang, EndsTheProgramAtOnceWithTheSettingsSaved) {
  const HangCase& c = GetParam();
  const std::string script = HealthySong() + "fault " + c.endpoint + " hang\nlater 3000 close\n" +
                             c.action + "\ndump\n";
  XvfbDisplay x;
  QStringList args = {"--station"};
  if (x.running()) args << "--display";
  QTemporaryDir run;
  QElapsedTimer wall;
  wall.start();
  const DriveResult r = RunDrive("", run.path().toStdString(), script, 60000, args);
  ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
  ASSERT_FALSE(r.lines.empty());
  const QJsonObject last = r.lines.back();
  EXPECT_TRUE(last["duringRequest"].toBool()) << "the close came during the hanging request";
  EXPECT_EQ(last["exit"].toInt(-1), 0);
  EXPECT_LT(last["closeMs"].toInt(99999), 1000) << "from the close to the end of the program";
  EXPECT_TRUE(r.dumps().empty()) << "the interrupted handler went on";
  EXPECT_TRUE(QFile::exists(run.path() + "/gcsz.ini")) << "the closing handler saved the settings";
  // Nothing waits for the hanging request on the way out.
  EXPECT_LT(wall.elapsed(), 20000);
  std::printf("[ close ] %s hanging (%s): %d ms from the close to the end\n", c.endpoint,
              x.running() ? "X server" : "offscreen", last["closeMs"].toInt());
}

INSTANTIATE_TEST_SUITE_P(EveryRequestOfAnAction, CloseDuringHang,
                         ::testing::Values(HangCase{"playlist", "click 下一曲"},
                                           HangCase{"cover", "click 下一曲"},
                                           HangCase{"lyric", "click 下一曲"},
                                           HangCase{"album", "click 相似歌曲"},
                                           HangCase{"channel_info", "press 标签5\nselect 组合框1 2"}),
                         [](const ::testing::TestParamInfo<HangCase>& row) {
                           std::string name = row.param.endpoint;
                           for (char& ch : name)
                             if (ch == '_') ch = 'X';
                           return name;
                         });

// The sequencer writes the title before it fetches the cover: a screenshot of
// what the window system holds, taken while the cover hangs, must show the
// window as a fresh rendering of it draws it.
TEST(RepaintDuringHang, WindowShowsTheNewTitleWhileTheCoverHangs) {
  QTemporaryDir run, shots;
  const std::string dir = shots.path().toStdString();
  const std::string script = "fault cover hang\nlater 2000 shot " + dir + "\nclick 下一曲\ndump\n";
  const DriveResult r = RunDrive("", run.path().toStdString(), script, 60000, {"--station"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  const QJsonObject shot = LineWith(r, "main");
  ASSERT_FALSE(shot["window"].toString().isEmpty()) << "no screenshot mid-request";
  const QImage drawn(shot["main"].toString());
  const QImage held(shot["window"].toString());
  ASSERT_FALSE(drawn.isNull());
  ASSERT_EQ(held.size(), drawn.size());
  EXPECT_TRUE(held.convertToFormat(QImage::Format_RGB32) ==
              drawn.convertToFormat(QImage::Format_RGB32))
      << "the window was not repainted during the request";
  const QJsonObject dump = r.lastDump();
  EXPECT_FALSE(Caption(dump, "标签1").isEmpty());
}

// A click on the pause button while the next song's request takes 7 s: a
// real pointer click through the X server, held while the song change waits
// and handled after it, so the pause goes to the new song.
TEST(InputDuringRequest, ClickIsHandledAfterTheRequestInOrder) {
  XvfbDisplay x;
  if (!x.running() || QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "needs Xvfb and xdotool";
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    // 暂停按钮 in the window's client area.
    std::system("timeout 20 xdotool search --sync --onlyvisible --classname orvane-drive "
                "mousemove --window %1 324 177 click 1");
  });
  QTemporaryDir run;
  const DriveResult r = RunDrive(
      "", run.path().toStdString(),
      "queue 1001\nclick 下一曲\nwaitstate 3 8000\nfault playlist delay 1 7000\nclick 下一曲\ndump\n"
      "fault clear\nwait 1000\ndump\n",
      60000, {"--station", "--display"});
  user.join();
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.dumps().size(), 2u);
  // The song change ended first, then the click paused the new song.
  for (const QJsonObject& dump : r.dumps()) {
    EXPECT_TRUE(Control(dump, "继续播放")["visible"].toBool()) << "the click was lost";
    EXPECT_NE(dump["state"].toObject()["currentSong"].toObject()["sid"].toString(), "1001");
  }
  EXPECT_EQ(r.dumps()[1]["player"].toObject()["state"].toInt(), 2) << "the new song is paused";
}

// A service that refuses every playlist request for a minute: the first failed
// songs move on at once, then the radio waits and asks the playlist alone
// (after 2 and 4 s, then every 5 s while it answers nothing), with the
// window saying it is offline; the first answer after the service is back
// brings the music back within seconds.
TEST(Backoff, UnreachablePlaylistForAMinuteThenHealthy) {
  const std::string script =
      "queue " + SubjectSid() + "\nclick 下一曲\nwaitstate 3 8000\nwait 1500\n"
      "fault playlist reset\nclick 下一曲\nwait 60000\n"
      "requests playlist\ndump\nfault clear\nwaitstate 3 10000\nwait 700\ndump\n";
  QTemporaryDir run;
  const DriveResult r = RunDrive("", run.path().toStdString(), script, 150000, {"--station"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  const int requests = LineWith(r, "requests")["count"].toInt(-1);
  std::printf("[ backoff ] %d playlist requests in 60 s of a refusing service\n", requests);
  // The healthy song, then 0, 0.5, 3, 7, 12, 17 ... 57 s, each a little later by its own time.
  EXPECT_GE(requests, 12);
  EXPECT_LE(requests, 17);

  ASSERT_EQ(r.dumps().size(), 2u);
  const QJsonObject waiting = r.dumps()[0];
  EXPECT_TRUE(Caption(waiting, "标签2").startsWith(QStringLiteral("暂时连不上电台")))
      << Caption(waiting, "标签2").toStdString();
  EXPECT_EQ(waiting["overlay"].toObject()["text"].toString(), Caption(waiting, "标签2"));
  // No empty or stale value: an offline line, the time and bar at their start,
  // the paused look with the indicator still, the last song's cover greyed.
  EXPECT_EQ(Caption(waiting, "标签1"), QStringLiteral("电台暂时离线"));
  EXPECT_EQ(waiting["window"].toObject()["title"].toString(), QStringLiteral("电台暂时离线"));
  EXPECT_EQ(Caption(waiting, "标签4"), QStringLiteral("离线"));
  EXPECT_EQ(Caption(waiting, "标签3"), QStringLiteral("00:00 | 00:00"));
  EXPECT_EQ(Control(waiting, "进度条_绿")["width"].toInt(), 0);
  EXPECT_FALSE(Control(waiting, "图片框2")["animation"].toBool());
  EXPECT_TRUE(Control(waiting, "继续播放")["visible"].toBool());
  EXPECT_FALSE(Control(waiting, "暂停按钮")["visible"].toBool());
  EXPECT_TRUE(Control(waiting, "图片框1")["picture"].toBool());

  const QJsonObject back = LastLineWith(r, "waitstate");
  ASSERT_TRUE(back["reached"].toBool()) << "no song within 10 s of the service answering again";
  std::printf("[ backoff ] music back %d ms after the service\n", back["ms"].toInt());
  const QJsonObject playing = r.dumps()[1];
  EXPECT_FALSE(Caption(playing, "标签1").isEmpty());
  EXPECT_NE(Caption(playing, "标签1"), QStringLiteral("电台暂时离线"));
  EXPECT_FALSE(Caption(playing, "标签2").startsWith(QStringLiteral("暂时连不上电台")));
  EXPECT_TRUE(Control(playing, "图片框2")["animation"].toBool());
  EXPECT_TRUE(Control(playing, "暂停按钮")["visible"].toBool());
  EXPECT_TRUE(Control(playing, "图片框1")["picture"].toBool());
}

struct DripCase {
  const char* name;
  std::vector<const char*> endpoints;
  const char* action;
};

void PrintTo(const DripCase& c, std::ostream* os) {
  *os << c.name;
}

class DripPerAction : public ::testing::TestWithParam<DripCase> {};

// About 190 bytes a second: above the low-speed limit, so only the action's
// own deadline can end the chain of requests.
TEST_P(DripPerAction, EveryClickIsDoneWithin15Seconds) {
  const DripCase& c = GetParam();
  std::string script = HealthySong();
  for (const char* e : c.endpoints) script += std::string("fault ") + e + " drip -1 5\n";
  script += std::string(c.action) + "\nfault clear\nclose\n";
  QTemporaryDir run;
  const DriveResult r =
      RunDrive("", run.path().toStdString(), script, 120000, {"--station", "--timing"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  const QString action = QString::fromUtf8(c.action).split('\n').last();
  int ms = -1;
  for (const QJsonObject& line : r.lines)
    if (line["command"].toString() == action) ms = line["ms"].toInt();
  std::printf("[ drip ] %s: %d ms\n", c.name, ms);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 15000);
}

INSTANTIATE_TEST_SUITE_P(
    ChainedRequests, DripPerAction,
    ::testing::Values(DripCase{"next", {"playlist", "cover", "lyric"}, "click 下一曲"},
                      DripCase{"similar",
                               {"album", "channel_info", "playlist", "cover", "lyric"},
                               "click 相似歌曲"},
                      DripCase{"channel",
                               {"channel_info", "playlist", "cover", "lyric"},
                               "press 标签5\nselect 组合框1 2"}),
    [](const ::testing::TestParamInfo<DripCase>& row) { return std::string(row.param.name); });

// A forwarding HTTP proxy on 127.0.0.1 that records each request line.
class RecordingProxy {
 public:
  RecordingProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 64);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~RecordingProxy() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      workers_.emplace_back([this, client] { Serve(client); });
    }
  }

  // "GET http://127.0.0.1:PORT/path HTTP/1.1": forwarded as "GET /path" with
  // Connection: close, so every request comes on a connection of its own.
  void Serve(int client) {
    std::string head;
    char buf[16384];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{client, POLLIN, 0};
      if (stop_ || ::poll(&p, 1, 100) < 0) break;
      if (!(p.revents & POLLIN)) continue;
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    const std::size_t lineEnd = head.find("\r\n");
    if (end == std::string::npos) return (void)::close(client);
    const std::string requestLine = head.substr(0, lineEnd);
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(requestLine);
    }
    // Method, absolute URL, version.
    const std::size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    const std::string url = requestLine.substr(s1 + 1, s2 - s1 - 1);
    const std::size_t hostAt = url.find("://");
    const std::size_t pathAt = url.find('/', hostAt + 3);
    const std::string hostPort = url.substr(hostAt + 3, pathAt - hostAt - 3);
    const int port = std::atoi(hostPort.substr(hostPort.find(':') + 1).c_str());
    std::string out = requestLine.substr(0, s1 + 1) + url.substr(pathAt) + requestLine.substr(s2) +
                      "\r\n";
    std::size_t at = lineEnd + 2;
    while (at < end) {
      const std::size_t next = head.find("\r\n", at);
      const std::string h = head.substr(at, next - at);
      const std::string lower = [&] {
        std::string l = h;
        for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return l;
      }();
      if (lower.rfind("connection:", 0) != 0 && lower.rfind("proxy-connection:", 0) != 0)
        out += h + "\r\n";
      at = next + 2;
    }
    out += "Connection: close\r\n\r\n" + head.substr(end + 4);

    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, whatever the URL says
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(server, out.data(), out.size(), MSG_NOSIGNAL) >= 0) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      while (!stop_) {
        if (::poll(p, 2, 100) < 0) break;
        bool closed = false;
        for (int i = 0; i < 2; ++i) {
          if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
          if (n <= 0 || ::send(p[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) < 0)
            closed = true;
        }
        if (closed) break;
      }
    }
    ::close(server);
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(Proxy, HttpProxyCarriesTheServiceThePictureAndTheStream) {
  RecordingProxy proxy;
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("http_proxy", address.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  QTemporaryDir run;
  const DriveResult r = RunDrive("", run.path().toStdString(),
                                 "click 下一曲\nwaitstate 3 10000\nclose\n", 60000, {"--station"});
  ::unsetenv("http_proxy");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(LineWith(r, "waitstate")["reached"].toBool()) << "nothing played through the proxy";
  bool api = false, picture = false, stream = false;
  for (const std::string& line : proxy.lines()) {
    api = api || line.find("/j/v2/playlist") != std::string::npos;
    picture = picture || line.find("/covers/") != std::string::npos;
    stream = stream || line.find("/audio/") != std::string::npos;
  }
  EXPECT_TRUE(api) << "the service went around the proxy";
  EXPECT_TRUE(picture) << "the cover went around the proxy";
  EXPECT_TRUE(stream) << "the stream went around the proxy";
}

}  // namespace
}  // namespace orvane::e2e

namespace orvane::e2e {
namespace {

// https_proxy names the proxy for https only: the station's plain-HTTP
// service, pictures and stream all go direct, the stream included.
TEST(Proxy, HttpsProxyLeavesPlainHttpDirect) {
  RecordingProxy proxy;
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("https_proxy", address.c_str(), 1);
  ::unsetenv("http_proxy");
  ::unsetenv("all_proxy");
  QTemporaryDir run;
  const DriveResult r = RunDrive("", run.path().toStdString(),
                                 "click 下一曲\nwaitstate 3 10000\nclose\n", 60000, {"--station"});
  ::unsetenv("https_proxy");
  ASSERT_TRUE(r.finished);
  EXPECT_TRUE(LineWith(r, "waitstate")["reached"].toBool());
  EXPECT_TRUE(proxy.lines().empty()) << proxy.lines().front();
}

}  // namespace
}  // namespace orvane::e2e
