#pragma once
// A colour picker: shows its colour as a swatch and asks for a new one with a
// colour dialog on click. Holds a Windows colour value, 0x00BBGGRR.

#include <QAbstractButton>
#include <QColorDialog>
#include <QPointer>
#include <cstdint>
#include <memory>

namespace orvane {

QColor FromWindowsColour(std::int32_t value);
std::int32_t ToWindowsColour(const QColor& colour);

class QtColourPicker : public QAbstractButton {
 public:
  explicit QtColourPicker(QWidget* parent);
  ~QtColourPicker() override;

  // The dialog a click opens: a window of its own, modal to the program,
  // that keeps the desktop's normal look rather than the main window's
  // style sheet (under which its OK and Cancel buttons came out cramped).
  std::unique_ptr<QColorDialog> MakeDialog() const;

  std::int32_t colour() const { return colour_; }
  void setColour(std::int32_t value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Choose();
  std::int32_t colour_ = 0;
  QPointer<QColorDialog> dialog_;  // open, while it is
};

}  // namespace orvane
