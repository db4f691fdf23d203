// The picture box's animation: the frames it shows, kept from their first
// drawing, are the frames the painter draws, at whatever size the box has.
#include "platform/toolkit/qt_picture_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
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

}  // namespace
}  // namespace orvane
