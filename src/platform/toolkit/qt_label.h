#pragma once
// A label as the player draws them: solid background, one font, one colour,
// no word wrap. A single line is centred vertically; several lines (CR LF or
// LF) stack from the top at one line per character height, so caption rows
// line up with the controls beside them. A line too long for the label
// ends in "…".
//
// Emoji are drawn in colour from the emoji face (Noto Color Emoji, or
// whatever the desktop's "emoji" family names), the rest of the line in the
// label's own faces. Left to the font's fallback, an emoji that a text face
// also has (❤️, ☀️, ©️) came out as a black outline, and one taken from
// another face than the one measured did not fit its place.

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QTextLayout;

namespace orvane {

class QtLabel : public QWidget {
 public:
  explicit QtLabel(QWidget* parent);
  ~QtLabel() override;

  QString text() const { return text_; }
  void setText(const QString& text);
  void setTextColour(const QColor& c);
  void setRightAligned(bool right);
  void setBackground(const QColor& c);
  // One line as drawn: whole when it fits, else cut at a character boundary
  // (never inside a character, a combining sequence or an emoji sequence)
  // and ended with "…".
  QString shownLine(const QString& line) const;
  // The width `line` takes as drawn, emoji included.
  qreal lineWidth(const QString& line) const;
  // Whether the character at `position` of `line` is drawn from the emoji
  // faces (for tests).
  bool drawnAsEmoji(const QString& line, int position) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<QTextLayout> LaidOut(const QString& line) const;
  std::unique_ptr<QTextLayout> Fitted(const QString& line) const;
  void DrawLine(QPainter& painter, const QRect& row, const QTextLayout& line) const;

  QString text_;
  // The lines as drawn, laid out once for the text, the size and the font
  // they have (a label repaints far more often than its text changes).
  std::vector<std::unique_ptr<QTextLayout>> drawn_;
  QColor colour_{0, 0, 0};
  QColor background_{Qt::white};
  bool right_ = false;
};

}  // namespace orvane
