#include "platform/toolkit/qt_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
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

QWidget* MakeComboBox(const ControlRow&, QWidget* parent) {
  // Made empty: FillComboBox gives it its list once the window is shown.
  auto* combo = new QComboBox(parent);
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
