// The tray icon as a status-notifier item on a bus of the test's own, with a
// watcher that comes after it, goes and comes back (a panel started late and
// restarted), and the menu as a panel reads and clicks it over D-Bus.
#include "platform/session/status_notifier_item.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMenu>
#include <functional>
#include <string>

#include "support/private_bus.h"

namespace orvane {
namespace {

// Turns the event loop in 10 ms slices until done() holds or ms runs out; it returns silently on
// time-out, so each caller checks the result itself with an EXPECT.
void SpinUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What a panel's tray keeps: the items that registered.
class FakeWatcher : public QObject {
 public:
  // Service names in the order they registered; registering twice adds the name twice, and the
  // test at 658 relies on exactly one entry per panel.
  QStringList items;
};

// Puts the watcher interface on the bus for a FakeWatcher: it always reports a host as registered,
// and each RegisterStatusNotifierItem call adds the caller's service to the watcher's items.
class FakeWatcherAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)

 public:
  // The adaptor is a child of the watcher, so the watcher owns it; that is why it is made with a
  // bare new at 630.
  explicit FakeWatcherAdaptor(FakeWatcher* w) : QDBusAbstractAdaptor(w), w_(w) {}
  bool HostRegistered() const { return true; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) { w_->items << service; }

 private:
  FakeWatcher* w_;
};

// A panel on a bus connection of its own that owns the watcher's service name; destroying it
// disconnects, and the name leaves the bus with it.
struct Panel {
  QString name;
  FakeWatcher watcher;
  // A connection that is not connected yet, since QDBusConnection has no default constructor; it
  // is replaced at 631.
  QDBusConnection bus{QString()};
  Panel(const QString& address, const QString& connection) : name(connection) {
    // The adaptor has to exist before registerObject with ExportAdaptors, or the object would be
    // exported with no watcher interface.
    new FakeWatcherAdaptor(&watcher);
    bus = QDBusConnection::connectToBus(address, connection);
    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                       QDBusConnection::ExportAdaptors);
    bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  }
  // Disconnects by the name the panel was made with, which frees the watcher's service name for
  // the next panel.
  ~Panel() { QDBusConnection::disconnectFromBus(name); }
};

struct StatusNotifierItemTest : ::testing::Test {
  PrivateBus bus;
  QMenu menu;
  int activated = 0;
  int picked = 0;
  // An empty address means the private bus daemon did not start; the test stops here instead of
  // running against nothing.
  void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }
};

TEST_F(StatusNotifierItemTest, TheItemRegistersWithEachWatcherThatComes) {
  StatusNotifierItem item({QStringLiteral("orvane"), QStringLiteral("Orvane"), QIcon(), &menu,
                           [this] { ++activated; }, {}});
  ASSERT_TRUE(item.Start(bus.address().toStdString()));
  SpinUntil([&] { return !item.serviceName().empty(); });
  EXPECT_FALSE(item.shown()) << "no panel yet";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start == 1 ? "a panel started after the program" : "the panel restarted");
    // Each round gets its own connection name, "panel1" and then "panel2".
    auto panel = std::make_unique<Panel>(bus.address(), QStringLiteral("panel%1").arg(start));
    SpinUntil([&] { return item.shown(); });
    EXPECT_TRUE(item.shown());
    EXPECT_EQ(panel->watcher.items, QStringList{QString::fromStdString(item.serviceName())});
    panel.reset();  // the panel ends
    SpinUntil([&] { return !item.shown(); });
    EXPECT_FALSE(item.shown());
  }
}

// A panel draws the menu from GetLayout and sends the click back: the texts
// are the plain texts of the actions, greyed and checked as they are.
TEST_F(StatusNotifierItemTest, ThePanelReadsTheMenuAsPlainTextAndClicksIt) {
  // In Qt, "&&" is a literal ampersand; the expected label at 711 has a single "&", the underscore
  // doubled and the markup left as plain text.
  QAction* song = menu.addAction(QStringLiteral("Rock && Roll_Band <b>x</b>"));
  song->setEnabled(false);
  QAction* next = menu.addAction(QStringLiteral("下一曲"));
  QObject::connect(next, &QAction::triggered, [this] { ++picked; });
  QAction* notes = menu.addAction(QStringLiteral("桌面通知"));
  notes->setCheckable(true);
  notes->setChecked(true);
  StatusNotifierItem item({QStringLiteral("orvane"), QStringLiteral("Orvane"), QIcon(), &menu,
                           {}, {}});
  ASSERT_TRUE(item.Start(bus.address().toStdString()));
  SpinUntil([&] { return !item.serviceName().empty(); });
  QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
  auto call = [&](const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(item.serviceName()),
                                                    QStringLiteral("/MenuBar"),
                                                    QStringLiteral("com.canonical.dbusmenu"),
                                                    method);
    m.setArguments(args);
    // BlockWithGui keeps processing events while this waits for the reply, so the item in this
    // same process can still answer.
    return client.call(m, QDBus::BlockWithGui, 5000);
  };
  // The arguments are the parent id 0 (the root), depth -1 (the whole tree) and no property names
  // (all properties); the layout is the reply's second argument, after the revision.
  const QDBusMessage layout =
      call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
  ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
  // (ia{sv}av): read the children's properties in order.
  const QDBusArgument root = layout.arguments().at(1).value<QDBusArgument>();
  int id = 0;
  QVariantMap props;
  std::vector<std::pair<int, QVariantMap>> children;
  root.beginStructure();
  root >> id >> props;
  root.beginArray();
  // Each child is a variant that wraps its own (ia{sv}av); only its id and properties are read.
  while (!root.atEnd()) {
    QDBusVariant v;
    root >> v;
    const QDBusArgument child = v.variant().value<QDBusArgument>();
    int childId = 0;
    QVariantMap childProps;
    child.beginStructure();
    child >> childId >> childProps;
    children.emplace_back(childId, childProps);
  }
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].second.value("label").toString(),
            QStringLiteral("Rock & Roll__Band <b>x</b>"));
  EXPECT_EQ(children[0].second.value("enabled"), QVariant(false));
  EXPECT_EQ(children[1].second.value("label").toString(), QStringLiteral("下一曲"));
  // A toggle-state of 1 means the action is checked.
  EXPECT_EQ(children[2].second.value("toggle-state").toInt(), 1);

  // The Event arguments are the item id, the event type, the event data as a variant and a
  // timestamp.
  call(QStringLiteral("Event"), {children[1].first, QStringLiteral("clicked"),
                                 QVariant::fromValue(QDBusVariant(QString())), 0u});
  call(QStringLiteral("Event"), {children[0].first, QStringLiteral("clicked"),
                                 QVariant::fromValue(QDBusVariant(QString())), 0u});
  // picked counts only triggers of the "下一曲" action, which is the only one connected.
  SpinUntil([&] { return picked > 0; }, 1000);
  EXPECT_EQ(picked, 1) << "the greyed line does nothing";
  // Drops the "client" connection by name, so the name is no longer held once this test ends.
  QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

}  // namespace
}  // namespace orvane

#include "status_notifier_item_test.moc"
