#pragma once
// A colour picker: shows its colour as a swatch and asks for a new one with a
// colour dialog on click (or Space or Enter once Tab has reached it). The
// dialog opens and the click returns; the colour changes when the user
// gives it. Holds a Windows colour value, 0x00BBGGRR.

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

  // The dialog a click opens: a window of its own, modal to the main
  // window (its transient parent), that keeps the desktop's normal look rather than the main
  // window's style sheet (under which its OK and Cancel buttons came out cramped).
  std::unique_ptr<QColorDialog> MakeDialog() const;
  // The dialog a click opened, while it is open; null otherwise.
  QColorDialog* openDialog() const;

  std::int32_t colour() const { return colour_; }
  void setColour(std::int32_t value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Choose();
  std::int32_t colour_ = 0;
  QPointer<QColorDialog> dialog_;
};

}  // namespace orvane
