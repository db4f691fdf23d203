// Notifications to a server of the test's own: the body escaped only for a
// server that reads markup (the summary never), actions only where it has
// them, each note replacing the last by its id, a flood sent one at a time
// with only the newest waiting, and the user's action told back.
#include "platform/session/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <functional>
#include <vector>

#include "support/private_bus.h"

namespace orvane {
namespace {

void SpinUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Notified {
  uint replaces = 0;
  QString summary, body;
  QStringList actions;
  bool image = false;
};

class FakeServer : public QDBusVirtualObject {
 public:
  QStringList capabilities;
  std::vector<Notified> notes;
  uint lastId = 0;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.member() == QLatin1String("GetCapabilities")) {
      connection.send(m.createReply(capabilities));
      return true;
    }
    if (m.member() == QLatin1String("Notify")) {
      const QVariantList a = m.arguments();
      const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
      notes.push_back({a[1].toUInt(), a[3].toString(), a[4].toString(), a[5].toStringList(),
                       hints.contains(QStringLiteral("image-data"))});
      const uint id = a[1].toUInt() != 0 ? a[1].toUInt() : ++lastId;
      connection.send(m.createReply(id));
      return true;
    }
    return false;
  }
};

struct DesktopNotificationsTest : ::testing::Test {
  PrivateBus bus;
  QDBusConnection server{QString()};
  FakeServer fake;
  void Serve(QStringList capabilities) {
    fake.capabilities = std::move(capabilities);
    server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("server"));
    ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                             &fake));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
  }
  void TearDown() override {
    // The name given back first, in a call the bus answers: a disconnect
    // alone frees it only when the bus gets round to it, and the next
    // Serve would find it still taken.
    if (server.isConnected())
      server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
  }
  static DesktopNotifications::Note Note(const char* title) {
    QImage cover(300, 200, QImage::Format_RGB32);
    cover.fill(Qt::red);
    return {QString::fromUtf8(title), QStringLiteral("<b>歌手</b> & 乐队\n专辑"), cover,
            {{QStringLiteral("heart"), QStringLiteral("红心")},
             {QStringLiteral("next"), QStringLiteral("下一曲")}}};
  }
};

TEST_F(DesktopNotificationsTest, TextsAndActionsAsTheServerReadsThem) {
  struct Case {
    const char* what;
    QStringList capabilities;
    QString body;
    QStringList actions;
  };
  const Case cases[] = {
      {"markup and actions", {"body", "body-markup", "actions"},
       QStringLiteral("&lt;b&gt;歌手&lt;/b&gt; &amp; 乐队\n专辑"),
       {"heart", "红心", "next", "下一曲"}},
      {"plain text, no actions", {"body"}, QStringLiteral("<b>歌手</b> & 乐队\n专辑"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    fake.notes.clear();
    Serve(c.capabilities);
    DesktopNotifications notes(QStringLiteral("Orvane"), QStringLiteral("orvane"));
    ASSERT_TRUE(notes.Start(bus.address().toStdString()));
    notes.Show(Note("<img src=/dev/zero>标题"));
    SpinUntil([&] { return !fake.notes.empty(); });
    ASSERT_EQ(fake.notes.size(), 1u);
    EXPECT_EQ(fake.notes[0].summary, QStringLiteral("<img src=/dev/zero>标题"));
    EXPECT_EQ(fake.notes[0].body, c.body);
    EXPECT_EQ(fake.notes[0].actions, c.actions);
    EXPECT_TRUE(fake.notes[0].image);
  }
}

TEST_F(DesktopNotificationsTest, EachNoteReplacesTheLastAndAFloodWaitsItsTurn) {
  Serve({"body", "actions"});
  DesktopNotifications notes(QStringLiteral("Orvane"), QStringLiteral("orvane"));
  ASSERT_TRUE(notes.Start(bus.address().toStdString()));
  notes.Show(Note("一"));
  SpinUntil([&] { return notes.shownId() != 0; });
  const uint first = notes.shownId();
  for (const char* title : {"二", "三", "四", "五"}) notes.Show(Note(title));
  SpinUntil([&] { return !fake.notes.empty() && fake.notes.back().summary == "五"; });
  // One in flight at a time; of those that waited, only the newest went.
  ASSERT_LE(fake.notes.size(), 3u);
  EXPECT_EQ(fake.notes.back().summary, QStringLiteral("五"));
  for (std::size_t i = 1; i < fake.notes.size(); ++i) EXPECT_EQ(fake.notes[i].replaces, first);

  std::vector<QString> chosen;
  notes.OnAction([&](const QString& key) { chosen.push_back(key); });
  for (uint id : {first + 99, first}) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("next");
    server.send(signal);
  }
  SpinUntil([&] { return !chosen.empty(); }, 2000);
  EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("next")}) << "only our note's actions";
}

}  // namespace
}  // namespace orvane
