#pragma once
// A picture box: an image stretched to the box, a vector picture drawn at the
// box's size, or an animation of painted frames that can be started and
// stopped (a stopped animation shows its first frame). On X11 a running
// animation is shown by the X server from frames uploaded once
// (platform/toolkit/x11_frames.h); elsewhere each frame is a repaint.

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QSvgRenderer;

namespace orvane {
class X11Frames;
}

namespace orvane {

class QtPictureBox : public QWidget {
 public:
  using FramePainter = std::function<void(QPainter&, const QRectF&, int frame)>;

  explicit QtPictureBox(QWidget* parent);
  ~QtPictureBox() override;

  void setImage(const QImage& image);  // a null image clears the box
  void setSvg(const QString& resource);
  void setAnimation(FramePainter painter, int frames, int frameMs);
  void clear();
  bool hasPicture() const;
  const QImage& image() const { return image_; }  // what setImage kept

  void setAnimationRunning(bool running);
  bool animationRunning() const { return grid_.isActive(); }
  int frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const QPixmap& Frame(int frame);
  bool OnAnyScreen() const;
  void ShowFrameOfNow();
  // The X server's copy of the frames for this box, made or remade when the
  // box's place, size or window changed; null off X11.
  X11Frames* ServerFrames();
  QRect PlaceInWindow() const;  // in the window's device pixels
  void DropServerFrames();

  QImage image_;
  std::unique_ptr<QSvgRenderer> svg_;
  FramePainter framePainter_;
  int frames_ = 0;
  int frame_ = 0;
  std::vector<QPixmap> drawnFrames_;  // each frame as first drawn, at drawnSize_
  QSize drawnSize_;
  qreal drawnRatio_ = 0;
  int frameMs_ = 0;
  QElapsedTimer clock_;  // since the animation was started
  QTimer grid_;          // every 100 ms, on the window's other timers' wake-ups
  QTimer between_;       // the two grid points between those
  int betweenLeft_ = 0;
  std::unique_ptr<X11Frames> serverFrames_;
  bool serverFramesTried_ = false;  // once refused, the toolkit paints
};

}  // namespace orvane
