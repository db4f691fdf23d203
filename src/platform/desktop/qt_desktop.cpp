#include "platform/desktop/qt_desktop.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <ctime>

#include "platform/formats/text.h"

namespace orvane {
namespace {

constexpr long long kPointerReuseNs = 1'000'000;

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

}  // namespace

QtDesktop::QtDesktop(bool recordOnlyShell)
    : recordOnly_(recordOnlyShell) {}

QtDesktop::~QtDesktop() = default;

ScreenSize QtDesktop::PrimarySize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QSize s = screen->geometry().size();
  return {s.width(), s.height()};
}

ScreenPoint QtDesktop::PrimaryOrigin() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QPoint corner = screen->geometry().topLeft();
  return {corner.x(), corner.y()};
}

AdjoinedEdges QtDesktop::PrimaryAdjoined() const {
  AdjoinedEdges edges;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return edges;
  const QRect p = primary->geometry();
  // Along an edge the two ranges must overlap by a pixel at least: monitors
  // that meet only at a corner share no edge.
  const auto overlap = [](int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; };
  // screens() shares Qt's own list: no allocation on the docking tick.
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens) {
    if (s == primary) continue;
    const QRect o = s->geometry();
    const bool rows = overlap(p.top(), p.bottom(), o.top(), o.bottom());
    const bool columns = overlap(p.left(), p.right(), o.left(), o.right());
    if (rows && o.right() + 1 == p.left()) edges.left = true;
    if (rows && o.left() == p.right() + 1) edges.right = true;
    if (columns && o.bottom() + 1 == p.top()) edges.top = true;
    if (columns && o.top() == p.bottom() + 1) edges.bottom = true;
  }
  return edges;
}

ScreenPoint QtDesktop::Pointer() const {
  if (pointerOverride_) return *pointerOverride_;
  const long long now = MonotonicNs();
  if (lastPointerNs_ >= 0 && now - lastPointerNs_ < kPointerReuseNs) return lastPointer_;
  if (pointerSource_) {
    if (const auto p = pointerSource_(kPointerReuseNs)) {
      lastPointer_ = *p;
      lastPointerNs_ = now;
      return lastPointer_;
    }
  }
  // The connection is made with the first question, not before the window.
  if (!x11_) x11_ = X11Pointer::Open();
  if (const auto p = x11_->Query()) {
    lastPointer_ = *p;
  } else {
    const QPoint q = QCursor::pos();
    lastPointer_ = {q.x(), q.y()};
  }
  lastPointerNs_ = now;
  return lastPointer_;
}

void QtDesktop::SetText(std::string_view text) {
  if (QClipboard* c = QGuiApplication::clipboard())
    c->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string QtDesktop::Text() const {
  QClipboard* c = QGuiApplication::clipboard();
  return c ? c->text().toStdString() : std::string();
}

void QtDesktop::OpenUrl(std::string_view url) {
  // Album paths keep the service's JSON escapes; the browser wants the plain URL.
  const std::string plain = UndoJsonSlashes(url);
  if (recordOnly_) {
    opened_.push_back(plain);
    return;
  }
  QDesktopServices::openUrl(QUrl(QString::fromStdString(plain)));
}

}  // namespace orvane
