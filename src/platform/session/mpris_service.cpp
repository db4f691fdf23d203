#include "platform/session/mpris_service.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

namespace orvane {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString StatusText(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return QStringLiteral("Playing");
    case PlaybackStatus::Paused:
      return QStringLiteral("Paused");
    case PlaybackStatus::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

// A published text is cut like a label: at most this many bytes of UTF-8.
constexpr std::size_t kValueMaxBytes = 1024;

QString Cut(const std::string& s) {
  std::size_t n = std::min(s.size(), kValueMaxBytes);
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(n));
}

// A track id is a short object path of our own, whatever the service sent as
// the song's id: the count of songs started, so the same song played twice
// in a row is two tracks, and a client that keeps a track's position starts
// the second one afresh.
QString TrackPath(const MediaSnapshot& s) {
  if (s.trackId.empty()) return kNoTrack;
  return QStringLiteral("/org/orvane/track/n%1").arg(s.serial);
}

// How far the position may stray from what the clock says before it counts
// as a jump: the player reports it in steps, and a stall only holds it back.
constexpr qint64 kJumpSlackUs = 1'000'000;
constexpr int kPositionLookMs = 1000;

// libdbus stops reading a connection once the messages it has handed out
// and not yet freed pass 63 MB. One big call does that; when our thread
// then frees it, libdbus switches reading back on from our thread, which Qt's
// socket notifier refuses ("cannot be enabled or disabled from another
// thread"), and the name stays owned but deaf for good. So the limit is set
// above the largest message a bus carries (128 MiB), twice over: a single
// call never reaches it. libdbus is the one Qt D-Bus loaded.
void LiftReceiveLimit(const QDBusConnection& bus) {
  void* library = ::dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return;
  using SetSize = void (*)(void*, long);
  const auto set =
      reinterpret_cast<SetSize>(::dlsym(library, "dbus_connection_set_max_received_size"));
  if (set != nullptr && bus.internalPointer() != nullptr) set(bus.internalPointer(), 256L << 20);
  ::dlclose(library);
}

}  // namespace

// The exported object; its two adaptors read the state from here.
class MprisObject : public QObject {
 public:
  MprisObject(MediaRequests& handler, const MprisIdentity& names)
      : requests(handler), identity(names) {}

  // Later, from the event loop: the method call is answered first.
  void Later(std::function<void(MediaRequests&)> request) {
    QTimer::singleShot(0, this, [this, request = std::move(request)] { request(requests); });
  }

  QVariantMap Metadata() const {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(TrackPath(state))));
    if (state.trackId.empty()) return m;
    m.insert(QStringLiteral("xesam:title"), Cut(state.title));
    if (!state.artist.empty()) m.insert(QStringLiteral("xesam:artist"), QStringList{Cut(state.artist)});
    if (!state.album.empty()) m.insert(QStringLiteral("xesam:album"), Cut(state.album));
    // A cut address would lead elsewhere: one too long is left out.
    if (!state.artUrl.empty() && state.artUrl.size() <= kValueMaxBytes)
      m.insert(QStringLiteral("mpris:artUrl"), Q(state.artUrl));
    if (state.lengthUs > 0)
      m.insert(QStringLiteral("mpris:length"), QVariant::fromValue<qlonglong>(state.lengthUs));
    return m;
  }

  MediaRequests& requests;
  MprisIdentity identity;
  MediaSnapshot state;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit MprisRootAdaptor(MprisObject* object) : QDBusAbstractAdaptor(object), o_(object) {}

  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return Cut(o_->identity.identity); }
  QString DesktopEntry() const { return Cut(o_->identity.desktopEntry); }
  QStringList SupportedUriSchemes() const { return {}; }
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  void Raise() {
    o_->Later([](MediaRequests& r) { r.Raise(); });
  }
  void Quit() {
    o_->Later([](MediaRequests& r) { r.Quit(); });
  }

 private:
  MprisObject* o_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit MprisPlayerAdaptor(MprisObject* object) : QDBusAbstractAdaptor(object), o_(object) {}

  QString PlaybackStatus() const { return StatusText(o_->state.status); }
  double Rate() const { return 1.0; }
  void SetRate(double) {}  // one speed only
  QVariantMap Metadata() const { return o_->Metadata(); }
  double Volume() const { return o_->state.volume; }
  void SetVolume(double volume) {
    if (std::isnan(volume)) return;
    o_->requests.SetVolume(std::clamp(volume, 0.0, 1.0));
  }
  qlonglong Position() const { return o_->requests.PositionUs(); }
  bool CanGoNext() const { return true; }
  bool CanGoPrevious() const { return false; }
  bool CanPlay() const { return o_->state.canPlay; }
  bool CanPause() const { return o_->state.canPause; }
  bool CanSeek() const { return false; }
  bool CanControl() const { return true; }

 public slots:
  void Next() {
    o_->Later([](MediaRequests& r) { r.Next(); });
  }
  void Previous() {}  // a radio has no way back
  void Play() {
    if (o_->state.canPlay) o_->Later([](MediaRequests& r) { r.Play(); });
  }
  void Pause() {
    if (o_->state.canPause) o_->Later([](MediaRequests& r) { r.Pause(); });
  }
  void PlayPause() {
    if (o_->state.canPause || o_->state.canPlay)
      o_->Later([](MediaRequests& r) { r.PlayPause(); });
  }
  // Stopped: nothing plays until Play, which starts the radio again.
  void Stop() {
    if (o_->state.status != PlaybackStatus::Stopped) o_->Later([](MediaRequests& r) { r.Stop(); });
  }
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);

 private:
  MprisObject* o_;
};

class MprisService::Impl {
 public:
  Impl(MediaRequests& requests, MprisIdentity identity)
      : object(requests, identity), connection(QString()) {
    positionLook.setInterval(kPositionLookMs);
    QObject::connect(&positionLook, &QTimer::timeout, &object, [this] { LookAtPosition(); });
  }

  // While playing, the position is looked at now and then; anywhere else it
  // stands still and nobody needs telling.
  void FollowPosition(const MediaSnapshot& before, const MediaSnapshot& now) {
    if (!running || now.status != PlaybackStatus::Playing) {
      positionLook.stop();
      return;
    }
    // A new song, or playing again after a pause: the position starts from
    // where it is now, without a word (the metadata tells of a new track).
    if (!positionLook.isActive() || before.serial != now.serial ||
        before.status != PlaybackStatus::Playing) {
      Anchor(object.requests.PositionUs());
      positionLook.start();
    }
  }

  void Anchor(qint64 positionUs) {
    anchorUs = positionUs;
    anchorClock.start();
  }

  void LookAtPosition() {
    const qint64 now = object.requests.PositionUs();
    const qint64 passedUs = anchorClock.nsecsElapsed() / 1000;
    const bool jumped = now < anchorUs - kJumpSlackUs || now > anchorUs + passedUs + kJumpSlackUs;
    Anchor(now);
    if (jumped) emit player->Seeked(now);
  }

  MprisObject object;
  MprisPlayerAdaptor* player = nullptr;
  QTimer positionLook;
  qint64 anchorUs = 0;
  QElapsedTimer anchorClock;
  QDBusConnection connection;
  QString connectionName;  // set for a bus of our own
  QString busName;
  bool running = false;
};

MprisService::MprisService(MediaRequests& requests, MprisIdentity identity)
    : impl_(std::make_unique<Impl>(requests, std::move(identity))) {
  new MprisRootAdaptor(&impl_->object);
  impl_->player = new MprisPlayerAdaptor(&impl_->object);
}

MprisService::~MprisService() {
  if (impl_->running) {
    impl_->connection.unregisterService(impl_->busName);
    impl_->connection.unregisterObject(kObjectPath);
  }
  if (!impl_->connectionName.isEmpty()) QDBusConnection::disconnectFromBus(impl_->connectionName);
}

bool MprisService::Start(const MediaSnapshot& first, const std::string& busAddress) {
  if (impl_->running) return true;
  impl_->object.state = first;
  if (busAddress.empty()) {
    impl_->connection = QDBusConnection::sessionBus();
  } else {
    static std::atomic<int> serial{0};
    impl_->connectionName = QStringLiteral("orvane-mpris-%1").arg(++serial);
    impl_->connection = QDBusConnection::connectToBus(Q(busAddress), impl_->connectionName);
  }
  QDBusConnection& bus = impl_->connection;
  if (!bus.isConnected()) return false;
  LiftReceiveLimit(bus);
  if (!bus.registerObject(kObjectPath, &impl_->object, QDBusConnection::ExportAdaptors))
    return false;
  const QString name = QStringLiteral("org.mpris.MediaPlayer2.") + Q(impl_->object.identity.name);
  for (const QString& candidate :
       {name, name + QStringLiteral(".instance%1").arg(static_cast<qint64>(getpid()))}) {
    if (bus.registerService(candidate)) {
      impl_->busName = candidate;
      impl_->running = true;
      impl_->FollowPosition(MediaSnapshot{}, first);
      return true;
    }
  }
  bus.unregisterObject(kObjectPath);
  return false;
}

void MprisService::Publish(const MediaSnapshot& now) {
  MprisObject& o = impl_->object;
  const MediaSnapshot before = o.state;
  o.state = now;
  if (!impl_->running || before == now) return;
  impl_->FollowPosition(before, now);

  QVariantMap changed;
  if (before.status != now.status)
    changed.insert(QStringLiteral("PlaybackStatus"), StatusText(now.status));
  if (before.trackId != now.trackId || before.serial != now.serial ||
      before.title != now.title || before.artist != now.artist ||
      before.album != now.album || before.artUrl != now.artUrl || before.lengthUs != now.lengthUs)
    changed.insert(QStringLiteral("Metadata"), o.Metadata());
  if (before.volume != now.volume) changed.insert(QStringLiteral("Volume"), now.volume);
  if (before.canPlay != now.canPlay) changed.insert(QStringLiteral("CanPlay"), now.canPlay);
  if (before.canPause != now.canPause) changed.insert(QStringLiteral("CanPause"), now.canPause);
  if (changed.isEmpty()) return;

  QDBusMessage signal = QDBusMessage::createSignal(
      kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  impl_->connection.send(signal);
}

bool MprisService::running() const {
  return impl_->running;
}

std::string MprisService::busName() const {
  return impl_->running ? impl_->busName.toStdString() : std::string();
}

}  // namespace orvane

#include "mpris_service.moc"
