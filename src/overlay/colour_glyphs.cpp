// Colour glyphs (emoji) over the overlay's line.
#include "overlay/colour_glyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <optional>

#include "overlay/glyph_cache.h"

namespace orvane {
namespace {

// Qt draws glyphs from 64 pixels up as outlines, and a colour glyph has
// none: such a run is drawn at a size Qt draws as a picture, and scaled.
void DrawColourRun(QPainter& painter, QPointF origin, const QGlyphRun& run) {
  constexpr qreal kPictureSize = 48;  // device pixels
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const qreal size = run.rawFont().pixelSize();
  if (size * ratio < 64) {
    painter.drawGlyphRun(origin, run);
    return;
  }
  const qreal smallSize = kPictureSize / ratio;
  const qreal scale = size / smallSize;
  QGlyphRun small = run;
  QRawFont font = run.rawFont();
  font.setPixelSize(smallSize);
  small.setRawFont(font);
  QList<QPointF> positions = run.positions();
  for (QPointF& p : positions) p /= scale;
  small.setPositions(positions);
  const QRectF bounds = small.boundingRect().adjusted(-2, -2, 2, 2);
  QImage picture((bounds.size() * ratio).toSize() + QSize(1, 1),
                 QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.drawGlyphRun(-bounds.topLeft(), small);
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(
      QRectF(origin + bounds.topLeft() * scale, QSizeF(picture.size()) / ratio * scale), picture,
      QRectF(QPointF(), QSizeF(picture.size())));
  painter.restore();
}

}  // namespace

// Colour glyphs (emoji) have no outline to fill or stroke: the paths above
// leave them out. The runs set in such a face are drawn as the face has
// them, over the line.
void DrawColourGlyphs(GlyphCache& glyphs) {
  // Emoji lie beyond the basic plane or among the other symbols: a line
  // without such characters is not laid out a second time.
  const bool mayHoldEmoji = std::any_of(glyphs.text.cbegin(), glyphs.text.cend(), [](QChar c) {
    return c.isSurrogate() || c.category() == QChar::Symbol_Other;
  });
  if (!mayHoldEmoji) return;
  QTextLayout layout(glyphs.text, glyphs.font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return;
  const QPointF origin(glyphs.baseline.x(), glyphs.baseline.y() - line.ascent());
  std::optional<QPainter> sprite;
  for (const QGlyphRun& run : line.glyphRuns()) {
    const QList<quint32> indexes = run.glyphIndexes();
    const auto drawn = std::find_if(indexes.cbegin(), indexes.cend(), [](quint32 i) { return i; });
    if (drawn == indexes.cend() || !run.rawFont().pathForGlyph(*drawn).isEmpty()) continue;
    if (!sprite) {
      sprite.emplace(&glyphs.sprite);
      sprite->setClipRect(glyphs.spriteRect);
      sprite->setRenderHint(QPainter::SmoothPixmapTransform);
      sprite->setPen(Qt::black);
    }
    DrawColourRun(*sprite, origin, run);
  }
}

}  // namespace orvane
