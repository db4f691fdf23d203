// The picture box's animation: the frames it shows, kept from their first
// drawing, are the frames the painter draws, at whatever size the box has.
#include "platform/toolkit/qt_picture_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <set>

#include "platform/toolkit/qt_indicator.h"

namespace orvane {
namespace {

QImage Expected(QSize size, int frame) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  PaintIndicatorFrame(p, QRectF(QPointF(0, 0), QSizeF(size)), frame);
  return image;
}

QImage Shown(QtPictureBox& box) {
  return box.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void RunEventLoop(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(PictureBoxAnimation, ShowsEachFrameAsDrawnAndStopsOnTheFirst) {
  QWidget window;
  window.resize(200, 200);
  QtPictureBox box(&window);
  box.setGeometry(10, 10, 20, 20);
  box.setAnimation(PaintIndicatorFrame, kIndicatorFrames, kIndicatorFrameMs);
  window.show();

  EXPECT_EQ(Shown(box), Expected(box.size(), 0));
  box.setAnimationRunning(true);
  std::set<int> seen;
  for (int i = 0; i < 6; ++i) {
    RunEventLoop(3 * kIndicatorFrameMs);
    const int frame = box.frame();
    seen.insert(frame);
    EXPECT_EQ(Shown(box), Expected(box.size(), frame)) << "frame " << frame;
  }
  EXPECT_GT(seen.size(), 1u);  // it moves

  // A new size draws the frames anew at that size, not the kept small ones.
  box.resize(40, 32);
  const int frame = box.frame();
  EXPECT_EQ(Shown(box), Expected(box.size(), frame)) << "frame " << frame;

  box.setAnimationRunning(false);
  EXPECT_EQ(box.frame(), 0);
  EXPECT_EQ(Shown(box), Expected(box.size(), 0));

  // A picture in place of the animation is no longer painted as opaque.
  box.setImage(QImage());
  EXPECT_FALSE(box.testAttribute(Qt::WA_OpaquePaintEvent));
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A window docked at a screen edge, all but a strip of it off the screen:
// the indicator there is not drawn, yet keeps time, and is drawn again once
// the window is back.
TEST(PictureBoxAnimation, NotDrawnWhereNoScreenShowsIt) {
  QWidget window;
  window.setGeometry(100, 100, 200, 200);
  QtPictureBox box(&window);
  box.setGeometry(16, 16, 20, 20);
  box.setAnimation(PaintIndicatorFrame, kIndicatorFrames, kIndicatorFrameMs);
  window.show();
  RunEventLoop(50);
  PaintCounter counter;
  box.installEventFilter(&counter);
  box.setAnimationRunning(true);

  const QRect screen = window.screen()->virtualGeometry();
  struct Place {
    const char* where;
    QPoint corner;
    bool drawn;
  };
  const Place places[] = {
      {"in the middle", screen.center() - QPoint(100, 100), true},
      {"hidden at the top", QPoint(screen.center().x(), screen.top() + 3 - 200), false},
      {"hidden at the left", QPoint(screen.left() + 3 - 200, screen.center().y()), false},
      {"back in the middle", screen.center() - QPoint(100, 100), true},
  };
  for (const Place& place : places) {
    window.move(place.corner);
    RunEventLoop(50);
    counter.paints = 0;
    const int before = box.frame();
    RunEventLoop(8 * kIndicatorFrameMs);
    EXPECT_NE(box.frame(), before) << place.where;
    if (place.drawn) {
      EXPECT_GT(counter.paints, 0) << place.where;
    } else {
      EXPECT_EQ(counter.paints, 0) << place.where;
    }
  }
}

}  // namespace
}  // namespace orvane
