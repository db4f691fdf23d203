#include "platform/toolkit/qt_picture_box.h"

#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include "platform/toolkit/x11_frames.h"
#include "platform/toolkit/x11_window.h"

namespace orvane {

namespace {

// Frames are shown on a grid of 100/3 ms. Every third point is a coarse
// 100 ms timer, which Qt lands on the same millisecond as the window's other
// 100 ms and 500 ms timers (the docking and lyric ticks): one wake-up of the
// thread serves them all. The frame shown is the one the elapsed time asks
// for, so the animation runs at its own speed whatever the grid.
constexpr int kGridMs = 100;
constexpr int kBetweenMs[] = {33, 34};  // the grid points between, one after another

}  // namespace

QtPictureBox::QtPictureBox(QWidget* parent) : QWidget(parent) {
  grid_.setInterval(kGridMs);
  grid_.setTimerType(Qt::CoarseTimer);
  between_.setSingleShot(true);
  between_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&grid_, &QTimer::timeout, this, [this] {
    ShowFrameOfNow();
    betweenLeft_ = 2;
    between_.start(kBetweenMs[0]);
  });
  QObject::connect(&between_, &QTimer::timeout, this, [this] {
    ShowFrameOfNow();
    if (--betweenLeft_ > 0) between_.start(kBetweenMs[1]);
  });
}

void QtPictureBox::ShowFrameOfNow() {
  if (frames_ <= 0 || frameMs_ <= 0) return;
  const int frame = static_cast<int>((clock_.elapsed() / frameMs_) % frames_);
  if (frame == frame_) return;
  frame_ = frame;
  // Nothing to draw while the box cannot be seen: a minimised window, or
  // one docked at a screen edge with only a strip of it left on screen. The
  // clock goes on, so the animation resumes where it would have been.
  if (!isVisible() || window()->isMinimized() || !OnAnyScreen()) return;
  if (X11Frames* server = ServerFrames()) {
    server->ShowFrame(frame_);
    server->SetMapped(true);
    return;
  }
  // Painted at once rather than through a posted update: a frame is one
  // pass of the event loop, not two.
  repaint();
}

QRect QtPictureBox::PlaceInWindow() const {
  const qreal ratio = devicePixelRatioF();
  const QPoint corner = mapTo(window(), QPoint(0, 0));
  return QRectF(corner.x() * ratio, corner.y() * ratio, width() * ratio, height() * ratio)
      .toAlignedRect();
}

X11Frames* QtPictureBox::ServerFrames() {
  if (serverFramesTried_ && !serverFrames_) return nullptr;
  static const bool onX11 = OnX11();  // asked on every frame: once is enough
  QWidget* top = window();
  if (!onX11 || !top->testAttribute(Qt::WA_WState_Created)) return nullptr;
  // Moves reach the server's window through moveEvent and a new size drops
  // it; a new window or pixel ratio makes it anew here.
  if (serverFrames_ && (serverFrames_->Parent() != static_cast<std::uintptr_t>(top->winId()) ||
                        drawnRatio_ != devicePixelRatioF())) {
    DropServerFrames();
  }
  if (!serverFrames_) {
    const QRect place = PlaceInWindow();
    serverFramesTried_ = true;
    std::vector<QImage> frames;
    frames.reserve(static_cast<std::size_t>(frames_));
    for (int i = 0; i < frames_; ++i) frames.push_back(Frame(i).toImage());
    // The toolkit keeps only the first, which it paints while stopped.
    for (std::size_t i = 1; i < drawnFrames_.size(); ++i) drawnFrames_[i] = QPixmap();
    serverFrames_ = X11Frames::Open(static_cast<std::uintptr_t>(top->winId()), place, frames);
  }
  return serverFrames_.get();
}

void QtPictureBox::DropServerFrames() {
  serverFrames_.reset();
  serverFramesTried_ = false;
}

void QtPictureBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (grid_.isActive()) ShowFrameOfNow();
}

void QtPictureBox::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (serverFrames_) serverFrames_->SetMapped(false);
}

void QtPictureBox::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (serverFrames_) serverFrames_->Move(PlaceInWindow());
}

void QtPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Frames of the old size: made anew with the next frame.
  if (serverFrames_) DropServerFrames();
}

QtPictureBox::~QtPictureBox() = default;

void QtPictureBox::clear() {
  image_ = QImage();
  svg_.reset();
  framePainter_ = nullptr;
  drawnFrames_.clear();
  DropServerFrames();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  frames_ = 0;
  frame_ = 0;
  frameMs_ = 0;
  grid_.stop();
  between_.stop();
  update();
}

void QtPictureBox::setImage(const QImage& image) {
  clear();
  image_ = image;
  update();
}

void QtPictureBox::setSvg(const QString& resource) {
  clear();
  svg_ = std::make_unique<QSvgRenderer>(resource);
  if (!svg_->isValid()) svg_.reset();
  update();
}

void QtPictureBox::setAnimation(FramePainter painter, int frames, int frameMs) {
  clear();
  framePainter_ = std::move(painter);
  frames_ = frames;
  frameMs_ = frameMs;
  // Every frame covers the whole box: what lies behind it needs no repaint.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  update();
}

bool QtPictureBox::hasPicture() const {
  return !image_.isNull() || svg_ != nullptr || framePainter_ != nullptr;
}

void QtPictureBox::setAnimationRunning(bool running) {
  if (!framePainter_) return;
  if (running == grid_.isActive()) return;
  if (running) {
    clock_.start();
    grid_.start();
    betweenLeft_ = 2;
    between_.start(kBetweenMs[0]);
  } else {
    grid_.stop();
    between_.stop();
    frame_ = 0;
    // The toolkit's first frame shows again from under the server's window.
    if (serverFrames_) serverFrames_->SetMapped(false);
    update();
  }
}

void QtPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  if (!image_.isNull()) {
    p.drawImage(box, image_);
  } else if (svg_) {
    svg_->render(&p, box);
  } else if (framePainter_) {
    p.drawPixmap(0, 0, Frame(frame_));
  }
}

// From the window's own geometry, which Qt keeps: no question to the display.
bool QtPictureBox::OnAnyScreen() const {
  const QWidget* top = window();
  const QScreen* screen = top->screen();
  if (screen == nullptr) return true;
  const QRect box(top->geometry().topLeft() + mapTo(top, QPoint(0, 0)), size());
  // Most often the window lies on one screen; only otherwise are all asked.
  return screen->geometry().contains(box) || screen->virtualGeometry().intersects(box);
}

// A frame is drawn once, at the box's size and the screen's pixel ratio, and
// kept: the loop repeats it every few seconds for as long as a song plays.
const QPixmap& QtPictureBox::Frame(int frame) {
  const qreal ratio = devicePixelRatioF();
  if (drawnFrames_.size() != static_cast<std::size_t>(frames_) || drawnSize_ != size() ||
      drawnRatio_ != ratio) {
    drawnFrames_.assign(static_cast<std::size_t>(std::max(frames_, 1)), QPixmap());
    drawnSize_ = size();
    drawnRatio_ = ratio;
  }
  QPixmap& drawn = drawnFrames_[static_cast<std::size_t>(frame) % drawnFrames_.size()];
  if (drawn.isNull()) {
    drawn = QPixmap(size() * ratio);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::white);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    framePainter_(p, QRectF(rect()), frame);
  }
  return drawn;
}

}  // namespace orvane
