/*
 * Exports the tray icon as a status-notifier item on a D-Bus connection and keeps it registered
 * with whichever watcher owns the watcher name. Start connects, exports SniObject through
 * SniAdaptor at kItemPath and the menu at kMenuPath, watches the watcher's name and its host
 * signal, then asks for a bus name of its own. Once that name is granted, Register and then
 * AskForHost set the registered and hostThere flags; shown() needs both. Every call is
 * asynchronous with kCallTimeoutMs, and a generation counter, bumped by each registration and each
 * change of watcher owner, makes late answers from an earlier round do nothing.
 */
#include "platform/session/status_notifier_item.h"

#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QTimer>
#include <atomic>

#include "platform/session/dbus_menu.h"

namespace orvane {

// One picture of the icon: its size and ARGB32 pixels in network byte order.
struct SniPixmap {
  // Pixels wide and high; argb holds width*height*4 bytes, one A,R,G,B quadruple per pixel, row
  // after row, as Pixmaps fills it.
  int width = 0;
  int height = 0;
  QByteArray argb;
};
using SniPixmapList = QList<SniPixmap>;

// Marshalled in the member order below; this file only ever sets title and description, leaving
// iconName and icons empty.
struct SniToolTip {
  QString iconName;
  SniPixmapList icons;
  QString title;
  QString description;
};

}  // namespace orvane

// Must stand outside any namespace; it lets qDBusRegisterMetaType and the adaptor's Q_PROPERTY
// declarations use these types.
Q_DECLARE_METATYPE(orvane::SniPixmap)
Q_DECLARE_METATYPE(orvane::SniToolTip)

namespace orvane {

// Written as a D-Bus structure of two ints and a byte array; operator>> must read the same fields
// in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
  arg.beginStructure();
  arg << p.width << p.height << p.argb;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
  arg.beginStructure();
  arg >> p.width >> p.height >> p.argb;
  arg.endStructure();
  return arg;
}

// The icons list is marshalled through the SniPixmapList registration, so RegisterTypes must have
// run first.
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
  arg.beginStructure();
  arg << t.iconName << t.icons << t.title << t.description;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
  arg.beginStructure();
  arg >> t.iconName >> t.icons >> t.title >> t.description;
  arg.endStructure();
  return arg;
}

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The static local's initializer runs once per process, so every constructor may call this
// cheaply; it must precede any property read by the bus.
void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmapList>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)registered;
}

// The sizes panels draw tray icons at; each picks the nearest.
SniPixmapList Pixmaps(const QIcon& icon) {
  SniPixmapList list;
  // Each size whose image is not null adds one entry; an icon that yields no pixmap at all gives
  // an empty list.
  for (int size : {16, 22, 24, 32, 48, 64}) {
    const QImage image =
        icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    SniPixmap p{image.width(), image.height(), {}};
    // For the 22 size this reserves 22*22*4 = 1936 bytes.
    p.argb.reserve(image.width() * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
      // After conversion to Format_ARGB32 a scanline is an array of QRgb; appending the channels
      // byte by byte gives A,R,G,B order whatever the host's endianness.
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = line[x];
        p.argb.append(static_cast<char>(qAlpha(c)));
        p.argb.append(static_cast<char>(qRed(c)));
        p.argb.append(static_cast<char>(qGreen(c)));
        p.argb.append(static_cast<char>(qBlue(c)));
      }
    }
    list.push_back(p);
  }
  return list;
}

}  // namespace

// The exported object; its adaptor reads from here.
class SniObject : public QObject {
 public:
  // parts comes from the constructor, pixmaps is computed once from parts.icon, and toolTip is
  // changed only by SetToolTip.
  StatusNotifierItem::Parts parts;
  SniPixmapList pixmaps;
  SniToolTip toolTip;
};

class SniAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconThemePath READ Empty)
  Q_PROPERTY(QString IconName READ Empty)
  Q_PROPERTY(orvane::SniPixmapList IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ Empty)
  Q_PROPERTY(orvane::SniPixmapList OverlayIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionIconName READ Empty)
  Q_PROPERTY(orvane::SniPixmapList AttentionIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ Empty)
  Q_PROPERTY(orvane::SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  // Auto relay is off: change signals such as NewToolTip are emitted on the adaptor directly by
  // StatusNotifierItem.
  explicit SniAdaptor(SniObject* object) : QDBusAbstractAdaptor(object), o_(object) {
    setAutoRelaySignals(false);
  }

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return o_->parts.id; }
  QString Title() const { return o_->parts.title; }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString Empty() const { return {}; }
  SniPixmapList IconPixmap() const { return o_->pixmaps; }
  SniPixmapList NoPixmaps() const { return {}; }
  SniToolTip ToolTip() const { return o_->toolTip; }
  // False, so the item's click arrives as Activate rather than being treated as a request for the
  // Menu.
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const { return QDBusObjectPath(kMenuPath); }

 public slots:
  // From the event loop: the panel has its answer first.
  void Activate(int, int) {
    // The object is the context, so the queued call is dropped if the object goes first; activate
    // runs only after this D-Bus call has returned.
    QTimer::singleShot(0, o_, [o = o_] {
      if (o->parts.activate) o->parts.activate();
    });
  }
  void SecondaryActivate(int, int) {}
  // The panel's coordinates are passed through unchanged as the point for contextMenu.
  void ContextMenu(int x, int y) {
    QTimer::singleShot(0, o_, [o = o_, x, y] {
      if (o->parts.contextMenu) o->parts.contextMenu(QPoint(x, y));
    });
  }
  void Scroll(int, const QString&) {}

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  SniObject* o_;
};

class StatusNotifierItem::Impl : public QObject {
  Q_OBJECT
 public:
  // The adaptor is created as a child of this object, so it lives and dies with it.
  SniObject object;
  SniAdaptor* adaptor = nullptr;
  std::unique_ptr<DBusMenuExport> menu;
  // Starts as an unconnected connection; Start replaces it with the session bus or a private one.
  QDBusConnection bus{QString()};
  QString connectionName;  // set for a bus of our own
  QString service;         // our name on the bus, once it is ours
  QDBusServiceWatcher* watcher = nullptr;
  bool registered = false;
  bool hostThere = false;
  int generation = 0;  // a newer registration makes older answers moot
  std::function<void()> onShownChanged;

  // Both are needed: a watcher that accepted the item but has no host draws nothing.
  bool shown() const { return registered && hostThere; }

  // onShownChanged fires only when shown() flips: going from (true,false) to (true,true) fires it,
  // while setting (true,true) again does not.
  void SetState(bool isRegistered, bool isHostThere) {
    const bool before = shown();
    registered = isRegistered;
    hostThere = isHostThere;
    if (before != shown() && onShownChanged) onShownChanged();
  }

  // Parented to Impl, so answers arriving after Impl is gone reach no handler; each handler
  // deleteLater's its own watcher.
  QDBusPendingCallWatcher* Ask(const QDBusMessage& message) {
    return new QDBusPendingCallWatcher(bus.asyncCall(message, StatusNotifierItem::kCallTimeoutMs),
                                       this);
  }

  void RequestName() {
    // The pid and a per-process serial keep the names of several items distinct, even within one
    // process.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                             .arg(static_cast<qint64>(getpid()))
                             .arg(++serial);
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    m << name << 4u;  // do not queue: a name of our own or none
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, name] {
      call->deleteLater();
      const QDBusPendingReply<uint> reply = *call;
      // Only reply 1, primary owner, counts; an error or any other reply leaves service empty, and
      // the item is never registered.
      if (reply.isError() || reply.value() != 1) return;
      service = name;
      Register();
    });
  }

  // Asks the watcher to show the item; a watcher that is not there yet
  // answers with an error, and its arrival brings us here again.
  void Register() {
    // Before the name is granted a watcher's arrival does nothing here; RequestName's handler
    // calls Register once the name is ours.
    if (service.isEmpty()) return;
    // The increment here makes every answer still pending from an earlier Register or AskForHost
    // compare unequal and be ignored.
    const int mine = ++generation;
    QDBusMessage m = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                                    QStringLiteral("RegisterStatusNotifierItem"));
    m << service;
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, mine] {
      call->deleteLater();
      if (mine != generation) return;
      // A refusal or timeout clears both flags, so shown() is false until the watcher reappears.
      if (call->isError()) {
        SetState(false, false);
        return;
      }
      AskForHost(mine);
    });
  }

  // A watcher with nobody to draw its items shows nothing: the XEmbed tray,
  // if there is one, is the way then.
  void AskForHost(int mine) {
    QDBusMessage m = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kProperties,
                                                    QStringLiteral("Get"));
    // Properties.Get takes the interface name, then the property name.
    m << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, mine] {
      call->deleteLater();
      if (mine != generation) return;
      const QDBusPendingReply<QDBusVariant> reply = *call;
      // A watcher that cannot say is taken at its word that it shows items.
      SetState(true, reply.isError() || reply.value().variant().toBool());
    });
  }

 public slots:
  // An empty newOwner means the watcher left; any other value means a new one arrived. Either way
  // older answers are voided and state cleared first.
  void WatcherOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    ++generation;
    SetState(false, false);
    if (!newOwner.isEmpty()) Register();
  }
  // Counts only after a registration succeeded; before that, AskForHost will learn about the host
  // itself.
  void HostRegistered() {
    if (registered) SetState(true, true);
  }
};

StatusNotifierItem::StatusNotifierItem(Parts parts) : impl_(std::make_unique<Impl>()) {
  RegisterTypes();
  impl_->object.parts = std::move(parts);
  impl_->object.pixmaps = Pixmaps(impl_->object.parts.icon);
  impl_->object.toolTip.title = impl_->object.parts.title;
  // Owned by object as its QObject parent, so it needs no delete of its own.
  impl_->adaptor = new SniAdaptor(&impl_->object);
  if (impl_->object.parts.menu)
    impl_->menu = std::make_unique<DBusMenuExport>(impl_->object.parts.menu);
}

StatusNotifierItem::~StatusNotifierItem() {
  Impl& d = *impl_;
  // Only a connection made by Start has anything exported or a name to release.
  if (d.bus.isConnected()) {
    d.bus.unregisterObject(kItemPath);
    if (d.menu) d.menu->Unexport();
    // Released without waiting: the watcher sees the name go and drops the icon.
    if (!d.service.isEmpty()) {
      QDBusMessage m = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
      m << d.service;
      d.bus.send(m);
    }
  }
  // Only a private connection opened by Start is closed; the shared session bus is left open.
  if (!d.connectionName.isEmpty()) QDBusConnection::disconnectFromBus(d.connectionName);
}

bool StatusNotifierItem::Start(const std::string& busAddress) {
  Impl& d = *impl_;
  // A second Start on a connected bus returns true without exporting anything again.
  if (d.bus.isConnected()) return true;
  if (busAddress.empty()) {
    d.bus = QDBusConnection::sessionBus();
  } else {
    static std::atomic<int> serial{0};
    // A unique connection name per item keeps two items given a bus address from sharing a
    // connection.
    d.connectionName = QStringLiteral("orvane-tray-%1").arg(++serial);
    d.bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), d.connectionName);
  }
  if (!d.bus.isConnected()) return false;
  // ExportAdaptors exports the adaptor's properties, slots and signals, not SniObject's own
  // members.
  if (!d.bus.registerObject(kItemPath, &d.object, QDBusConnection::ExportAdaptors)) return false;
  if (d.menu) d.menu->Export(d.bus, kMenuPath);
  // The owner watch and the host signal are connected before RequestName, so no watcher change
  // after the name request is missed.
  d.watcher = new QDBusServiceWatcher(kWatcher, d.bus, QDBusServiceWatcher::WatchForOwnerChange,
                                      &d);
  QObject::connect(d.watcher, &QDBusServiceWatcher::serviceOwnerChanged, &d,
                   &Impl::WatcherOwnerChanged);
  // A string-based SLOT connection, which is why HostRegistered is a slot of this Q_OBJECT class.
  d.bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                &d, SLOT(HostRegistered()));
  d.RequestName();
  return true;
}

void StatusNotifierItem::SetToolTip(const QString& title, const QString& description) {
  SniToolTip& t = impl_->object.toolTip;
  // The escaped form is what gets stored and compared, so "a<b" is kept as "a&lt;b" and setting
  // the same text again emits nothing.
  const QString escaped = description.toHtmlEscaped();
  if (t.title == title && t.description == escaped) return;
  t.title = title;
  t.description = escaped;
  // Before Start no signal is sent; the panel reads the stored value when it first asks.
  if (impl_->bus.isConnected()) emit impl_->adaptor->NewToolTip();
}

bool StatusNotifierItem::shown() const {
  return impl_->shown();
}

std::string StatusNotifierItem::serviceName() const {
  return impl_->service.toStdString();
}

void StatusNotifierItem::OnShownChanged(std::function<void()> run) {
  impl_->onShownChanged = std::move(run);
}

}  // namespace orvane

#include "status_notifier_item.moc"
