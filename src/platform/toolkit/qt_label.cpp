#include "platform/toolkit/qt_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <vector>

#include "platform/toolkit/qt_focus_ring.h"

namespace orvane {

namespace {

// The longest line measured whole; a label of a few hundred pixels shows far
// less, and what comes after it ends in "…" all the same.
constexpr qsizetype kMeasuredUnits = 2048;

const QChar kEllipsis(0x2026);

// Characters shown as emoji without being asked to (Emoji_Presentation):
// the pictographs of plane 1 and the few in the symbol blocks of plane 0.
// Code points of plane 1 the emoji face lacks fall back to the label's faces.
bool EmojiByDefault(char32_t c) {
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;
  static constexpr char32_t kRanges[][2] = {
      {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
      {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
      {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
      {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
      {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
      {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
      {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
  };
  for (const auto& range : kRanges)
    if (c >= range[0] && c <= range[1]) return true;
  return false;
}

// One user-perceived character: an emoji when it asks for the emoji form
// (VS16, a keycap) or is one by default and does not ask for text (VS15).
bool IsEmoji(QStringView cluster) {
  const QList<uint> points = cluster.toUcs4();
  if (points.isEmpty()) return false;
  bool asked = false;
  for (uint c : points) {
    if (c == 0xFE0E) return false;
    if (c == 0xFE0F || c == 0x20E3) asked = true;
  }
  return asked || EmojiByDefault(points.front());
}

// The ends of the line's user-perceived characters, in order (the line's end
// last).
std::vector<qsizetype> ClusterEnds(const QString& line) {
  std::vector<qsizetype> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
    ends.push_back(at);
  return ends;
}

}  // namespace

QtLabel::QtLabel(QWidget* parent) : QWidget(parent) {}

void QtLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void QtLabel::setTextColour(const QColor& c) {
  colour_ = c;
  update();
}

void QtLabel::setRightAligned(bool right) {
  right_ = right;
  update();
}

void QtLabel::setBackground(const QColor& c) {
  background_ = c;
  update();
}

// The layout's one line, unwrapped, with the emoji runs in the emoji faces.
void QtLabel::LayOut(QTextLayout& layout) const {
  const QString& line = layout.text();
  QTextCharFormat emoji;
  // The emoji face first, the label's faces behind it for what it lacks.
  emoji.setFontFamilies(QStringList{QStringLiteral("Noto Color Emoji"), QStringLiteral("emoji")} +
                        font().families());
  QList<QTextLayout::FormatRange> runs;
  qsizetype start = 0;
  for (qsizetype end : ClusterEnds(line)) {
    if (IsEmoji(QStringView(line).mid(start, end - start))) {
      if (!runs.isEmpty() && runs.back().start + runs.back().length == start)
        runs.back().length += static_cast<int>(end - start);
      else
        runs.append({static_cast<int>(start), static_cast<int>(end - start), emoji});
    }
    start = end;
  }
  layout.setFormats(runs);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine row = layout.createLine();
  if (row.isValid()) row.setLineWidth(1e6);
  layout.endLayout();
}

qreal QtLabel::lineWidth(const QString& line) const {
  QTextLayout layout(line, font(), const_cast<QtLabel*>(this));
  LayOut(layout);
  return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

bool QtLabel::drawnAsEmoji(const QString& line, int position) const {
  QTextLayout layout(line, font(), const_cast<QtLabel*>(this));
  LayOut(layout);
  for (const QTextLayout::FormatRange& run : layout.formats())
    if (position >= run.start && position < run.start + run.length) return true;
  return false;
}

QString QtLabel::shownLine(const QString& line) const {
  const qreal room = width();
  const bool cut = line.size() > kMeasuredUnits;
  const QString measured = cut ? line.left(kMeasuredUnits) : line;
  // A line that fits is drawn as it is.
  if (!cut && lineWidth(measured) <= room) return line;
  // The longest run of whole characters that fits with the "…" after it.
  // Widths grow with the run, so halving finds it in a few layouts.
  std::vector<qsizetype> ends = ClusterEnds(measured);
  // A line cut for measuring may end inside a character.
  if (cut && !ends.empty()) ends.pop_back();
  qsizetype lo = 0, hi = static_cast<qsizetype>(ends.size());  // ends[0 .. lo) fit
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (lineWidth(measured.left(ends[static_cast<std::size_t>(mid - 1)]) + kEllipsis) <= room)
      lo = mid;
    else
      hi = mid - 1;
  }
  const qsizetype kept = lo == 0 ? 0 : ends[static_cast<std::size_t>(lo - 1)];
  return measured.left(kept) + kEllipsis;
}

void QtLabel::DrawLine(QPainter& painter, const QRect& row, const QString& line) const {
  QTextLayout layout(shownLine(line), font(), const_cast<QtLabel*>(this));
  LayOut(layout);
  if (layout.lineCount() == 0) return;
  const QTextLine drawn = layout.lineAt(0);
  const qreal x = right_ ? row.left() + row.width() - drawn.naturalTextWidth() : row.left();
  // The baseline where the label's own face centres it, emoji or not, so a
  // line does not jump when an emoji comes.
  const QFontMetricsF metrics(font(), const_cast<QtLabel*>(this));
  const qreal baseline = row.top() + (row.height() - metrics.height()) / 2 + metrics.ascent();
  layout.draw(&painter, QPointF(x, baseline - drawn.ascent()));
}

void QtLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setPen(colour_);
  p.setFont(font());
  QString normalised = text_;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList lines = normalised.split(QLatin1Char('\n'));
  if (lines.size() <= 1) {
    DrawLine(p, rect(), normalised);
    if (hasFocus()) PaintFocusRing(p, QRectF(rect()), 3);
    return;
  }
  const int pitch = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  const int lineHeight = fontMetrics().height();
  int top = 0;
  for (const QString& line : lines) {
    // Each line is centred on its pitch row, so tall font metrics do not push
    // the rows apart.
    DrawLine(p, QRect(0, top - (lineHeight - pitch) / 2, width(), lineHeight), line);
    top += pitch;
  }
}

}  // namespace orvane
