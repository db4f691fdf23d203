#include "platform/toolkit/qt_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QWheelEvent>
#include <array>

#include "platform/toolkit/qt_colour_picker.h"
#include "platform/toolkit/qt_indicator.h"
#include "platform/toolkit/qt_label.h"
#include "platform/toolkit/qt_picture_box.h"
#include "platform/toolkit/qt_picture_button.h"
#include "platform/toolkit/qt_shape_box.h"
#include "platform/toolkit/qt_slider.h"

namespace orvane {
namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor Colour(Rgb rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

QFont PlayerFont(int pixels) {
  QFont f;
  // 微软雅黑 is not installed on Linux desktops; WenQuanYi Micro Hei is its
  // closest common stand-in, and the system font catches whatever remains.
  f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                 QApplication::font().family()});
  f.setPixelSize(pixels);
  f.setWeight(QFont::Normal);
  return f;
}

std::array<ButtonLook, 3> LooksOf(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Ring:
      return RingButtonLooks();
    case ButtonStyle::Primary:
      return PrimaryButtonLooks();
    case ButtonStyle::Small:
      break;
  }
  return SmallButtonLooks();
}

QWidget* MakeLabel(const ControlRow& row, QWidget* parent) {
  auto* label = new QtLabel(parent);
  label->setFont(PlayerFont(row.fontPixels));
  label->setTextColour(Colour(row.colour.value_or(0)));
  label->setRightAligned(row.rightAligned);
  label->setText(Q(row.text));
  if (row.backing) label->setBackground(Colour(*row.backing));
  return label;
}

QWidget* MakePictureBox(const ControlRow& row, QWidget* parent) {
  auto* box = new QtPictureBox(parent);
  if (row.indicator) box->setAnimation(PaintIndicatorFrame, kIndicatorFrames, kIndicatorFrameMs);
  if (!row.picture.empty()) box->setSvg(Q(row.picture));
  return box;
}

// A drop-down list whose choice is made in its open list only: a choice
// fires the list's event at once (the channel chooser switches the channel),
// so what only moves along must not make one. On the closed list the arrows,
// Page Up and Down, Home and End open the list at its choice, the wheel
// passes, and typed letters go on to the window's keys. In the open list the
// arrows move the highlight; Enter or a click chooses.
class QtDropDown : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    QComboBox::showPopup();
    // Ahead of the list's own filter, which would take a release over an
    // item that cannot be chosen for the highlighted one.
    view()->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && watched == view()->viewport()) {
      const QModelIndex at =
          view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (at.isValid() && !(at.flags() & Qt::ItemIsEnabled)) return true;
    }
    return QComboBox::eventFilter(watched, event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        if (mods != Qt::NoModifier && mods != Qt::AltModifier) break;
        showPopup();
        event->accept();
        return;
      case Qt::Key_Space:
      case Qt::Key_F4:
        break;
      case Qt::Key_Escape:
        event->ignore();  // the window's: it closes what is open
        return;
      default:
        if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
          event->ignore();
          return;
        }
        break;
    }
    QComboBox::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

QWidget* MakeComboBox(const ControlRow&, QWidget* parent) {
  // Made empty: FillComboBox gives it its list once the window is shown.
  auto* combo = new QtDropDown(parent);
  combo->setMaxVisibleItems(12);
  return combo;
}

QWidget* MakeSlider(const ControlRow& row, QWidget* parent) {
  auto* slider = new QtSlider(parent);
  slider->setRange(row.range[0], row.range[1]);
  slider->setValue(row.value);
  slider->setPageStep(5);
  slider->setSingleStep(1);
  slider->setTickPosition(QSlider::NoTicks);
  slider->setTracking(true);
  return slider;
}

QWidget* MakeShapeBox(const ControlRow& row, QWidget* parent) {
  auto* shape = new QtShapeBox(parent);
  if (row.colour) shape->setFill(Colour(*row.colour));
  if (row.backing) shape->setBorder(Colour(*row.backing));
  return shape;
}

}  // namespace

void FillComboBox(const ControlRow& row, QComboBox* combo) {
  for (std::string_view item : row.items) combo->addItem(Q(item));
  if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
    for (int index : row.unchoosable)
      if (QStandardItem* item = model->item(index))
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
  }
  combo->setCurrentIndex(row.selected);
}

QWidget* MakeControl(const ControlRow& row, QWidget* parent) {
  switch (row.kind) {
    case ControlKind::Label:
      return MakeLabel(row, parent);
    case ControlKind::PictureBox:
      return MakePictureBox(row, parent);
    case ControlKind::PictureButton:
      return new QtPictureButton(parent, Q(row.picture), LooksOf(row.buttonStyle));
    case ControlKind::PushButton: {
      auto* button = new QPushButton(Q(row.text), parent);
      button->setCursor(Qt::PointingHandCursor);
      return button;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(Q(row.text), parent);
      box->setChecked(row.checked);
      return box;
    }
    case ControlKind::ComboBox:
      return MakeComboBox(row, parent);
    case ControlKind::Slider:
      return MakeSlider(row, parent);
    case ControlKind::ColourPicker: {
      auto* picker = new QtColourPicker(parent);
      picker->setColour(row.pickerColour);
      return picker;
    }
    case ControlKind::ShapeBox:
      return MakeShapeBox(row, parent);
    case ControlKind::GroupBox:
      return new QGroupBox(Q(row.text), parent);
    case ControlKind::Timer:
      break;
  }
  return nullptr;
}

}  // namespace orvane
