// The MPRIS2 service on a private bus, read and driven by a client on that
// bus as playerctl would.
#include "platform/session/mpris_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/private_bus.h"

namespace orvane {
namespace {

// Object path and interface names shared by every call the test client makes.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");

// Stands in for the player: each request is logged by name in arrival order, and PositionUs
// returns whatever the test last put in positionUs.
class RecordingRequests : public MediaRequests {
 public:
  std::vector<std::string> calls;
  void Next() override { calls.emplace_back("Next"); }
  void Play() override { calls.emplace_back("Play"); }
  void Pause() override { calls.emplace_back("Pause"); }
  void PlayPause() override { calls.emplace_back("PlayPause"); }
  void Stop() override { calls.emplace_back("Stop"); }
  // std::to_string prints six decimals, which is why expectations read "Volume 0.500000".
  void SetVolume(double v) override { calls.push_back("Volume " + std::to_string(v)); }
  std::int64_t PositionUs() override { return positionUs; }
  // 4.5 s, the position a client reads back before any test changes it.
  std::int64_t positionUs = 4'500'000;
  void Raise() override { calls.emplace_back("Raise"); }
  void Quit() override { calls.emplace_back("Quit"); }
};

// Receives the service's signals through the client connection; Changed keeps only changes on the
// Player interface and drops those on the root interface.
class SignalRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QVariantMap> changes;
  std::vector<qlonglong> seeked;
 public slots:
  void Seeked(qlonglong position) { seeked.push_back(position); }
  void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) changes.push_back(changed);
  }
};

void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A song that is playing, with serial 1, a 183 s length, volume 0.8 and play and pause allowed;
// flags it does not set keep the snapshot's defaults.
MediaSnapshot Playing() {
  MediaSnapshot s;
  s.status = PlaybackStatus::Playing;
  s.trackId = "1001";
  s.serial = 1;
  s.title = "晴空之下";
  s.artist = "林小雨";
  s.album = "城市的风";
  s.artUrl = "https://img.example/s1.jpg";
  s.lengthUs = 183'000'000;
  s.volume = 0.8;
  s.canPlay = s.canPause = true;
  return s;
}

struct MprisServiceTest : ::testing::Test {
  PrivateBus bus;
  QDBusConnection client{QString()};
  RecordingRequests requests;
  // Declared after requests, so the object it takes by reference is built before it and destroyed
  // after it.
  MprisService service{requests, MprisIdentity{"orvane", "Orvane", "orvane"}};
  QString name = QStringLiteral("org.mpris.MediaPlayer2.orvane");

  void SetUp() override {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("test-client"));
    ASSERT_TRUE(client.isConnected());
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("test-client")); }

  // Builds a method call addressed to the expected well-known name, so a call fails if the service
  // registered under another name.
  QDBusMessage Call(const QString& interface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(name, kPath, interface, method);
    m.setArguments(args);
    // The service answers on this thread: keep its events flowing meanwhile.
    return client.call(m, QDBus::BlockWithGui, 5000);
  }
  QVariant Get(const QString& interface, const QString& property) {
    const QDBusMessage reply = Call(kProps, QStringLiteral("Get"), {interface, property});
    // An error reply or an empty one yields an invalid QVariant, which reads as false, 0 or an
    // empty string in the checks.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }
  void Set(const QString& property, const QVariant& value) {
    Call(kProps, QStringLiteral("Set"), {kPlayer, property, QVariant::fromValue(QDBusVariant(value))});
  }
  QVariantMap Metadata() {
    QVariantMap m;
    // Metadata arrives as a D-Bus a{sv} wrapped in QDBusArgument and has to be demarshalled into a
    // map before its keys can be read.
    Get(kPlayer, QStringLiteral("Metadata")).value<QDBusArgument>() >> m;
    return m;
  }
};

TEST_F(MprisServiceTest, ClientsReadThePlayerAndItsSong) {
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  EXPECT_EQ(service.busName(), name.toStdString());
  EXPECT_TRUE(client.interface()->isServiceRegistered(name).value());

  EXPECT_EQ(Get(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Orvane"));
  EXPECT_EQ(Get(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("orvane"));
  EXPECT_TRUE(Get(kRoot, QStringLiteral("CanRaise")).toBool());
  EXPECT_TRUE(Get(kRoot, QStringLiteral("CanQuit")).toBool());

  EXPECT_EQ(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
  EXPECT_DOUBLE_EQ(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.8);
  EXPECT_EQ(Get(kPlayer, QStringLiteral("Position")).toLongLong(), 4'500'000);
  struct Flag {
    const char* property;
    bool value;
  };
  for (const Flag& f : {Flag{"CanGoNext", true}, Flag{"CanGoPrevious", false}, Flag{"CanPlay", true},
                        Flag{"CanPause", true}, Flag{"CanSeek", false}, Flag{"CanControl", true}}) {
    const QVariant v = Get(kPlayer, QString::fromLatin1(f.property));
    // Checks the type as well as the value, so a flag sent as a number or a string fails even if
    // it converts to the right truth value.
    EXPECT_EQ(v.typeId(), QMetaType::Bool) << f.property;
    EXPECT_EQ(v.toBool(), f.value) << f.property;
  }

  const QVariantMap m = Metadata();
  // The track id is an object path under the service's own prefix, derived from the song rather
  // than taken from it as it stands.
  EXPECT_TRUE(m.value("mpris:trackid").value<QDBusObjectPath>().path().startsWith(
      QStringLiteral("/org/orvane/track/n")));
  EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("晴空之下"));
  EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QStringLiteral("林小雨")});
  EXPECT_EQ(m.value("xesam:album").toString(), QStringLiteral("城市的风"));
  EXPECT_EQ(m.value("mpris:artUrl").toString(), QStringLiteral("https://img.example/s1.jpg"));
  EXPECT_EQ(m.value("mpris:length").toLongLong(), 183'000'000);
}

// Whatever the service sent as the song's id or values, what goes out is
// short: a 7 MB sid or picture address made every signal and Get 7 MB.
TEST_F(MprisServiceTest, PublishedValuesAreShortWhateverTheServiceSent) {
  // 7u << 20 is 7 × 1,048,576 = 7,340,032 bytes of 'x'.
  const std::string huge(7u << 20, 'x');
  std::string cjk;
  // 1000 characters of 3 bytes each in UTF-8 make 3,000 bytes, enough to need a cut at the
  // 1,024-byte bound.
  for (int i = 0; i < 1000; ++i) cjk += "晴";
  struct Case {
    const char* what;
    std::string sid, title, artUrl;
    bool artShown;
  };
  const Case cases[] = {
      {"ordinary", "1001", "晴空之下", "https://img.example/s1.jpg", true},
      {"a sid with slashes and dashes", "12/a-b", "t", "https://img.example/s1.jpg", true},
      {"a 7 MB sid, title and picture address", huge, huge, "https://img.example/" + huge, false},
      {"a title of 3,000 bytes in 3-byte characters", "7", cjk, "", false},
  };
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  std::vector<QString> paths;
  std::uint64_t serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaSnapshot s = Playing();
    s.trackId = c.sid;
    // A new serial for each case, so each publish counts as a new track and must get a path of its
    // own.
    s.serial = ++serial;
    s.title = c.title;
    s.artist = c.title;
    s.album = c.title;
    s.artUrl = c.artUrl;
    service.Publish(s);
    const QVariantMap m = Metadata();
    const QString path = m.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/org/orvane/track/"))) << path.toStdString();
    // Even a 7 MB sid yields a path of at most 64 characters.
    EXPECT_LE(path.size(), 64);
    paths.push_back(path);
    for (const char* key : {"xesam:title", "xesam:album"}) {
      const QByteArray v = m.value(QString::fromLatin1(key)).toString().toUtf8();
      EXPECT_LE(v.size(), 1024) << key;
      // The published text must be a byte prefix of what was sent; a cut in the middle of a 3-byte
      // character would decode to a replacement character and break the prefix.
      EXPECT_TRUE(QByteArray::fromStdString(c.title).startsWith(v)) << key << ": cut whole";
    }
    EXPECT_LE(m.value("xesam:artist").toStringList().value(0).toUtf8().size(), 1024);
    // The picture address is left out both when it is empty and when it is too long, rather than
    // sent cut short.
    EXPECT_EQ(m.contains("mpris:artUrl"), c.artShown);
  }
  // Four cases, four distinct paths: no two tracks share an id.
  EXPECT_EQ(std::set<QString>(paths.begin(), paths.end()).size(), paths.size());
  // The same song started again is a new track; told again, the same one.
  MediaSnapshot again = Playing();
  // Same sid as the ordinary case, but a fresh serial marks a new start of the song.
  again.serial = serial + 1;
  service.Publish(again);
  const QString againPath = Metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), againPath), 0);
  // The serial is unchanged, so a change to another field keeps the same track path.
  again.lengthUs = 1'000'000;
  service.Publish(again);
  EXPECT_EQ(Metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), againPath);
  service.Publish(MediaSnapshot{});  // before the first song: the "no track" path
  EXPECT_EQ(Metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  EXPECT_FALSE(Metadata().contains("xesam:title"));
}

// One call bigger than 63 MB (libdbus's bound on messages handed out and not
// yet freed) left the name owned and never answered again.
TEST_F(MprisServiceTest, AHugeCallLeavesTheServiceAnswering) {
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  // 62 MB stays under the 63 MB bound; 70 and 100 MB go past it. Each call's own reply is not
  // checked, only that the service still answers afterwards.
  for (int megabytes : {62, 70, 100}) {
    SCOPED_TRACE(megabytes);
    QDBusMessage m = QDBusMessage::createMethodCall(name, kPath, kPlayer, QStringLiteral("OpenUri"));
    // Each character is 'u', one byte in UTF-8, so the argument is about that many MiB.
    m.setArguments({QString(megabytes << 20, QChar('u'))});
    client.call(m, QDBus::BlockWithGui, 60000);
    Spin(200);
    EXPECT_EQ(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_TRUE(client.interface()->isServiceRegistered(name).value());
  }
}

TEST_F(MprisServiceTest, RequestsActFromTheEventLoopAndOnlyWhenAllowed) {
  // A default snapshot allows no play, pause or stop, so of the calls below only Next is expected
  // to reach the player.
  MediaSnapshot s;  // before the first song
  ASSERT_TRUE(service.Start(s, bus.address().toStdString()));
  for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Previous"})
    Call(kPlayer, QString::fromLatin1(method));
  Call(kPlayer, QStringLiteral("Next"));
  // The requests are carried out from the event loop, so the loop has to run before the log is
  // read.
  Spin(50);
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"Next"}));

  requests.calls.clear();
  // With play and pause allowed, the calls that were dropped before are now passed on.
  service.Publish(Playing());
  for (const char* method : {"Play", "Pause", "PlayPause", "Stop"})
    Call(kPlayer, QString::fromLatin1(method));
  Call(kRoot, QStringLiteral("Raise"));
  Call(kRoot, QStringLiteral("Quit"));
  Spin(50);
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"Play", "Pause", "PlayPause", "Stop",
                                                      "Raise", "Quit"}));
}

TEST_F(MprisServiceTest, VolumeWritesAreKeptWithinZeroToOne) {
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  // Three writes: 0.5 passes as it is, 1.7 is clamped to 1, and -3.0 to 0.
  Set(QStringLiteral("Volume"), 0.5);
  Set(QStringLiteral("Volume"), 1.7);
  Set(QStringLiteral("Volume"), -3.0);
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"Volume 0.500000", "Volume 1.000000",
                                                      "Volume 0.000000"}));
}

// Muted reads back as exactly 0.0, so a client's mute button finds it muted.
TEST_F(MprisServiceTest, AMutedPlayerReadsBackZero) {
  MediaSnapshot s = Playing();
  s.volume = 0.0;
  ASSERT_TRUE(service.Start(s, bus.address().toStdString()));
  // Compared exactly rather than approximately, since a client's mute button checks for 0.0
  // itself.
  EXPECT_EQ(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.0);
  Set(QStringLiteral("Volume"), 0.0);
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"Volume 0.000000"}));
}

// A client keeps the position by the clock between reads: a jump is news to
// it, a second that passed or a stall is not. A new song is told by its
// metadata, not by Seeked.
TEST_F(MprisServiceTest, SeekedTellsOfJumpsOnly) {
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  SignalRecorder recorder;
  // An empty service name matches the signal from any sender on the bus.
  ASSERT_TRUE(client.connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), &recorder,
                             SLOT(Seeked(qlonglong))));
  Spin(50);
  struct Step {
    const char* what;
    std::int64_t positionUs;
    bool told;
  };
  // Each step waits 1.1 s, so a move of about that size matches the clock and is not told; a
  // position that stays put is not told either. Going back to 0 or forward to 90 s is.
  const Step steps[] = {
      {"a second later, a second on", 5'600'000, false},
      {"a stall: the position held", 5'600'000, false},
      {"back to the start of the song", 0, true},
      {"forward far beyond the second that passed", 90'000'000, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t before = recorder.seeked.size();
    requests.positionUs = step.positionUs;
    Spin(1100);
    ASSERT_EQ(recorder.seeked.size(), before + (step.told ? 1 : 0));
    if (step.told) {
      EXPECT_EQ(recorder.seeked.back(), step.positionUs);
    }
  }
  // The next song begins at 0: a new track, no jump.
  MediaSnapshot next = Playing();
  // A new serial with the position back at 0: the new track is told by its metadata, and no Seeked
  // is sent.
  next.serial = 2;
  requests.positionUs = 0;
  service.Publish(next);
  Spin(1100);
  // Paused, the position stands still, and playing again starts from there.
  next.status = PlaybackStatus::Paused;
  service.Publish(next);
  // The position moves while the player is paused; resuming must not report this as a jump.
  requests.positionUs = 40'000'000;
  Spin(1100);
  next.status = PlaybackStatus::Playing;
  service.Publish(next);
  Spin(1100);
  // Only the two jumps among the steps produced Seeked; the new song, the pause and the resume
  // added none.
  EXPECT_EQ(recorder.seeked.size(), 2u);
}

TEST_F(MprisServiceTest, PropertiesChangedCarriesExactlyWhatChanged) {
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  SignalRecorder recorder;
  ASSERT_TRUE(client.connect(QString(), kPath, kProps, QStringLiteral("PropertiesChanged"),
                             &recorder,
                             SLOT(Changed(QString, QVariantMap, QStringList))));
  Spin(50);  // the match rule reaches the bus

  MediaSnapshot s = Playing();
  service.Publish(s);  // nothing new: no signal
  s.status = PlaybackStatus::Paused;
  service.Publish(s);
  s.volume = 0.5;
  service.Publish(s);
  // Title and sid change in one publish, and are expected to arrive as a single Metadata change.
  s.title = "夜明けのうた";
  s.trackId = "1002";
  service.Publish(s);
  QElapsedTimer t;
  t.start();
  while (recorder.changes.size() < 3 && t.elapsed() < 3000) Spin(10);
  Spin(50);

  ASSERT_EQ(recorder.changes.size(), 3u);
  EXPECT_EQ(recorder.changes[0].keys(), QStringList{"PlaybackStatus"});
  EXPECT_EQ(recorder.changes[0].value("PlaybackStatus").toString(), QStringLiteral("Paused"));
  EXPECT_EQ(recorder.changes[1].keys(), QStringList{"Volume"});
  EXPECT_DOUBLE_EQ(recorder.changes[1].value("Volume").toDouble(), 0.5);
  EXPECT_EQ(recorder.changes[2].keys(), QStringList{"Metadata"});
  QVariantMap m;
  recorder.changes[2].value("Metadata").value<QDBusArgument>() >> m;
  EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("夜明けのうた"));
}

TEST_F(MprisServiceTest, ASecondPlayerOnTheBusTakesAnInstanceName) {
  ASSERT_TRUE(service.Start(Playing(), bus.address().toStdString()));
  RecordingRequests other;
  MprisService second(other, MprisIdentity{"orvane", "Orvane", "orvane"});
  ASSERT_TRUE(second.Start(Playing(), bus.address().toStdString()));
  // The well-known name is taken, so the second service registers under the same name with an
  // instance suffix made from this process's pid.
  EXPECT_EQ(second.busName(), "org.mpris.MediaPlayer2.orvane.instance" + std::to_string(getpid()));
  EXPECT_EQ(service.busName(), "org.mpris.MediaPlayer2.orvane");
}

TEST(MprisServiceWithoutBus, StartsNothingAndSaysSo) {
  RecordingRequests requests;
  MprisService service(requests, MprisIdentity{"orvane", "Orvane", "orvane"});
  // No bus listens at this socket path, so Start has to fail.
  EXPECT_FALSE(service.Start(Playing(), "unix:path=/nonexistent/orvane-test-bus"));
  EXPECT_FALSE(service.running());
  EXPECT_EQ(service.busName(), "");
  service.Publish(Playing());  // harmless
}

}  // namespace
}  // namespace orvane

#include "mpris_service_test.moc"
