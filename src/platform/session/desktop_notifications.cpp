/*
 * Shows at most one desktop notification of ours at a time through the freedesktop notification
 * server on D-Bus, reusing the id the server returned so each new note replaces the one before.
 * Show only parks a note in `waiting`; SendWaiting sends it once the server's capabilities are
 * known and no Notify call is in flight. Each reply's handler stores the id and calls SendWaiting
 * again, so notes go out one after another. A service watcher resets the id and asks for
 * capabilities again whenever the server's owner changes. ActionInvoked and NotificationClosed
 * signals count only when they carry the id now shown.
 */
#include "platform/session/desktop_notifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>
#include <atomic>
#include <optional>

namespace orvane {

// The picture as the server takes it: (iiibiiay), RGBA rows.
struct NotificationImage {
  int width = 0;
  int height = 0;
  int rowStride = 0;
  bool hasAlpha = true;
  int bitsPerSample = 8;
  int channels = 4;
  QByteArray data;
};

}  // namespace orvane

Q_DECLARE_METATYPE(orvane::NotificationImage)

namespace orvane {

// Writes the fields in the order of the (iiibiiay) signature; reordering them here or in the
// reader breaks the wire format.
QDBusArgument& operator<<(QDBusArgument& arg, const NotificationImage& i) {
  arg.beginStructure();
  arg << i.width << i.height << i.rowStride << i.hasAlpha << i.bitsPerSample << i.channels
      << i.data;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, NotificationImage& i) {
  arg.beginStructure();
  arg >> i.width >> i.height >> i.rowStride >> i.hasAlpha >> i.bitsPerSample >> i.channels >>
      i.data;
  arg.endStructure();
  return arg;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// An image that is null gives a default NotificationImage with zero size and empty data.
NotificationImage ImageData(const QImage& picture) {
  NotificationImage out;
  if (picture.isNull()) return out;
  QImage image = picture;
  // Only larger images are scaled, keeping their aspect: 512x256 becomes 128x64, while 100x40 is
  // sent as it is.
  if (image.width() > DesktopNotifications::kImageSide ||
      image.height() > DesktopNotifications::kImageSide)
    image = image.scaled(DesktopNotifications::kImageSide, DesktopNotifications::kImageSide,
                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // RGBA8888 is four 8-bit channels per pixel, which matches the struct's defaults for channels,
  // bitsPerSample and hasAlpha.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  out.width = image.width();
  out.height = image.height();
  // The stride is taken from the image rather than computed from width times 4, because QImage may
  // pad rows; a 128-wide row is 512 bytes.
  out.rowStride = static_cast<int>(image.bytesPerLine());
  out.data = QByteArray(reinterpret_cast<const char*>(image.constBits()),
                        static_cast<qsizetype>(image.sizeInBytes()));
  return out;
}

}  // namespace

class DesktopNotifications::Impl : public QObject {
  Q_OBJECT
 public:
  QString appName;
  QString desktopEntry;
  QDBusConnection bus{QString()};
  QString connectionName;
  bool serverThere = false;
  bool actions = false;
  bool markup = false;
  bool capabilitiesKnown = false;
  unsigned shownId = 0;
  bool inFlight = false;
  std::optional<Note> waiting;
  int sent = 0;
  std::function<void(const QString&)> onAction;

  // Watchers are children of Impl, so calls still pending when it is destroyed go with it; each
  // handler also deleteLaters its watcher.
  QDBusPendingCallWatcher* Ask(const QDBusMessage& m) {
    return new QDBusPendingCallWatcher(bus.asyncCall(m, DesktopNotifications::kCallTimeoutMs),
                                       this);
  }

  void AskCapabilities() {
    QDBusPendingCallWatcher* call = Ask(QDBusMessage::createMethodCall(
        kService, kPath, kService, QStringLiteral("GetCapabilities")));
    // capabilitiesKnown is set even on error, with no actions and no markup, so a waiting note is
    // not held back forever.
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
      call->deleteLater();
      const QDBusPendingReply<QStringList> reply = *call;
      capabilitiesKnown = true;
      serverThere = !reply.isError();
      const QStringList caps = reply.isError() ? QStringList() : reply.value();
      actions = caps.contains(QStringLiteral("actions"));
      markup = caps.contains(QStringLiteral("body-markup"));
      SendWaiting();
    });
  }

  QString Body(const QString& text) const {
    // Escapes only for servers that read body markup: "a < b" goes out as "a &lt; b" there, and
    // unchanged elsewhere.
    return markup ? text.toHtmlEscaped() : text;
  }

  void Send(const Note& note) {
    QStringList actionList;
    // Notify takes actions as one flat list of key, label, key, label, and it is left empty when
    // the server has no actions.
    if (actions) {
      for (const auto& [key, label] : note.actions) actionList << key << label;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    if (!note.image.isNull())
      hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData(note.image)));
    QDBusMessage m =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The summary is plain text to every server; the body is markup to those
    // that say so.
    m << appName << shownId << QString() << note.summary << Body(note.body) << actionList
      << hints << -1;
    // inFlight stays true until the reply or the timeout arrives; until then SendWaiting leaves
    // newer notes in `waiting`.
    inFlight = true;
    ++sent;
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
      call->deleteLater();
      inFlight = false;
      const QDBusPendingReply<uint> reply = *call;
      // A failed call keeps the previous id, so the next note still tries to replace the last one
      // the server accepted.
      if (!reply.isError()) shownId = reply.value();
      SendWaiting();
    });
  }

  void SendWaiting() {
    if (inFlight || !capabilitiesKnown || !waiting) return;
    // The note is moved out and `waiting` is cleared before sending, so a Show called after this
    // queues behind the call instead of being lost.
    const Note note = std::move(*waiting);
    waiting.reset();
    Send(note);
  }

 public slots:
  void ServerChanged(const QString&, const QString&, const QString& newOwner) {
    // A new server knows nothing of our last note: the next is a new one.
    shownId = 0;
    // An empty new owner means the server left; capabilities stay unknown until a new one answers,
    // which keeps notes waiting.
    serverThere = !newOwner.isEmpty();
    capabilitiesKnown = false;
    if (serverThere) AskCapabilities();
  }
  void ActionInvoked(uint id, const QString& key) {
    // The server sends this signal for every program's notifications, so only ours counts; id 0
    // means none of ours is shown.
    if (id == shownId && id != 0 && onAction) onAction(key);
  }
  void Closed(uint id, uint) {
    // Once ours is closed, the next Notify goes out with replaces_id 0 and makes a new
    // notification.
    if (id == shownId) shownId = 0;
  }
};

DesktopNotifications::DesktopNotifications(QString appName, QString desktopEntry)
    : impl_(std::make_unique<Impl>()) {
  // The static local registers the image type with D-Bus only once per process, however many
  // instances are made.
  static const bool registered = [] {
    qDBusRegisterMetaType<NotificationImage>();
    return true;
  }();
  (void)registered;
  impl_->appName = std::move(appName);
  impl_->desktopEntry = std::move(desktopEntry);
}

DesktopNotifications::~DesktopNotifications() {
  // Only a private connection made by Start has a name; the shared session bus is left open.
  if (!impl_->connectionName.isEmpty()) QDBusConnection::disconnectFromBus(impl_->connectionName);
}

bool DesktopNotifications::Start(const std::string& busAddress) {
  Impl& d = *impl_;
  // A second Start on a connected instance changes nothing.
  if (d.bus.isConnected()) return true;
  if (busAddress.empty()) {
    d.bus = QDBusConnection::sessionBus();
  } else {
    static std::atomic<int> serial{0};
    // The serial gives every instance its own connection name, so two instances on explicit
    // addresses never share one connection.
    d.connectionName = QStringLiteral("orvane-notes-%1").arg(++serial);
    d.bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), d.connectionName);
  }
  if (!d.bus.isConnected()) return false;
  auto* watcher = new QDBusServiceWatcher(kService, d.bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, &d);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, &d, &Impl::ServerChanged);
  d.bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), &d,
                SLOT(ActionInvoked(uint, QString)));
  d.bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), &d,
                SLOT(Closed(uint, uint)));
  // A server started by the bus on demand answers this too.
  d.AskCapabilities();
  return true;
}

void DesktopNotifications::Show(Note note) {
  Impl& d = *impl_;
  if (!d.bus.isConnected()) return;
  // A newer note replaces one still waiting, so only the latest is sent after the call in flight.
  d.waiting = std::move(note);
  d.SendWaiting();
}

void DesktopNotifications::Withdraw() {
  Impl& d = *impl_;
  d.waiting.reset();
  // The waiting note is dropped even without a bus; shownId is left as it is until the server's
  // NotificationClosed arrives.
  if (!d.bus.isConnected() || d.shownId == 0) return;
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                  QStringLiteral("CloseNotification"));
  m << d.shownId;
  d.bus.send(m);  // no answer needed: the server closes it or has already
}

void DesktopNotifications::OnAction(std::function<void(const QString& key)> run) {
  impl_->onAction = std::move(run);
}

bool DesktopNotifications::serverThere() const {
  return impl_->serverThere;
}

bool DesktopNotifications::actionsOffered() const {
  return impl_->actions;
}

unsigned DesktopNotifications::shownId() const {
  return impl_->shownId;
}

int DesktopNotifications::sent() const {
  return impl_->sent;
}

}  // namespace orvane

#include "desktop_notifications.moc"
