#include "platform/toolkit/qt_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <vector>

#include "platform/toolkit/qt_focus_ring.h"

namespace orvane {

namespace {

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

QtLabel::~QtLabel() = default;

void QtLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  drawn_.clear();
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

void QtLabel::resizeEvent(QResizeEvent* event) {
  drawn_.clear();
  QWidget::resizeEvent(event);
}

void QtLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) drawn_.clear();
  QWidget::changeEvent(event);
}

// `line` as one unwrapped line, with the emoji runs in the emoji faces.
std::unique_ptr<QTextLayout> QtLabel::LaidOut(const QString& line) const {
  auto layout = std::make_unique<QTextLayout>(line, font(), const_cast<QtLabel*>(this));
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
  layout->setFormats(runs);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  QTextLine row = layout->createLine();
  if (row.isValid()) row.setLineWidth(1e6);
  layout->endLayout();
  return layout;
}

qreal QtLabel::lineWidth(const QString& line) const {
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  return layout->lineCount() > 0 ? layout->lineAt(0).naturalTextWidth() : 0;
}

bool QtLabel::drawnAsEmoji(const QString& line, int position) const {
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  for (const QTextLayout::FormatRange& run : layout->formats())
    if (position >= run.start && position < run.start + run.length) return true;
  return false;
}

QString QtLabel::shownLine(const QString& line) const {
  return Fitted(line)->text();
}

// The line laid out as drawn: whole when it fits, else cut and ended in "…".
std::unique_ptr<QTextLayout> QtLabel::Fitted(const QString& line) const {
  const qreal room = width();
  // No character is narrower than two pixels (a surrogate pair or a
  // combining sequence is wider still): a line longer than the label has
  // pixels is cut there without the rest being measured.
  const qsizetype measured = std::max<qsizetype>(64, width());
  const bool cut = line.size() > measured;
  const QString head = cut ? line.left(measured) : line;
  std::unique_ptr<QTextLayout> whole = LaidOut(head);
  if (whole->lineCount() == 0) return whole;
  // A line that fits is drawn as it is.
  if (!cut && whole->lineAt(0).naturalTextWidth() <= room) return whole;
  // The whole characters left of where the "…" must begin. Shaping across
  // the cut may differ a little from the whole line's, so the guess is
  // checked and stepped back a character at a time.
  const qreal ellipsis =
      QFontMetricsF(font(), const_cast<QtLabel*>(this)).horizontalAdvance(kEllipsis);
  const int guess =
      whole->lineAt(0).xToCursor(std::max<qreal>(0, room - ellipsis), QTextLine::CursorOnCharacter);
  std::vector<qsizetype> ends = ClusterEnds(head);
  if (cut && !ends.empty()) ends.pop_back();  // the head may end inside a character
  auto at = std::upper_bound(ends.begin(), ends.end(), static_cast<qsizetype>(guess));
  for (;;) {
    const qsizetype kept = at == ends.begin() ? 0 : *(at - 1);
    std::unique_ptr<QTextLayout> shown = LaidOut(head.left(kept) + kEllipsis);
    if (kept == 0 || shown->lineCount() == 0 || shown->lineAt(0).naturalTextWidth() <= room)
      return shown;
    --at;
  }
}

void QtLabel::DrawLine(QPainter& painter, const QRect& row, const QTextLayout& line) const {
  if (line.lineCount() == 0) return;
  const QTextLine drawn = line.lineAt(0);
  const qreal x = right_ ? row.left() + row.width() - drawn.naturalTextWidth() : row.left();
  // The baseline where the label's own face centres it, emoji or not, so a
  // line does not jump when an emoji comes.
  const QFontMetricsF metrics(font(), const_cast<QtLabel*>(this));
  const qreal baseline = row.top() + (row.height() - metrics.height()) / 2 + metrics.ascent();
  line.draw(&painter, QPointF(x, baseline - drawn.ascent()));
}

void QtLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setPen(colour_);
  p.setFont(font());
  QString normalised = text_;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList lines = normalised.split(QLatin1Char('\n'));
  if (drawn_.size() != static_cast<std::size_t>(lines.size())) {
    drawn_.clear();
    for (const QString& line : lines) drawn_.push_back(Fitted(line));
  }
  if (lines.size() <= 1) {
    DrawLine(p, rect(), *drawn_.front());
    if (hasFocus()) PaintFocusRing(p, QRectF(rect()), 3);
    return;
  }
  const int pitch = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  const int lineHeight = fontMetrics().height();
  int top = 0;
  for (const auto& line : drawn_) {
    // Each line is centred on its pitch row, so tall font metrics do not push
    // the rows apart.
    DrawLine(p, QRect(0, top - (lineHeight - pitch) / 2, width(), lineHeight), *line);
    top += pitch;
  }
}

}  // namespace orvane
