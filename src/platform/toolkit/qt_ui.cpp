#include "platform/toolkit/qt_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/formats/decode_image.h"
#include "platform/toolkit/qt_colour_picker.h"
#include "platform/toolkit/qt_controls.h"
#include "platform/toolkit/qt_dock_strip.h"
#include "platform/toolkit/qt_indicator.h"
#include "platform/toolkit/qt_label.h"
#include "platform/toolkit/qt_picture_box.h"
#include "platform/toolkit/qt_picture_button.h"
#include "platform/toolkit/qt_shape_box.h"
#include "platform/toolkit/qt_slider.h"
#include "platform/toolkit/qt_ui_entry.h"
#include "platform/toolkit/x11_window.h"

// The assets live in a static library: their registration must be pulled in
// by name, outside any namespace.
static void InitOrvaneAssets() {
  Q_INIT_RESOURCE(orvane);
}

namespace orvane {

// One thing that waited for a request: a handler's event, or the pointer or
// keyboard input a window received, replayed to that window as it came.
struct QtUi::Held {
  Entry* entry = nullptr;
  UiEvent event{};
  QPointer<QObject> target;
  std::unique_ptr<QEvent> input;
};

// While a hold lasts, the windows' user input is taken aside before any
// widget sees it. The window system's close request passes (Qt counts it as
// user input, so the hold cannot simply leave all input in the queue).
class QtUi::InputHold : public QObject {
 public:
  explicit InputHold(QtUi* ui) : ui_(ui) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!Holds(watched, event)) return false;
    ui_->held_.push_back(Held{nullptr, {}, watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
  }

 private:
  static bool Holds(QObject* watched, QEvent* event) {
    switch (event->type()) {
      case QEvent::Shortcut:  // a key bound to an action
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::Enter:
      case QEvent::Leave:
        return watched->isWindowType();
      default:
        return false;
    }
  }

  QtUi* ui_;
};

class QtUi::Window : public QWidget {
 public:
  explicit Window(QtUi* ui) : ui_(ui) {}

 protected:
  // Qt hears of every move: its own requests, and the window manager's
  // moves through (synthetic) ConfigureNotify. The real position known from
  // the X server holds until one of them.
  void moveEvent(QMoveEvent* event) override {
    ui_->realPosition_.reset();
    QWidget::moveEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    ui_->realPosition_.reset();
    QWidget::showEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    ui_->OnClose();
    event->accept();
  }

 private:
  QtUi* ui_;
};

// Left-button presses on labels, picture boxes and shape boxes. Controls do
// not pass presses on to their container, so the player area hears only the
// presses on its own background.
class QtUi::PressFilter : public QObject {
 public:
  explicit PressFilter(QtUi* ui) : ui_(ui) {}
  QHash<const QObject*, Entry*> entries;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      if (Entry* e = entries.value(watched, nullptr)) ui_->Fire(e, UiEvent::LeftPressed);
    }
    // A control Tab reaches (the channel label) takes Space and Enter as a
    // press, as a button does.
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                         key->key() == Qt::Key_Enter;
      const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      Entry* e = entries.value(watched, nullptr);
      if (e && press && mods == Qt::NoModifier && static_cast<QWidget*>(watched)->hasFocus()) {
        if (!key->isAutoRepeat()) ui_->Fire(e, UiEvent::LeftPressed);
        return true;
      }
    }
    return false;
  }

 private:
  QtUi* ui_;
};

namespace {

std::size_t Slot(UiEvent e) {
  return static_cast<std::size_t>(e);
}

QIcon WindowIcon(std::string_view resource) {
  QSvgRenderer renderer(Q(resource));
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(0, 0, 64, 64));
  p.end();
  return QIcon(QPixmap::fromImage(image));
}

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// One answer of the X server serves the reads of the next millisecond: the
// eight docking rules of a tick read the corner sixteen times.
constexpr long long kPositionReuseNs = 1'000'000;
// With no move heard of and none asked, an answer serves for this long: a
// resting window costs the X server one question a second, not ten.
constexpr long long kPositionRestNs = 1'000'000'000;
// Time a window manager has to carry out a move before its refusal counts.
constexpr long long kMoveGraceNs = 400'000'000;
// A window mapped again may land where the window manager likes; it is asked
// once more after this long.
constexpr long long kMoveAgainNs = 100'000'000;

// All monitors together, in global coordinates.
QRect VirtualDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect();
}

}  // namespace

QtUi::QtUi(const WindowLayout& layout)
    : layout_(layout),
      window_(std::make_unique<Window>(this)),
      pressFilter_(std::make_unique<PressFilter>(this)) {
  InitOrvaneAssets();
  window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
  window_->setObjectName(Q(Ui::kWindow.name));
  window_->setWindowTitle(Q(layout.title));
  window_->setWindowIcon(WindowIcon(layout.icon));
  window_->setFixedSize(layout.clientWidth, layout.clientHeight);
  window_->setAutoFillBackground(true);
  QPalette pal = window_->palette();
  pal.setColor(QPalette::Window, Qt::white);
  window_->setPalette(pal);
  window_->setStyleSheet(Q(layout.styleSheet));
  for (const ControlRow& row : layout.controls) Build(row);
  // First listed is on top: raise from the bottom of each container up.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if ((*it)->widget) (*it)->widget->raise();
  QWidget* previous = nullptr;
  for (ControlId id : layout.tabOrder) {
    const Entry* e = Find(id);
    if (!e || !e->widget) continue;
    // A label in the order is reached by Tab too.
    if (e->widget->focusPolicy() == Qt::NoFocus) e->widget->setFocusPolicy(Qt::TabFocus);
    if (previous) QWidget::setTabOrder(previous, e->widget);
    previous = e->widget;
  }
  // Centred by the outer size the layout asks for.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    const int outerW = layout.clientWidth + layout.frameLeft + layout.frameRight;
    const int outerH = layout.clientHeight + layout.frameTop + layout.frameBottom;
    window_->move(s.x() + (s.width() - outerW) / 2, s.y() + (s.height() - outerH) / 2);
  }
}

QtUi::~QtUi() {
  // Timers and widgets go with the window; no handler runs from here on.
  for (Entry* e : order_) {
    if (e->timer) e->timer->stop();
    e->handlers = {};
  }
  windowHandlers_ = {};
  strip_.reset();
  window_.reset();
}

// One control from its row: the widget (or timer), its events, its place.
void QtUi::Build(const ControlRow& row) {
  auto entry = std::make_unique<Entry>();
  Entry* e = entry.get();
  e->row = &row;
  e->name = std::string(row.id.name);
  order_.push_back(e);
  entries_.emplace(e->name, std::move(entry));

  if (row.kind == ControlKind::Timer) {
    e->timer = new QTimer(window_.get());
    QObject::connect(e->timer, &QTimer::timeout, window_.get(),
                     [this, e] { Fire(e, UiEvent::Tick); });
    SetPeriod(row.id, row.period);
    return;
  }
  QWidget* parent = row.container.name.empty() ? window_.get() : Find(row.container)->widget;
  QWidget* w = MakeControl(row, parent);
  e->widget = w;
  w->setObjectName(Q(row.id.name));
  w->setGeometry(row.x, row.y, row.w, row.h);
  w->setAttribute(Qt::WA_NoMousePropagation);
  if (!row.visible) w->hide();
  auto fire = [this, e](UiEvent event) { return [this, e, event] { Fire(e, event); }; };
  if (auto* button = qobject_cast<QAbstractButton*>(w))
    QObject::connect(button, &QAbstractButton::clicked, window_.get(), fire(UiEvent::Clicked));
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // activated: the user's choices only, not the program's own selections.
    QObject::connect(combo, &QComboBox::activated, window_.get(),
                     [this, e](int) { Fire(e, UiEvent::ItemSelected); });
  }
  if (auto* slider = dynamic_cast<QtSlider*>(w)) {
    QObject::connect(slider, &QSlider::valueChanged, window_.get(),
                     [this, e](int) { Fire(e, UiEvent::PositionChanged); });
    slider->onLeftReleased = fire(UiEvent::LeftReleased);
  }
  if (row.kind == ControlKind::Label || row.kind == ControlKind::PictureBox ||
      row.kind == ControlKind::ShapeBox) {
    w->installEventFilter(pressFilter_.get());
    pressFilter_->entries.insert(w, e);
  }
}

QtUi::Entry* QtUi::Find(ControlId name) const {
  auto it = entries_.find(name.name);
  return it == entries_.end() ? nullptr : it->second.get();
}

void QtUi::Fire(Entry* entry, UiEvent event) {
  if (holdDepth_ > 0) {
    // A request is running: the event waits for it. A timer that fired
    // several times meanwhile ticks once afterwards, as a late timer does.
    const auto same = [&](const Held& held) { return held.entry == entry && held.event == event; };
    if (event != UiEvent::Tick || std::none_of(held_.begin(), held_.end(), same))
      held_.push_back(Held{entry, event, nullptr, nullptr});
    return;
  }
  auto handler = entry->handlers[Slot(event)];  // the handler may rebind itself
  if (!handler) return;
  if (handlerScope_)
    handlerScope_(handler);
  else
    handler();
}

void QtUi::SetHandlerScope(HandlerScope scope) {
  handlerScope_ = std::move(scope);
}

void QtUi::BeginHold() {
  if (holdDepth_++ == 0) {
    if (!inputHold_) inputHold_ = std::make_unique<InputHold>(this);
    QCoreApplication::instance()->installEventFilter(inputHold_.get());
  }
}

void QtUi::PumpHeld() {
  // Paint, expose and close; the input filter holds pointer and keyboard,
  // and timers do not fire.
  QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

void QtUi::EndHold() {
  if (holdDepth_ > 0 && --holdDepth_ == 0) {
    QCoreApplication::instance()->removeEventFilter(inputHold_.get());
    if (!held_.empty()) QTimer::singleShot(0, window_.get(), [this] { FlushHeld(); });
  }
}

void QtUi::FlushHeld() {
  while (!held_.empty() && holdDepth_ == 0 && !destroyingFired_) {
    Held held = std::move(held_.front());
    held_.pop_front();
    if (held.input) {
      if (held.target) QCoreApplication::sendEvent(held.target, held.input.get());
      continue;
    }
    // A timer stopped since then does not tick.
    if (held.event == UiEvent::Tick && held.entry->period == 0) continue;
    Fire(held.entry, held.event);
  }
}

void QtUi::FireWindow(UiEvent event) {
  auto handler = windowHandlers_[Slot(event)];
  if (handler) handler();
}

void QtUi::OnClose() {
  if (destroyingFired_) return;
  destroyingFired_ = true;
  if (strip_) strip_->hide();
  FireWindow(UiEvent::Destroying);
  // The window's timers end with it.
  for (Entry* e : order_)
    if (e->timer) {
      e->timer->stop();
      e->period = 0;
    }
}

QMargins QtUi::FrameMargins() const {
  if (parked_) return parkedMargins_;
  const QRect f = window_->frameGeometry();
  const QRect g = window_->geometry();
  QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
             f.bottom() - g.bottom());
  if (m.isNull())
    m = QMargins(layout_.frameLeft, layout_.frameTop, layout_.frameRight, layout_.frameBottom);
  return m;
}

QPoint QtUi::FramePosition() const {
  if (parked_) return *parked_;
  if (window_->isVisible() && OnX11()) {
    const long long now = MonotonicNs();
    const long long age = now - realPositionNs_;
    const QMargins margins = window_->windowHandle()->frameMargins();
    if (!realPosition_ || realPositionNs_ < 0 || margins != realMargins_ ||
        (age >= kPositionReuseNs && (pendingMove_ || age >= kPositionRestNs))) {
      realPosition_ = X11FramePosition(window_->windowHandle());
      realPositionNs_ = now;
      realMargins_ = margins;
    }
    if (pendingMove_) {
      if (realPosition_ == pendingMove_ || now - pendingMoveNs_ >= kMoveGraceNs) {
        pendingMove_.reset();
      } else {
        if (!moveAskedAgain_ && now - pendingMoveNs_ >= kMoveAgainNs) {
          moveAskedAgain_ = true;
          AskMove(*pendingMove_);
        }
        return *pendingMove_;
      }
    }
    if (realPosition_) return *realPosition_;
  }
  return window_->frameGeometry().topLeft();
}

// A window's position is that of its outer frame. A hidden docked window is
// told its place again on every docking tick: the same place is no request to
// the display server.
void QtUi::MoveWindow(int x, int y) {
  // Wayland lets no client place its windows: a move there is only asked,
  // never made, and the window stays where the compositor put it.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  const QRect target(QPoint(x, y), QSize(Width(Ui::kWindow), Height(Ui::kWindow)));
  realPosition_.reset();
  if (Park(target)) return;
  if (parked_) {
    Unpark(target.topLeft());
    return;
  }
  if (FramePosition() == target.topLeft()) return;
  AskMove(target.topLeft());
  pendingMove_ = target.topLeft();
  pendingMoveNs_ = MonotonicNs();
  moveAskedAgain_ = false;
}

// Only X11 has window managers that keep a window on screen; offscreen and
// elsewhere a move is simply made.
bool QtUi::Park(const QRect& target) {
  if (!OnX11() || (!parked_ && !window_->isVisible()) || destroyingFired_) return false;
  const QRect desktop = VirtualDesktop();
  if (desktop.isEmpty() || desktop.contains(target)) return false;
  if (!parked_) {
    parkedSize_ = target.size();
    parkedMargins_ = FrameMargins();
  }
  parked_ = target.topLeft();
  if (!strip_) strip_ = std::make_unique<QtDockStrip>();
  const QRect onScreen = target.intersected(desktop);
  if (onScreen.isEmpty()) {
    strip_->hide();
  } else {
    const QPoint client = target.topLeft() + QPoint(parkedMargins_.left(), parkedMargins_.top());
    strip_->ShowPart(onScreen, window_->grab(), client);
  }
  window_->hide();
  return true;
}

// QWidget::move asks nothing when Qt believes the window is there already,
// which after a refused move it does; the native window always asks.
void QtUi::AskMove(QPoint corner) const {
  QWindow* handle = window_->windowHandle();
  if (handle && window_->isVisible() && OnX11())
    handle->setFramePosition(corner);
  else
    window_->move(corner);
}

void QtUi::Unpark(QPoint corner) {
  parked_.reset();
  if (strip_) strip_->hide();
  window_->move(corner);
  window_->show();
  pendingMove_ = corner;
  pendingMoveNs_ = MonotonicNs();
  moveAskedAgain_ = false;
}

void QtUi::Bind(ControlId name, UiEvent event, std::function<void()> handler) {
  if (name == Ui::kWindow) {
    windowHandlers_[Slot(event)] = std::move(handler);
    return;
  }
  if (Entry* e = Find(name)) e->handlers[Slot(event)] = std::move(handler);
}

void QtUi::WaitDispatching(int ms) {
  QElapsedTimer clock;
  clock.start();
  // Wakes the blocking dispatch below when nothing else arrives in time.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(std::max(ms, 0) + 1);
  while (clock.elapsed() <= ms) {
    if (!wake.isActive())
      wake.start(static_cast<int>(std::max<qint64>(1, ms + 1 - clock.elapsed())));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// --- for the application, the driver and tests ---

QWidget* QtUi::window() const {
  return window_.get();
}

QWidget* QtUi::widget(ControlId name) const {
  if (name == Ui::kWindow) return window_.get();
  const Entry* e = Find(name);
  return e ? e->widget : nullptr;
}

void QtUi::Show() {
  window_->show();
}

std::vector<std::string> QtUi::ControlNames() const {
  std::vector<std::string> names;
  names.reserve(order_.size());
  for (const Entry* e : order_) names.push_back(e->name);
  return names;
}

std::string QtUi::KindOf(ControlId name) const {
  const Entry* e = Find(name);
  return e ? std::string(KindName(e->row->kind)) : std::string();
}

std::string QtUi::ContainerOf(ControlId name) const {
  const Entry* e = Find(name);
  return e ? std::string(e->row->container.name) : std::string();
}

}  // namespace orvane
