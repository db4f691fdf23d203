#include "platform/toolkit/qt_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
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

#include "platform/async/lane.h"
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
    if (e->once) e->once->stop();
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
    e->itemsPending = true;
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
  if (destroyingFired_) return;
  auto handler = entry->handlers[Slot(event)];  // the handler may rebind itself
  if (handler) handler();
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
      if (e->once) e->once->stop();
      e->period = 0;
    }
}

void QtUi::Bind(ControlId name, UiEvent event, std::function<void()> handler) {
  if (name == Ui::kWindow) {
    windowHandlers_[Slot(event)] = std::move(handler);
    return;
  }
  if (Entry* e = Find(name)) e->handlers[Slot(event)] = std::move(handler);
}

Task<void> QtUi::WaitDispatching(int ms) {
  // The handler gives the lane up while it waits; others run from the loop.
  if (lane_)
    co_await lane_->Wait(ms);
  else
    co_await Sleep(ms + 1);
}

// --- for the application, the driver and tests ---

QWidget* QtUi::window() const {
  return window_.get();
}

QWidget* QtUi::widget(ControlId name) const {
  if (name == Ui::kWindow) return window_.get();
  Entry* e = Find(name);
  if (e && e->itemsPending) Combo(e);
  return e ? e->widget : nullptr;
}

void QtUi::Show() {
  // The map request is sent by show(); what reads fonts comes after it.
  window_->show();
  FillPendingLists();
}

QComboBox* QtUi::Combo(Entry* e) const {
  auto* combo = e ? qobject_cast<QComboBox*>(e->widget) : nullptr;
  if (combo && e->itemsPending) {
    e->itemsPending = false;
    FillComboBox(*e->row, combo);
  }
  return combo;
}

void QtUi::FillPendingLists() const {
  for (Entry* e : order_)
    if (e->itemsPending) Combo(e);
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
