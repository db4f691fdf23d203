/*
 * Registers user key bindings as global shortcuts, through the desktop portal's GlobalShortcuts
 * interface where it exists and through key grabs on the X server otherwise. Start checks whether
 * the portal offers the interface. If it does, a portal session is created and the bindings are
 * sent with BindShortcuts; if it does not, or if the session fails, FallBackToX11 opens a private
 * xcb connection and grabs each key. Every binding gets a State in `states`, changed by Apply,
 * ApplyGrabs, BindAtPortal and the portal's Response handlers, each followed by onStatesChanged.
 * Key presses arrive through Drain on X11 and through PortalActivated on the portal, and both end
 * in onActivated with the binding's id.
 */
#include "platform/session/global_shortcuts.h"

#include <xcb/xcb.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QVariantMap>
#include <atomic>
#include <cstdlib>
#include <map>

namespace orvane {

// One shortcut as the portal takes it: (sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

}  // namespace orvane

Q_DECLARE_METATYPE(orvane::PortalShortcut)

namespace orvane {

// Writes (sa{sv}): the shortcut's id, then its property map.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
  arg.beginStructure();
  arg << s.id << s.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
  arg.beginStructure();
  arg >> s.id >> s.properties;
  arg.endStructure();
  return arg;
}

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// X's modifier masks.
constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t kControl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kAlt = XCB_MOD_MASK_1;
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t kSuper = XCB_MOD_MASK_4;
// Caps Lock and Num Lock change nothing of a shortcut: each key is grabbed
// with every state of the two.
constexpr std::uint16_t kLockVariants[] = {0, kLock, kNumLock, kLock | kNumLock};

// The X key symbol of a Qt key: letters and Latin-1 marks are their own
// lower-case code; the rest from a short table.
std::uint32_t KeySymOf(Qt::Key key) {
  const int k = static_cast<int>(key);
  // Printable ASCII keys stand for themselves, with capitals lowered: Qt::Key_N (0x4e) gives 0x6e.
  if (k >= 0x20 && k <= 0x7e) return static_cast<std::uint32_t>(k >= 'A' && k <= 'Z' ? k + 32 : k);
  // F keys follow on from F1's symbol: Key_F3 gives 0xffbe + 2 = 0xffc0.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return 0xffbe + static_cast<std::uint32_t>(k - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_MediaPlay: return 0x1008ff14;
    case Qt::Key_MediaTogglePlayPause: return 0x1008ff14;
    case Qt::Key_MediaStop: return 0x1008ff15;
    case Qt::Key_MediaPrevious: return 0x1008ff16;
    case Qt::Key_MediaNext: return 0x1008ff17;
    default: return 0;
  }
}

// Lock keys are never added here; they are covered by grabbing kLockVariants.
std::uint16_t ModifiersOf(Qt::KeyboardModifiers m) {
  std::uint16_t x = 0;
  if (m & Qt::ShiftModifier) x |= kShift;
  if (m & Qt::ControlModifier) x |= kControl;
  if (m & Qt::AltModifier) x |= kAlt;
  if (m & Qt::MetaModifier) x |= kSuper;
  return x;
}

// The key's trigger in the portal's words ("CTRL+ALT+n").
QString PortalTrigger(const QKeySequence& keys) {
  // Only the first chord of a sequence is used; any later chords are ignored.
  if (keys.isEmpty()) return {};
  const QKeyCombination chord = keys[0];
  QString out;
  const Qt::KeyboardModifiers m = chord.keyboardModifiers();
  if (m & Qt::ControlModifier) out += QStringLiteral("CTRL+");
  if (m & Qt::AltModifier) out += QStringLiteral("ALT+");
  if (m & Qt::ShiftModifier) out += QStringLiteral("SHIFT+");
  if (m & Qt::MetaModifier) out += QStringLiteral("LOGO+");
  const QString key = QKeySequence(chord.key()).toString(QKeySequence::PortableText);
  // A single-character key is lowered, and named keys keep their name: Ctrl+Alt+N gives
  // "CTRL+ALT+n", and Shift+F5 gives "SHIFT+F5".
  return out + (key.size() == 1 ? key.toLower() : key);
}

}  // namespace

class GlobalShortcuts::Impl : public QObject {
  Q_OBJECT
 public:
  std::vector<Binding> bindings;
  // The state of every binding by id; an id missing from this map reads as Off.
  std::map<std::string, State> states;
  // The trigger text the portal reported for each id, which shownKeys prefers.
  std::map<std::string, QString> shown;
  Backend backend = Backend::None;
  bool started = false;
  bool decided = false;  // the portal answered, or the X server was tried
  bool suspended = false;
  std::function<void(const std::string&)> onActivated;
  std::function<void()> onStatesChanged;

  // --- X11 ---
  struct Grab {
    std::string id;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
  };
  xcb_connection_t* x = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  std::unique_ptr<QSocketNotifier> notifier;
  std::vector<Grab> grabs;

  // --- portal ---
  QDBusConnection bus{QString()};
  QString connectionName;
  QString session;  // the portal's session handle once made
  bool sessionAsked = false;
  // Counts BindShortcuts calls, so a failure reply for an older call cannot overwrite the states
  // set by a newer one.
  int generation = 0;

  // Keys are ungrabbed and the notifier is dropped before the xcb connection closes; the portal
  // session is closed with a call whose reply is not awaited.
  ~Impl() override {
    UngrabAll();
    notifier.reset();
    if (x) xcb_disconnect(x);
    if (!session.isEmpty()) {
      QDBusMessage m = QDBusMessage::createMethodCall(
          kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
          QStringLiteral("Close"));
      bus.send(m);
    }
    if (!connectionName.isEmpty()) QDBusConnection::disconnectFromBus(connectionName);
  }

  void Tell() {
    if (onStatesChanged) onStatesChanged();
  }

  void SetAll(State state) {
    for (const Binding& b : bindings) states[b.id] = b.keys.isEmpty() ? State::Off : state;
  }

  // Before Start this does nothing, so bindings set early take effect when the backend is chosen.
  void Apply() {
    if (!started) return;
    switch (backend) {
      case Backend::X11:
        // Suspended, the keys are let go and keep the states they had.
        if (suspended) {
          UngrabAll();
          return;
        }
        ApplyGrabs();
        break;
      case Backend::Portal:
        BindAtPortal();
        break;
      case Backend::None:
        // With no backend, states read Pending while the choice is still open and Unsupported once
        // it has been made.
        SetAll(decided ? State::Unsupported : State::Pending);
        break;
    }
    Tell();
  }

  // --- X11 grabs ---

  bool OpenX11() {
    // Only runs where Qt itself uses xcb; on other platforms the X11 backend is never chosen.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    int screen = 0;
    // The connection is separate from Qt's, so its events are read here by Drain and never reach
    // Qt.
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return false;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the default screen's root, because keys are grabbed on the root window.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(c);
      return false;
    }
    x = c;
    root = it.data->root;
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    return true;
  }

  xcb_keycode_t KeyCodeOf(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(x);
    const int first = setup->min_keycode;
    // The whole mapping is fetched at once; a server with keycodes 8 to 255 gives a count of 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && !found; ++code) {
      // Only the first two symbols of each keycode are compared, and the lowest matching keycode
      // wins; 0 means no key produces the symbol or no mapping arrived.
      for (int i = 0; i < perCode && i < 2; ++i)
        if (syms[code * perCode + i] == keysym) found = static_cast<xcb_keycode_t>(first + code);
    }
    std::free(map);
    return found;
  }

  void UngrabAll() {
    if (!x) return;
    // Each grab was made in four lock variants, and each variant is released.
    for (const Grab& g : grabs)
      for (std::uint16_t lock : kLockVariants)
        xcb_ungrab_key(x, g.keycode, root, static_cast<std::uint16_t>(g.modifiers | lock));
    grabs.clear();
    xcb_flush(x);
  }

  void ApplyGrabs() {
    UngrabAll();
    for (const Binding& b : bindings) {
      if (b.keys.isEmpty()) {
        states[b.id] = State::Off;
        continue;
      }
      const QKeyCombination chord = b.keys[0];
      const std::uint32_t sym = KeySymOf(chord.key());
      const xcb_keycode_t code = sym ? KeyCodeOf(sym) : 0;
      if (!code) {
        states[b.id] = State::Unsupported;
        continue;
      }
      const std::uint16_t mods = ModifiersOf(chord.keyboardModifiers());
      // Checked one by one: a key another program grabbed answers BadAccess,
      // and what we got of it is let go again.
      bool taken = false;
      int got = 0;
      // The grabs are checked one at a time; on the first error the loop stops, and `got` holds
      // how many variants succeeded.
      for (std::uint16_t lock : kLockVariants) {
        xcb_generic_error_t* error = xcb_request_check(
            x, xcb_grab_key_checked(x, 1, root, static_cast<std::uint16_t>(mods | lock), code,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
          taken = true;
          std::free(error);
          break;
        }
        ++got;
      }
      if (taken) {
        // Releases only the variants that succeeded, so no partial grab is left behind.
        for (int i = 0; i < got; ++i)
          xcb_ungrab_key(x, code, root, static_cast<std::uint16_t>(mods | kLockVariants[i]));
        states[b.id] = State::Taken;
        continue;
      }
      // Stored without lock bits; Drain strips the lock bits from presses before comparing.
      grabs.push_back({b.id, code, mods});
      states[b.id] = State::Active;
    }
    xcb_flush(x);
  }

  void Drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
      // The high bit marks an event sent by another client, so it is masked off before the type is
      // compared.
      const std::uint8_t type = e->response_type & 0x7f;
      if (type == XCB_KEY_RELEASE) {
        // Held down, a key repeats as a release and a press at one time:
        // the pair is dropped, so holding a key acts once.
        const auto* release = reinterpret_cast<xcb_key_release_event_t*>(e);
        // Only events already queued are looked at, so a real release followed later by a press is
        // never joined into a pair.
        xcb_generic_event_t* next = xcb_poll_for_queued_event(x);
        if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
          const auto* press = reinterpret_cast<xcb_key_press_event_t*>(next);
          if (press->detail == release->detail && press->time == release->time) {
            std::free(next);
            next = nullptr;
          }
        }
        std::free(e);
        if (!next) continue;
        e = next;
      }
      if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(e);
        const std::uint16_t mods =
            press->state & static_cast<std::uint16_t>(kShift | kControl | kAlt | kSuper);
        for (const Grab& g : grabs) {
          if (g.keycode == press->detail && g.modifiers == mods) {
            const std::string id = g.id;
            // Queued, so onActivated runs after Drain returns, never while it is walking `grabs`.
            QMetaObject::invokeMethod(this, [this, id] {
              if (onActivated) onActivated(id);
            }, Qt::QueuedConnection);
            break;
          }
        }
      }
      std::free(e);
    }
    // A broken connection stops the notifier, so it cannot keep firing on a dead descriptor.
    if (xcb_connection_has_error(x)) notifier.reset();
  }

  // --- the portal ---

  QDBusPendingCallWatcher* Ask(const QDBusMessage& m) {
    return new QDBusPendingCallWatcher(bus.asyncCall(m, GlobalShortcuts::kCallTimeoutMs), this);
  }

  // The request object the portal will answer on, known before asking, so
  // the answer cannot come before we listen.
  QString RequestPath(const QString& token) const {
    QString sender = bus.baseService();
    // The unique name ":1.42" becomes "1_42", and token "orvane123_4" gives
    // /org/freedesktop/portal/desktop/request/1_42/orvane123_4.
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  }

  static QString Token() {
    static std::atomic<unsigned> serial{0};
    // The process id and a serial keep each token different from every earlier one in this
    // process.
    return QStringLiteral("orvane%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
  }

  void LookForPortal(const std::string& busAddress) {
    if (busAddress.empty()) {
      bus = QDBusConnection::sessionBus();
    } else {
      static std::atomic<int> serial{0};
      connectionName = QStringLiteral("orvane-shortcuts-%1").arg(++serial);
      bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
    }
    if (!bus.isConnected()) {
      FallBackToX11();
      return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(
        kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // Reading the interface's version property fails where the portal or the interface is absent,
    // and that failure is what selects X11.
    m << kShortcutsInterface << QStringLiteral("version");
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
      call->deleteLater();
      if (call->isError()) {
        FallBackToX11();
        return;
      }
      backend = Backend::Portal;
      decided = true;
      CreateSession();
    });
  }

  void FallBackToX11() {
    // Repeated calls do nothing once X11 is in use; with no backend yet, a later call tries xcb
    // again.
    if (backend == Backend::X11) return;
    backend = OpenX11() ? Backend::X11 : Backend::None;
    decided = true;
    Apply();
  }

  void CreateSession() {
    const QString token = Token();
    const QString path = RequestPath(token);
    // The Response signal is subscribed to before CreateSession is called, because the reply may
    // arrive as soon as the call returns.
    bus.connect(kPortal, path, kRequestInterface, QStringLiteral("Response"), this,
                SLOT(SessionMade(uint, QVariantMap)));
    QDBusMessage m = QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcutsInterface,
                                                    QStringLiteral("CreateSession"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), Token());
    m << options;
    sessionAsked = true;
    SetAll(State::Pending);
    Tell();
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
      call->deleteLater();
      if (call->isError()) {
        // The portal says it has shortcuts and makes no session: the X server then.
        FallBackToX11();
      }
    });
  }

  void BindAtPortal() {
    // With no session yet, the bindings wait as Pending; SessionMade binds them once the session
    // exists.
    if (session.isEmpty()) {
      SetAll(State::Pending);
      return;
    }
    PortalShortcutList list;
    for (const Binding& b : bindings) {
      if (b.keys.isEmpty()) {
        states[b.id] = State::Off;
        continue;
      }
      QVariantMap properties;
      properties.insert(QStringLiteral("description"), b.description);
      properties.insert(QStringLiteral("preferred_trigger"), PortalTrigger(b.keys));
      list.push_back({QString::fromStdString(b.id), properties});
      states[b.id] = State::Pending;
    }
    const QString token = Token();
    const int mine = ++generation;
    bus.connect(kPortal, RequestPath(token), kRequestInterface, QStringLiteral("Response"), this,
                SLOT(Bound(uint, QVariantMap)));
    QDBusMessage m = QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcutsInterface,
                                                    QStringLiteral("BindShortcuts"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    m << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(list) << QString()
      << options;
    QDBusPendingCallWatcher* call = Ask(m);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, mine] {
      call->deleteLater();
      // A call error marks every keyed binding Taken, but only if no newer BindShortcuts has
      // started since.
      if (call->isError() && mine == generation) {
        SetAll(State::Taken);
        Tell();
      }
    });
  }

 public slots:
  void SessionMade(uint response, const QVariantMap& results) {
    // Once a session exists, further Response signals on the session path are ignored.
    if (!session.isEmpty()) return;
    // Any nonzero response, whether the user cancelled or the request failed, drops the portal and
    // tries X11.
    if (response != 0) {
      FallBackToX11();
      return;
    }
    session = results.value(QStringLiteral("session_handle")).toString();
    bus.connect(kPortal, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                SLOT(PortalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    BindAtPortal();
    Tell();
  }

  void Bound(uint response, const QVariantMap& results) {
    if (response != 0) {
      SetAll(State::Taken);
      Tell();
      return;
    }
    // What the user or the desktop settled on: bound ones are active.
    PortalShortcutList got;
    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> got;
    // Every keyed binding starts as Taken, and only those the portal returns become Active, so
    // unreturned ones read as Taken.
    for (const Binding& b : bindings)
      if (!b.keys.isEmpty()) states[b.id] = State::Taken;
    for (const PortalShortcut& s : got) {
      const std::string id = s.id.toStdString();
      states[id] = State::Active;
      shown[id] = s.properties.value(QStringLiteral("trigger_description")).toString();
    }
    Tell();
  }

  void PortalActivated(const QDBusObjectPath& handle, const QString& id, qulonglong,
                       const QVariantMap&) {
    // Signals from other sessions are ignored, and so is every activation while the shortcuts are
    // suspended.
    if (handle.path() != session || suspended) return;
    const std::string which = id.toStdString();
    for (const Binding& b : bindings)
      if (b.id == which && onActivated) onActivated(which);
  }
};

GlobalShortcuts::GlobalShortcuts() : impl_(std::make_unique<Impl>()) {
  // The metatypes are registered once per process, before any call marshals the shortcut list.
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
    return true;
  }();
  (void)registered;
}

GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::Start(const std::string& busAddress) {
  // A second Start changes nothing, so the portal is looked for only once.
  if (impl_->started) return;
  impl_->started = true;
  impl_->SetAll(State::Pending);
  impl_->LookForPortal(busAddress);
}

void GlobalShortcuts::SetBindings(std::vector<Binding> bindings) {
  impl_->bindings = std::move(bindings);
  // States from the old list are cleared, so ids no longer bound read as Off.
  impl_->states.clear();
  impl_->shown.clear();
  impl_->Apply();
}

void GlobalShortcuts::Suspend(bool suspended) {
  if (impl_->suspended == suspended) return;
  impl_->suspended = suspended;
  // The portal's keys are the desktop's to hold; ours are let go.
  if (impl_->backend == Backend::X11) impl_->Apply();
}

GlobalShortcuts::Backend GlobalShortcuts::backend() const {
  return impl_->backend;
}

GlobalShortcuts::State GlobalShortcuts::state(const std::string& id) const {
  const auto it = impl_->states.find(id);
  return it == impl_->states.end() ? State::Off : it->second;
}

QString GlobalShortcuts::shownKeys(const std::string& id) const {
  const auto it = impl_->shown.find(id);
  // Prefers the portal's description of the trigger, then the binding's own keys in native text,
  // and gives an empty string for an unknown id.
  if (it != impl_->shown.end() && !it->second.isEmpty()) return it->second;
  for (const Binding& b : impl_->bindings)
    if (b.id == id) return b.keys.toString(QKeySequence::NativeText);
  return {};
}

void GlobalShortcuts::OnActivated(std::function<void(const std::string& id)> run) {
  impl_->onActivated = std::move(run);
}

void GlobalShortcuts::OnStatesChanged(std::function<void()> run) {
  impl_->onStatesChanged = std::move(run);
}

}  // namespace orvane

#include "global_shortcuts.moc"
