#pragma once
// The strip of a docked window. Window managers keep a window that a program
// moves partly on screen (openbox left 24 to 43 pixels of it, xfwm4 29), so
// a window docked at a screen edge is not moved off the screen: it is taken
// off the screen, and this small window, which no window manager places,
// shows the few pixels of it that stay on screen. The pointer over it is the
// pointer over the docked window's edge.

#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace orvane {

class QtDockStrip : public QWidget {
 public:
  QtDockStrip();

  // Shows over `place` (screen coordinates) the part of `picture` that lies
  // there when the picture's top-left corner is at `pictureCorner`; the rest
  // of the strip (the window manager's frame) in a plain frame colour.
  void ShowPart(const QRect& place, const QPixmap& picture, QPoint pictureCorner);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QPoint offset_;  // the picture's corner in the strip's coordinates
};

}  // namespace orvane
