#include "platform/session/xembed_tray_icon.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTextDocument>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvane {
namespace {

constexpr std::uint32_t kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr std::uint32_t kXEmbedMapped = 1;  // XEMBED_MAPPED
constexpr int kStartSize = 22;             // trays resize it to their own

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The icon's own small window, embedded by the tray.
class IconWindow : public QWidget {
 public:
  IconWindow(const XEmbedTrayIcon::Parts& parts, bool argb)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
        parts_(parts),
        argb_(argb) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (argb_) setAttribute(Qt::WA_TranslucentBackground);
    // Off every screen until the tray takes it: mapped before the tray has
    // reparented it, it would flash in a corner.
    setGeometry(-10 * kStartSize, -10 * kStartSize, kStartSize, kStartSize);
    // The size the tray gives a new icon's socket, unless it has its own.
    setMinimumSize(kStartSize, kStartSize);
    setWindowTitle(QStringLiteral("Orvane"));
  }

  // A tray without a visual of its own draws our background: the window
  // shows its parent's pixels, which are taken once per size and drawn
  // under the icon.
  void TakeBackground(xcb_connection_t* qt) {
    if (argb_ || !qt) return;
    const auto window = static_cast<xcb_window_t>(winId());
    xcb_clear_area(qt, 0, window, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    if (QScreen* s = screen()) background_ = s->grabWindow(winId());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!argb_ && background_.size() != size()) TakeBackground(QtConnection());
    QPainter painter(this);
    if (argb_) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(rect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (!background_.isNull()) {
      painter.drawPixmap(0, 0, background_);
    }
    const int side = std::min(width(), height());
    parts_.icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
  }
  void resizeEvent(QResizeEvent*) override { background_ = QPixmap(); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton && parts_.contextMenu)
      parts_.contextMenu(e->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
        parts_.activate)
      parts_.activate();
  }

 private:
  const XEmbedTrayIcon::Parts& parts_;
  bool argb_;
  QPixmap background_;
};

}  // namespace

class XEmbedTrayIcon::Impl {
 public:
  Parts parts;
  xcb_connection_t* watch = nullptr;  // ours: the root window's notices
  xcb_window_t root = XCB_WINDOW_NONE;
  xcb_screen_t* screen = nullptr;
  xcb_atom_t selection = XCB_ATOM_NONE;
  xcb_atom_t manager = XCB_ATOM_NONE;
  xcb_atom_t opcode = XCB_ATOM_NONE;
  xcb_atom_t xembedInfo = XCB_ATOM_NONE;
  xcb_atom_t trayVisual = XCB_ATOM_NONE;
  xcb_window_t owner = XCB_WINDOW_NONE;
  std::unique_ptr<QSocketNotifier> notifier;
  QPointer<IconWindow> window;
  QTimer embedLook;  // until the tray has taken the window
  int embedWait = 0;
  static constexpr int kEmbedLooks = 40;  // 2 s
  QString toolTip;
  bool wanted = false;
  std::function<void()> onTrayChanged;

  Impl() {
    embedLook.setInterval(50);
    QObject::connect(&embedLook, &QTimer::timeout, [this] { LookForEmbedding(); });
  }
  ~Impl() {
    delete window.data();
    notifier.reset();
    if (watch) xcb_disconnect(watch);
  }

  void Told() {
    if (onTrayChanged) onTrayChanged();
  }

  void FollowOwner(xcb_window_t tray) {
    owner = tray;
    if (owner != XCB_WINDOW_NONE) {
      // Its end is our notice that the tray has gone.
      const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(watch, owner, XCB_CW_EVENT_MASK, &mask);
      xcb_flush(watch);
    }
  }

  void LookForOwner() {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(watch, xcb_get_selection_owner(watch, selection), nullptr);
    FollowOwner(reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE});
    std::free(reply);
  }

  // The tray asks for 32-bit windows when it can blend them.
  bool TrayTakesAlpha() {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        watch, xcb_get_property(watch, 0, owner, trayVisual, XCB_ATOM_VISUALID, 0, 1), nullptr);
    xcb_visualid_t visual = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
      std::memcpy(&visual, xcb_get_property_value(reply), 4);
    std::free(reply);
    if (!visual || !screen) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual) return d.data->depth == 32;
    }
    return false;
  }

  void Dock() {
    xcb_connection_t* qt = QtConnection();
    if (window || owner == XCB_WINDOW_NONE || !qt) return;
    window = new IconWindow(parts, TrayTakesAlpha());
    window->setToolTip(toolTip);
    const auto id = static_cast<xcb_window_t>(window->winId());
    // On Qt's connection, after the window's creation. Qt has marked it for
    // embedding (_XEMBED_INFO, mapped) and written its size hints.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = owner;
    ev.type = opcode;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = kRequestDock;
    ev.data.data32[2] = id;
    xcb_send_event(qt, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(qt);
    // Shown once the tray has taken it: shown at once, while another window
    // of ours was up, trayer sized the icon's socket a pixel wide.
    embedWait = 0;
    embedLook.start();
  }

  void LookForEmbedding() {
    if (!window) {
      embedLook.stop();
      return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(watch, xcb_query_tree(watch, id), nullptr);
    const bool taken = tree && tree->parent != root;
    std::free(tree);
    if (taken) {
      embedLook.stop();
      window->show();
      if (!window->testAttribute(Qt::WA_TranslucentBackground)) {
        // The tray's own background shows through where the icon is clear.
        if (xcb_connection_t* qt = QtConnection()) {
          const std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
          xcb_change_window_attributes(qt, id, XCB_CW_BACK_PIXMAP, &parentRelative);
          xcb_flush(qt);
        }
      }
      Told();
    } else if (++embedWait >= kEmbedLooks) {
      // A tray that does not take it: the next one to announce itself may.
      embedLook.stop();
      Undock();
      Told();
    }
  }

  void Undock() {
    // Gone at once: a tray that died has put it back on the root window.
    delete window.data();
  }

  void Settle() {
    if (wanted && owner != XCB_WINDOW_NONE)
      Dock();
    else
      Undock();
    Told();
  }

  void Drain() {
    bool changed = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(watch)) {
      switch (e->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
          const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
          if (m->type == manager && m->data.data32[1] == selection) {
            // A new tray: the icon moves in, whether another was there or not.
            Undock();
            FollowOwner(m->data.data32[2]);
            changed = true;
          }
          break;
        }
        case XCB_DESTROY_NOTIFY: {
          const auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
          if (d->window == owner) {
            Undock();
            LookForOwner();  // a successor may have taken over already
            changed = true;
          }
          break;
        }
        default:
          break;
      }
      std::free(e);
    }
    if (xcb_connection_has_error(watch)) {
      notifier.reset();  // the display has gone: nothing more to follow
      return;
    }
    if (changed) Settle();
  }
};

XEmbedTrayIcon::XEmbedTrayIcon(Parts parts) : impl_(std::make_unique<Impl>()) {
  impl_->parts = std::move(parts);
}

XEmbedTrayIcon::~XEmbedTrayIcon() = default;

bool XEmbedTrayIcon::Start() {
  Impl& d = *impl_;
  if (d.watch) return true;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !QtConnection()) return false;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return false;
  }
  d.watch = c;
  d.screen = it.data;
  d.root = it.data->root;
  d.selection = Atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
  d.manager = Atom(c, "MANAGER");
  d.opcode = Atom(c, "_NET_SYSTEM_TRAY_OPCODE");
  d.xembedInfo = Atom(c, "_XEMBED_INFO");
  d.trayVisual = Atom(c, "_NET_SYSTEM_TRAY_VISUAL");
  // A tray announces itself to the root window's structure listeners.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, d.root, XCB_CW_EVENT_MASK, &mask);
  d.notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
  QObject::connect(d.notifier.get(), &QSocketNotifier::activated, [&d] { d.Drain(); });
  d.LookForOwner();
  d.Settle();
  return true;
}

void XEmbedTrayIcon::SetWanted(bool wanted) {
  if (impl_->wanted == wanted) return;
  impl_->wanted = wanted;
  if (impl_->watch) impl_->Settle();
}

void XEmbedTrayIcon::SetToolTip(const QString& text) {
  // Qt takes a tooltip that looks like markup for markup (an <img> in it is
  // loaded): this one is plain text, made into markup that says so.
  const QString tip = text.isEmpty() ? QString() : Qt::convertFromPlainText(text);
  if (tip == impl_->toolTip) return;
  impl_->toolTip = tip;
  if (impl_->window) impl_->window->setToolTip(tip);
}

bool XEmbedTrayIcon::trayThere() const {
  return impl_->owner != XCB_WINDOW_NONE;
}

bool XEmbedTrayIcon::docked() const {
  return impl_->window && impl_->window->isVisible();
}

unsigned long XEmbedTrayIcon::windowId() const {
  return impl_->window ? static_cast<unsigned long>(impl_->window->winId()) : 0;
}

void XEmbedTrayIcon::OnTrayChanged(std::function<void()> run) {
  impl_->onTrayChanged = std::move(run);
}

}  // namespace orvane
