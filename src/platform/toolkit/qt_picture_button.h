#pragma once
// A picture button: one image for each state (normal, under the pointer,
// pressed), drawn from an SVG template whose colour tokens (@bg, @ring, @fg)
// each state fills in.
//
// The keyboard reaches it with Tab (a click gives no focus, so Space after a
// click still acts for the whole window); focused, it shows a ring and Enter
// or Space presses it. Arrow keys go on to the window.

#include <QAbstractButton>
#include <QByteArray>
#include <QPixmap>
#include <array>

namespace orvane {

struct ButtonLook {
  const char* bg;
  const char* ring;
  const char* fg;
};

class QtPictureButton : public QAbstractButton {
 public:
  // kOn: checked (a button that shows a setting switched on), not under the
  // pointer nor pressed.
  enum State { kNormal = 0, kHover = 1, kPressed = 2, kOn = 3 };

  QtPictureButton(QWidget* parent, const QString& svgResource, std::array<ButtonLook, 3> looks);

  State state() const;
  // The picture of a state at the button's size (for tests and the driver).
  QImage stateImage(State state) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Checked is the program's to set: a click leaves it as it is.
  void nextCheckState() override {}

 private:
  QImage StateImage(State state, qreal dpr) const;
  QByteArray svg_;
  std::array<ButtonLook, 3> looks_;
  mutable std::array<QPixmap, 4> cache_;
};

// The looks of the player's buttons.
std::array<ButtonLook, 3> PrimaryButtonLooks();  // pause, continue
std::array<ButtonLook, 3> RingButtonLooks();     // next, similar songs
std::array<ButtonLook, 3> SmallButtonLooks();    // settings, volume, lyrics

}  // namespace orvane
