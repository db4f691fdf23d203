// QtUi's property vocabulary: what the handlers read and write of each
// control by its identifier.

#include <QAbstractButton>
#include <QCheckBox>
#include <QTextDocument>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/formats/decode_image.h"
#include "platform/toolkit/qt_colour_picker.h"
#include "platform/toolkit/qt_label.h"
#include "platform/toolkit/qt_picture_box.h"
#include "platform/toolkit/qt_picture_button.h"
#include "platform/toolkit/qt_ui.h"
#include "platform/toolkit/qt_ui_entry.h"

namespace orvane {
namespace {

// Cover bytes into a QImage through the program's own decoder (libjpeg,
// libpng; GIF and BMP through Qt), decoded straight to `fit` device pixels so
// that a huge cover never stays in memory; anything the decoder refuses
// clears the picture.
QImage ImageFromBytes(std::string_view bytes, QSize fit) {
  // A failed decode, or one that yields no pixels, gives a null QImage, which the picture box
  // takes as no picture.
  DecodedImage decoded = DecodeImage(bytes, ImageFit{fit.width(), fit.height()});
  if (!decoded.ok() || decoded.width <= 0 || decoded.height <= 0) return {};
  // The view wraps the decoded buffer without owning it: four bytes a pixel, rows packed with no
  // padding (stride = width * 4). copy() gives the result its own pixels before `decoded` goes
  // away at return.
  const QImage view(reinterpret_cast<const uchar*>(decoded.pixels.data()), decoded.width,
                    decoded.height, static_cast<qsizetype>(decoded.width) * 4,
                    QImage::Format_ARGB32);
  return view.copy();  // the decoded pixels go with this scope
}

}  // namespace

// --- Ui ---

bool QtUi::Visible(ControlId name) const {
  // A parked window counts as visible, though it is then minimised or hidden with only the strip
  // on screen, so docking reads as no change of visibility.
  if (name == Ui::kWindow) return window()->isVisible() || parked_.has_value();
  const Entry* e = Find(name);
  // isHidden, not isVisible: a control reads as shown when it was not hidden itself, even while
  // its window or a parent is hidden.
  return e && e->widget && !e->widget->isHidden();
}

void QtUi::SetVisible(ControlId name, bool visible) {
  if (name == Ui::kWindow) {
    window()->setVisible(visible);
    return;
  }
  if (Entry* e = Find(name); e && e->widget) e->widget->setVisible(visible);
}

int QtUi::Left(ControlId name) const {
  // The window's left is its frame's, from FramePosition: the parked place, a move still pending,
  // or the X server's answer. A docked window reports the off-screen place it was given.
  if (name == Ui::kWindow) return FramePosition().x();
  const Entry* e = Find(name);
  return e && e->widget ? e->widget->x() : 0;
}

int QtUi::Top(ControlId name) const {
  if (name == Ui::kWindow) return FramePosition().y();
  const Entry* e = Find(name);
  return e && e->widget ? e->widget->y() : 0;
}

int QtUi::Width(ControlId name) const {
  if (name == Ui::kWindow) {
    // Parked, the window reports the size it had when parked, frame included. Otherwise the frame
    // margins are added to the client: a client 300 wide with margins 4 and 4 gives 308.
    if (parked_) return parkedSize_.width();
    const QMargins m = FrameMargins();
    return window()->width() + m.left() + m.right();
  }
  const Entry* e = Find(name);
  return e && e->widget ? e->widget->width() : 0;
}

int QtUi::Height(ControlId name) const {
  if (name == Ui::kWindow) {
    if (parked_) return parkedSize_.height();
    const QMargins m = FrameMargins();
    return window()->height() + m.top() + m.bottom();
  }
  const Entry* e = Find(name);
  return e && e->widget ? e->widget->height() : 0;
}

void QtUi::SetLeft(ControlId name, int x) {
  if (name == Ui::kWindow) {
    // The other coordinate is read back from FramePosition, so a move still pending keeps its y
    // rather than the one Qt last saw.
    MoveWindow(x, FramePosition().y());
    return;
  }
  if (Entry* e = Find(name); e && e->widget) e->widget->move(x, e->widget->y());
}

void QtUi::SetTop(ControlId name, int y) {
  if (name == Ui::kWindow) {
    MoveWindow(FramePosition().x(), y);
    return;
  }
  if (Entry* e = Find(name); e && e->widget) e->widget->move(e->widget->x(), y);
}

void QtUi::SetWidth(ControlId name, int w) {
  if (name == Ui::kWindow) {
    const QMargins m = FrameMargins();
    // The frame width is turned back into a client width, at least 1 when the margins exceed it:
    // 308 with margins 4 and 4 fixes the client at 300. setFixedWidth pins both minimum and
    // maximum.
    window()->setFixedWidth(std::max(1, w - m.left() - m.right()));
    return;
  }
  // A control takes the width as given, with negatives clamped to 0.
  if (Entry* e = Find(name); e && e->widget) e->widget->resize(std::max(0, w), e->widget->height());
}

void QtUi::SetHeight(ControlId name, int h) {
  if (name == Ui::kWindow) {
    const QMargins m = FrameMargins();
    window()->setFixedHeight(std::max(1, h - m.top() - m.bottom()));
    return;
  }
  if (Entry* e = Find(name); e && e->widget) e->widget->resize(e->widget->width(), std::max(0, h));
}

void QtUi::Move(ControlId name, int x, int y) {
  if (name == Ui::kWindow) {
    MoveWindow(x, y);
    return;
  }
  if (Entry* e = Find(name); e && e->widget) e->widget->move(x, y);
}

std::string QtUi::Caption(ControlId name) const {
  if (name == Ui::kWindow) return S(window()->windowTitle());
  const Entry* e = Find(name);
  if (!e || !e->widget) return {};
  // Picture buttons and colour pickers are tested before the general QAbstractButton case, so
  // either gives an empty caption whatever text it holds.
  if (auto* label = dynamic_cast<QtLabel*>(e->widget)) return S(label->text());
  if (auto* group = dynamic_cast<QGroupBox*>(e->widget)) return S(group->title());
  if (dynamic_cast<QtPictureButton*>(e->widget) || dynamic_cast<QtColourPicker*>(e->widget))
    return {};
  if (auto* button = dynamic_cast<QAbstractButton*>(e->widget)) return S(button->text());
  return {};
}

void QtUi::SetCaption(ControlId name, std::string_view text) {
  if (name == Ui::kWindow) {
    window()->setWindowTitle(Q(text));
    return;
  }
  Entry* e = Find(name);
  if (!e || !e->widget) return;
  if (auto* label = dynamic_cast<QtLabel*>(e->widget)) {
    label->setText(Q(text));
  } else if (auto* group = dynamic_cast<QGroupBox*>(e->widget)) {
    group->setTitle(Q(text));
  } else if (dynamic_cast<QPushButton*>(e->widget) || dynamic_cast<QCheckBox*>(e->widget)) {
    static_cast<QAbstractButton*>(e->widget)->setText(Q(text));
  }
}

void QtUi::SetPicture(ControlId name, std::string_view bytes) {
  Entry* e = Find(name);
  auto* box = e ? dynamic_cast<QtPictureBox*>(e->widget) : nullptr;
  if (!box) return;
  // The box stretches its picture; it never shows more than its own size in
  // device pixels. At least 1 x 1 so that a box not yet laid out still decodes.
  const qreal ratio = box->devicePixelRatioF();
  const QSize fit(std::max(1, static_cast<int>(std::ceil(box->width() * ratio))),
                  std::max(1, static_cast<int>(std::ceil(box->height() * ratio))));
  // Empty bytes clear the picture without calling the decoder.
  box->setImage(bytes.empty() ? QImage() : ImageFromBytes(bytes, fit));
}

bool QtUi::HasPicture(ControlId name) const {
  const Entry* e = Find(name);
  auto* box = e ? dynamic_cast<QtPictureBox*>(e->widget) : nullptr;
  return box && box->hasPicture();
}

MousePointer QtUi::Pointer(ControlId name) const {
  const Entry* e = Find(name);
  // Only a cursor set on the widget itself counts; one inherited from a parent, or any shape but
  // the pointing hand, reads as Default.
  if (!e || !e->widget || !e->widget->testAttribute(Qt::WA_SetCursor)) return MousePointer::Default;
  return e->widget->cursor().shape() == Qt::PointingHandCursor ? MousePointer::Hand
                                                               : MousePointer::Default;
}

void QtUi::SetPointer(ControlId name, MousePointer pointer) {
  Entry* e = Find(name);
  if (!e || !e->widget) return;
  // unsetCursor lets the widget take its parent's cursor again, which Pointer then reads as
  // Default.
  if (pointer == MousePointer::Hand)
    e->widget->setCursor(Qt::PointingHandCursor);
  else
    e->widget->unsetCursor();
}

bool QtUi::AnimationRunning(ControlId name) const {
  const Entry* e = Find(name);
  auto* box = e ? dynamic_cast<QtPictureBox*>(e->widget) : nullptr;
  return box && box->animationRunning();
}

void QtUi::SetAnimationRunning(ControlId name, bool running) {
  Entry* e = Find(name);
  if (auto* box = e ? dynamic_cast<QtPictureBox*>(e->widget) : nullptr)
    box->setAnimationRunning(running);
}

int QtUi::Period(ControlId name) const {
  const Entry* e = Find(name);
  // Only timer entries have a period; others read 0. A period of 0 means stopped, which FlushHeld
  // uses to drop held ticks.
  return e && e->timer ? e->period : 0;
}

void QtUi::SetPeriod(ControlId name, int ms) {
  Entry* e = Find(name);
  if (!e || !e->timer) return;
  // A negative period counts as 0 and stops the timer. start restarts the countdown from now, even
  // for a timer already running.
  ms = std::max(ms, 0);
  if (ms == e->period) return;  // same period: a running timer keeps its deadline
  e->period = ms;
  if (ms == 0)
    e->timer->stop();
  else
    e->timer->start(ms);
}

void QtUi::TickOnceIn(ControlId name, int ms) {
  Entry* e = Find(name);
  if (!e || !e->timer) return;
  // A negative delay cancels a pending one-off tick; 0 schedules it for the next pass of the event
  // loop.
  if (ms < 0) {
    if (e->once) e->once->stop();
    return;
  }
  if (!e->once) {
    // Parented to the window, the one-off timer is deleted with it. Its lambda holds the Entry
    // pointer and fires Due. PreciseTimer keeps to the millisecond rather than Qt's coarse
    // default.
    e->once = new QTimer(window_.get());
    e->once->setSingleShot(true);
    e->once->setTimerType(Qt::PreciseTimer);
    QObject::connect(e->once, &QTimer::timeout, window_.get(), [this, e] { Fire(e, UiEvent::Due); });
  }
  // Starting it again replaces any pending deadline: only the latest call's delay counts.
  e->once->start(ms);
}

int QtUi::SliderPosition(ControlId name) const {
  const Entry* e = Find(name);
  auto* slider = e ? dynamic_cast<QSlider*>(e->widget) : nullptr;
  return slider ? slider->value() : 0;
}

void QtUi::SetSliderPosition(ControlId name, int position) {
  Entry* e = Find(name);
  auto* slider = e ? dynamic_cast<QSlider*>(e->widget) : nullptr;
  if (!slider) return;
  // The program's own writes are no scroll notifications.
  QSignalBlocker quiet(slider);
  slider->setValue(position);
}

int QtUi::SelectedItem(ControlId name) const {
  QComboBox* combo = Combo(Find(name));
  // -1 when the control is no combo box, the same as no selection.
  return combo ? combo->currentIndex() : -1;
}

void QtUi::SetSelectedItem(ControlId name, int index) {
  QComboBox* combo = Combo(Find(name));
  if (!combo) return;
  // An out-of-range index clears the selection rather than being refused: with 3 items, index 3
  // selects nothing.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int QtUi::ItemCount(ControlId name) const {
  QComboBox* combo = Combo(Find(name));
  return combo ? combo->count() : 0;
}

std::string QtUi::ItemText(ControlId name, int index) const {
  QComboBox* combo = Combo(Find(name));
  if (!combo || index < 0 || index >= combo->count()) return {};
  return S(combo->itemText(index));
}

bool QtUi::Checked(ControlId name) const {
  const Entry* e = Find(name);
  // Picture buttons are asked first; any other control that is no check box reads as unchecked.
  if (auto* button = e ? dynamic_cast<QtPictureButton*>(e->widget) : nullptr)
    return button->isChecked();
  auto* box = e ? dynamic_cast<QCheckBox*>(e->widget) : nullptr;
  return box && box->isChecked();
}

void QtUi::SetChecked(ControlId name, bool checked) {
  Entry* e = Find(name);
  if (auto* button = e ? dynamic_cast<QtPictureButton*>(e->widget) : nullptr) {
    // setChecked does nothing to a button that is not checkable, so it is made checkable first.
    button->setCheckable(true);
    button->setChecked(checked);
    return;
  }
  if (auto* box = e ? dynamic_cast<QCheckBox*>(e->widget) : nullptr) box->setChecked(checked);
}

// Qt reads a tooltip that looks like markup as markup (an <img> in it is
// loaded): one that does is given as markup that says it is plain text.
void QtUi::SetToolTip(ControlId name, std::string_view text) {
  Entry* e = Find(name);
  if (!e || !e->widget) return;
  const QString plain = Q(text);
  // The text as given is kept in a dynamic property, so ToolTip returns it unchanged even when the
  // widget holds the converted markup.
  e->widget->setProperty("plainToolTip", plain);
  e->widget->setToolTip(Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain) : plain);
}

std::string QtUi::ToolTip(ControlId name) const {
  const Entry* e = Find(name);
  if (!e || !e->widget) return {};
  const QVariant plain = e->widget->property("plainToolTip");
  // A tooltip set through Qt directly, with no property, is read back as Qt holds it.
  return S(plain.isValid() ? plain.toString() : e->widget->toolTip());
}

std::int32_t QtUi::Colour(ControlId name) const {
  const Entry* e = Find(name);
  auto* picker = e ? dynamic_cast<QtColourPicker*>(e->widget) : nullptr;
  // A control that is no colour picker reads as 0.
  return picker ? picker->colour() : 0;
}

void QtUi::SetColour(ControlId name, std::int32_t colour) {
  Entry* e = Find(name);
  if (auto* picker = e ? dynamic_cast<QtColourPicker*>(e->widget) : nullptr)
    picker->setColour(colour);
}

}  // namespace orvane
