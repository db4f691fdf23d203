// Global shortcuts through a desktop portal on a bus of the test's own: the
// session is made and the keys bound as the portal answers, a key the
// desktop activates reaches us, and a refusal reads as taken. Without a
// portal and off X11 nothing is bound and each key says so.
#include "platform/session/global_shortcuts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "support/private_bus.h"

namespace orvane {
namespace {

// Runs the event loop in slices of at most 10 ms until the predicate holds or the time runs out
// (5000 ms by default); it never fails on a timeout, so the expectation after it is what reports a
// miss.
void SpinUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const QString kIface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The session handle the fake hands back from CreateSession; the client must pass it to
// BindShortcuts, and Activate names it as the session a press belongs to.
const QString kSession = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/orvane");

// The portal's side, message by message: its answers come as Response
// signals on the request objects the caller named by its tokens.
class FakePortal : public QDBusVirtualObject {
 public:
  // When set, only BindShortcuts answers with response code 1; CreateSession still succeeds, so
  // the refusal lands on the keys and not on the session.
  bool refuse = false;
  // The session path named by each BindShortcuts call, in arrival order.
  std::vector<QString> bound;
  // Set by the fixture's SetUp; Activate sends through it, so it must be set before any press is
  // faked.
  QDBusConnection* bus = nullptr;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    const QString member = m.member();
    // Any property read gets version 1, whatever property was asked for.
    if (member == QLatin1String("Get")) {
      connection.send(m.createReply(QVariant::fromValue(QDBusVariant(1u))));
      return true;
    }
    if (member == QLatin1String("CreateSession") || member == QLatin1String("BindShortcuts")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().last());
      // The request path is built from the caller's unique name: the leading ':' is dropped and
      // dots become underscores, so ":1.42" gives "1_42", followed by the caller's handle_token.
      QString sender = m.service();
      sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
      const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                              sender + QLatin1Char('/') +
                              options.value(QStringLiteral("handle_token")).toString();
      // The reply naming the request object goes out before the Response signal, so the client
      // learns the path before the answer arrives on it.
      connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      QVariantMap results;
      if (member == QLatin1String("CreateSession")) {
        results.insert(QStringLiteral("session_handle"), kSession);
      } else {
        // Argument 0 of BindShortcuts is the session handle, recorded so the test can check the
        // client used the one CreateSession gave.
        bound.push_back(m.arguments().at(0).value<QDBusObjectPath>().path());
        // The shortcuts as they were asked for: all of them bound.
        results.insert(QStringLiteral("shortcuts"), m.arguments().at(1));
      }
      QDBusMessage response = QDBusMessage::createTargetedSignal(
          m.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
          QStringLiteral("Response"));
      // Response code 0 is success; 1 is sent only for a refused BindShortcuts.
      response << (refuse && member == QLatin1String("BindShortcuts") ? 1u : 0u) << results;
      connection.send(response);
      return true;
    }
    return false;
  }

  // Broadcasts Activated with the fixed session, the shortcut id, a zero timestamp and empty
  // options, as the desktop would on a key press.
  void Activate(const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/portal/desktop"), kIface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(kSession)) << id << qulonglong(0)
           << QVariantMap();
    bus->send(signal);
  }
};

struct GlobalShortcutsTest : ::testing::Test {
  PrivateBus bus;
  QDBusConnection portalBus{QString()};
  FakePortal portal;
  void SetUp() override {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    portalBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal"));
    portal.bus = &portalBus;
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                &portal));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
  }
  // Dropping the named connection lets the next test connect again under the same "portal" name.
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("portal")); }
  // One key with a sequence and one with an empty sequence, so the test can tell a bound key from
  // one that has no key at all.
  static std::vector<GlobalShortcuts::Binding> Keys() {
    return {{"next", QStringLiteral("下一曲"), QKeySequence(QStringLiteral("Ctrl+Alt+N"))},
            {"lyrics", QStringLiteral("桌面歌词"), QKeySequence()}};
  }
};

TEST_F(GlobalShortcutsTest, ThePortalBindsTheKeysAndTellsOfEachPress) {
  GlobalShortcuts keys;
  std::vector<std::string> pressed;
  keys.OnActivated([&](const std::string& id) { pressed.push_back(id); });
  keys.SetBindings(Keys());
  keys.Start(bus.address().toStdString());
  SpinUntil([&] { return keys.state("next") == GlobalShortcuts::State::Active; });
  EXPECT_EQ(keys.backend(), GlobalShortcuts::Backend::Portal);
  EXPECT_EQ(keys.state("next"), GlobalShortcuts::State::Active);
  EXPECT_EQ(keys.state("lyrics"), GlobalShortcuts::State::Off) << "no key, nothing bound";
  // Exactly one BindShortcuts call reached the portal, and it named the session from
  // CreateSession.
  EXPECT_EQ(portal.bound, std::vector<QString>{kSession});

  portal.Activate(QStringLiteral("next"));
  // An id the client never bound; it must not reach the callback.
  portal.Activate(QStringLiteral("not-ours"));
  SpinUntil([&] { return !pressed.empty(); }, 1000);
  // A further 100 ms lets a stray "not-ours" arrive if it were going to, so the check below would
  // see it.
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(pressed, std::vector<std::string>{"next"});
}

TEST_F(GlobalShortcutsTest, AKeyTheDesktopRefusesReadsAsTaken) {
  portal.refuse = true;
  GlobalShortcuts keys;
  keys.SetBindings(Keys());
  keys.Start(bus.address().toStdString());
  SpinUntil([&] { return keys.state("next") == GlobalShortcuts::State::Taken; });
  EXPECT_EQ(keys.state("next"), GlobalShortcuts::State::Taken);
}

TEST(GlobalShortcutsNowhere, WithoutPortalOrX11EachKeySaysSo) {
  PrivateBus bus;  // no portal on it, and the tests run off X11
  GlobalShortcuts keys;
  keys.SetBindings({{"next", QStringLiteral("下一曲"), QKeySequence(QStringLiteral("Ctrl+Alt+N"))}});
  keys.Start(bus.address().toStdString());
  // The wait ends as soon as the key reports Unsupported; the backend check then confirms neither
  // portal nor X11 was chosen.
  SpinUntil([&] { return keys.state("next") == GlobalShortcuts::State::Unsupported; });
  EXPECT_EQ(keys.backend(), GlobalShortcuts::Backend::None);
  EXPECT_EQ(keys.state("next"), GlobalShortcuts::State::Unsupported);
}

}  // namespace
}  // namespace orvane
