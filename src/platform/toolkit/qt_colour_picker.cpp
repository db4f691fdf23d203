#include "platform/toolkit/qt_colour_picker.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/toolkit/qt_focus_ring.h"

namespace orvane {

QColor FromWindowsColour(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

std::int32_t ToWindowsColour(const QColor& c) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(c.red()) |
                                   (static_cast<std::uint32_t>(c.green()) << 8) |
                                   (static_cast<std::uint32_t>(c.blue()) << 16));
}

QtColourPicker::QtColourPicker(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  QObject::connect(this, &QAbstractButton::clicked, this, [this] { Choose(); });
}

void QtColourPicker::setColour(std::int32_t value) {
  colour_ = value;
  update();
}

std::unique_ptr<QColorDialog> QtColourPicker::MakeDialog() const {
  // No parent widget: a style sheet passes to every widget below the one
  // that sets it, and a child cannot opt out.
  auto dialog = std::make_unique<QColorDialog>(FromWindowsColour(colour_));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->winId();
  if (QWindow* own = window()->windowHandle()) dialog->windowHandle()->setTransientParent(own);
  // Centred over the main window, as a child dialog would open.
  dialog->adjustSize();
  QRect place = dialog->frameGeometry();
  place.moveCenter(window()->frameGeometry().center());
  if (const QScreen* screen = window()->screen()) {
    const QRect area = screen->availableGeometry();
    place.moveTopLeft(
        QPoint(std::max(place.left(), area.left()), std::max(place.top(), area.top())));
  }
  dialog->move(place.topLeft());
  return dialog;
}

QtColourPicker::~QtColourPicker() {
  delete dialog_.data();
}

QColorDialog* QtColourPicker::openDialog() const {
  return dialog_.data();
}

// The dialog opens and the click returns: the colour comes back when the user
// gives it, not from an event loop of the dialog's own inside the click.
void QtColourPicker::Choose() {
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  QColorDialog* dialog = MakeDialog().release();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  QObject::connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
    if (chosen.isValid()) setColour(ToWindowsColour(chosen));
  });
  dialog->open();
}

void QtColourPicker::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void QtColourPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(underMouse() ? QColor(26, 213, 152) : QColor(200, 206, 203), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(outer, 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(FromWindowsColour(colour_));
  if (hasFocus()) {
    // The ring takes the swatch's frame, so the colour stays whole inside it.
    p.drawRoundedRect(outer.adjusted(3, 3, -3, -3), 1, 1);
    PaintFocusRing(p, QRectF(rect()), 3);
    return;
  }
  p.drawRoundedRect(outer.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
}

}  // namespace orvane
