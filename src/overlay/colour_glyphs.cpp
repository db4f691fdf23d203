// Colour glyphs (emoji) in the overlay's line: found, given a cell, drawn.
#include "overlay/colour_glyphs.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "overlay/glyph_cache.h"
#include "overlay/glyph_masks.h"
#include "overlay/layered_surface.h"

namespace orvane {
namespace {

constexpr QChar kCell(0x3000);  // IDEOGRAPHIC SPACE
// The size emoji are drawn at before they are scaled to their cell: the
// largest Qt still draws as a picture.
constexpr int kPictureSize = 63;
// Of its cell, the part an emoji fills; the rest is room for its outline.
constexpr qreal kFill = 0.92;

// Emoji lie beyond the basic plane or among the other symbols: a line
// without such characters is not laid out a second time.
bool MayHoldEmoji(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    return c.isSurrogate() || c.category() == QChar::Symbol_Other;
  });
}

QTextLine LayOut(QTextLayout& layout) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return line;
}

// The emoji as the colour face draws it, its ink fitted into a square of
// `side` device pixels.
QImage EmojiPicture(const QString& characters, int side) {
  QFont face(QString::fromLatin1(kEmojiFamily));
  face.setPixelSize(kPictureSize);
  const QSize room(kPictureSize * 2 * std::max<qsizetype>(1, characters.size()), kPictureSize * 2);
  QImage drawn(room, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  {
    QPainter p(&drawn);
    p.setFont(face);
    p.setPen(Qt::black);
    p.drawText(QPointF(kPictureSize / 2.0, kPictureSize * 1.5), characters);
  }
  // The ink's bounds: the face's side bearings differ from one emoji to another.
  int left = room.width(), top = room.height(), right = -1, bottom = -1;
  for (int y = 0; y < drawn.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    for (int x = 0; x < drawn.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  if (right < 0 || side <= 0) return picture;
  const QImage ink = drawn.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
  const QImage scaled = ink.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&picture);
  p.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
  return picture;
}

// `picture`'s shape in one colour: grown by `grow` device pixels (a disc),
// or as it is for 0.
QImage Silhouette(const QImage& picture, const QColor& colour, int grow) {
  const int w = picture.width() + 2 * grow;
  const int h = picture.height() + 2 * grow;
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint8_t a = static_cast<std::uint8_t>(qAlpha(row[x]));
      if (a == 0) continue;
      for (int dy = -grow; dy <= grow; ++dy) {
        for (int dx = -grow; dx <= grow; ++dx) {
          if (dx * dx + dy * dy > grow * grow) continue;
          std::uint8_t& to = alpha[static_cast<std::size_t>(y + grow + dy) * w + (x + grow + dx)];
          to = std::max(to, a);
        }
      }
    }
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const QRgb premultiplied = colour.rgba();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = alpha[static_cast<std::size_t>(y) * w + x] * qAlpha(premultiplied) / 255;
      row[x] =
          qPremultiply(qRgba(qRed(premultiplied), qGreen(premultiplied), qBlue(premultiplied), a));
    }
  }
  return out;
}

}  // namespace

QString TextWithEmojiCells(const QString& text, const QFont& font, std::vector<LineEmoji>* emoji) {
  emoji->clear();
  if (!MayHoldEmoji(text)) return text;
  // Qt's own choice of face, character by character, says what is an emoji.
  QTextLayout layout(text, font);
  if (!LayOut(layout).isValid()) return text;
  const QString emojiFamily = QString::fromLatin1(kEmojiFamily);
  QString drawn;
  drawn.reserve(text.size());
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  int start = 0;
  for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
    const int length = static_cast<int>(end) - start;
    const QList<QGlyphRun> runs = layout.glyphRuns(start, length);
    const bool colour = std::any_of(runs.cbegin(), runs.cend(), [&](const QGlyphRun& run) {
      return run.rawFont().familyName() == emojiFamily;
    });
    if (colour) {
      emoji->push_back({text.mid(start, length), static_cast<int>(drawn.size())});
      drawn += kCell;
    } else {
      drawn += text.mid(start, length);
    }
    start = static_cast<int>(end);
  }
  return drawn;
}

void DrawColourGlyphs(GlyphCache& glyphs, const std::vector<LineEmoji>& emoji,
                      const std::optional<QColor>& outline, const std::optional<QBrush>& shadow,
                      int shadowOffset) {
  if (emoji.empty()) return;
  QTextLayout layout(glyphs.text, glyphs.font);
  const QTextLine line = LayOut(layout);
  if (!line.isValid()) return;
  const qreal ratio = glyphs.ratio;
  const QFontMetricsF metrics(glyphs.font);
  // Centred on the line's middle between ascent and descent, where the
  // ideographs sit.
  const qreal middle = glyphs.baseline.y() - (metrics.ascent() - metrics.descent()) / 2;
  const int grow = std::max(1, qRound(kOutlineWidth * ratio));
  const QPoint shadowShift(qRound(shadowOffset * ratio), qRound(shadowOffset * ratio));
  QPainter sprite(&glyphs.sprite);
  // Device pixels from here on: the pictures are made for them.
  sprite.scale(1 / ratio, 1 / ratio);
  sprite.setClipRect(ToDevicePixels(glyphs.spriteRect, ratio));
  for (const LineEmoji& e : emoji) {
    const qreal from = glyphs.baseline.x() + line.cursorToX(e.cell);
    const qreal to = glyphs.baseline.x() + line.cursorToX(e.cell + 1);
    const qreal side = std::min(to - from, static_cast<qreal>(glyphs.font.pixelSize())) * kFill;
    const int pixels = static_cast<int>(std::lround(side * ratio));
    if (pixels <= 0) continue;
    const QPoint corner(static_cast<int>(std::lround(((from + to) / 2) * ratio)) - pixels / 2,
                        static_cast<int>(std::lround(middle * ratio)) - pixels / 2);
    const QImage picture = EmojiPicture(e.characters, pixels);
    if (shadow) sprite.drawImage(corner + shadowShift, Silhouette(picture, shadow->color(), 0));
    if (outline) sprite.drawImage(corner - QPoint(grow, grow), Silhouette(picture, *outline, grow));
    sprite.drawImage(corner, picture);
  }
}

}  // namespace orvane
