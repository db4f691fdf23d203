#include "overlay/glyph_masks.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace orvane {
namespace {

// Masks kept beyond the current line, in bytes: some 350 glyphs of the
// default font at ratio 2, enough for the lines of a song.
constexpr std::size_t kMaskBudget = 8u << 20;

// A glyph's origin is placed to a 32nd of a device pixel across and to a
// 64th, the precision of the font's own metrics, down: the baseline is the
// same for every glyph of a line, and for every line of a window. Placed to
// a 16th, the edges of a line at ratio 1.5 came out visibly apart from the
// line drawn as a path, where outline, fill and highlight meet.
constexpr int kPhasesX = 32;
constexpr int kPhasesY = 64;

// Coverage over coverage, as two layers of one brush are drawn one on the
// other. Without branches, so that the compiler can do a row in vectors.
inline std::uint8_t Over(std::uint16_t below, std::uint16_t above) {
  const std::uint16_t product = below * above;
  return static_cast<std::uint8_t>(below + above - ((product + (product >> 8) + 0x80) >> 8));
}

// The raster engine blends a solid colour into 32-bit pixels directly; into
// Alpha8 it goes through its generic path, several times slower and handed
// to a thread pool. So the glyph is drawn in black into `scratch` and its
// alpha, which is the coverage, copied out.
GlyphMask Rasterise(const QRawFont& font, quint32 index, QPointF phase, qreal ratio,
                    GlyphMasks::Kind kind, QImage& scratch) {
  QPainterPath path = font.pathForGlyph(index);
  if (path.isEmpty()) return {};
  path.setFillRule(Qt::WindingFill);
  const QRectF outline = path.controlPointRect();
  // The stroke reaches half the pen beyond the outline, antialiasing a pixel more.
  const qreal grow = (kind == GlyphMasks::kOutline ? kOutlineWidth * ratio : 0) + 2;
  const QRect bounds = QRectF(outline.left() * ratio + phase.x(), outline.top() * ratio + phase.y(),
                              outline.width() * ratio, outline.height() * ratio)
                           .adjusted(-grow, -grow, grow, grow)
                           .toAlignedRect();
  if (scratch.width() < bounds.width() || scratch.height() < bounds.height()) {
    scratch =
        QImage(std::max(scratch.width(), bounds.width()),
               std::max(scratch.height(), bounds.height()), QImage::Format_ARGB32_Premultiplied);
  }
  for (int y = 0; y < bounds.height(); ++y) {
    std::memset(scratch.scanLine(y), 0, static_cast<std::size_t>(bounds.width()) * 4);
  }
  {
    QPainter painter(&scratch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(QPoint(), bounds.size()));
    // The picture's own transform: window coordinates scaled by the ratio.
    painter.setTransform(
        QTransform(ratio, 0, 0, ratio, phase.x() - bounds.left(), phase.y() - bounds.top()));
    if (kind == GlyphMasks::kOutline) {
      painter.strokePath(path, QPen(Qt::black, kOutlineWidth));
    } else {
      painter.fillPath(path, Qt::black);
    }
  }
  GlyphMask mask{QImage(bounds.size(), QImage::Format_Alpha8), bounds.topLeft()};
  for (int y = 0; y < bounds.height(); ++y) {
    const auto* from = reinterpret_cast<const quint32*>(scratch.constScanLine(y));
    uchar* to = mask.image.scanLine(y);
    for (int x = 0; x < bounds.width(); ++x) to[x] = static_cast<uchar>(from[x] >> 24);
  }
  return mask;
}

}  // namespace

LineGlyphs LayOutGlyphs(const QFont& font, const QString& text, QPointF baseline) {
  // Laid out as QPainterPath::addText lays out the line it draws.
  QTextLayout layout(text, font);
  QTextOption option = layout.textOption();
  option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  LineGlyphs result;
  if (!line.isValid()) return result;
  const QPointF start = baseline - QPointF(0, line.ascent());
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    auto found = std::find(result.fonts.begin(), result.fonts.end(), raw);
    const int slot = static_cast<int>(found - result.fonts.begin());
    if (found == result.fonts.end()) result.fonts.push_back(raw);
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
      result.glyphs.push_back({slot, indexes[i], start + positions[i]});
    }
  }
  return result;
}

std::size_t GlyphMasks::KeyHash::operator()(const Key& k) const {
  const std::uint64_t packed = std::uint64_t{k.index} | (std::uint64_t(k.font & 0xff) << 32) |
                               (std::uint64_t{k.phaseX} << 40) | (std::uint64_t{k.phaseY} << 48) |
                               (std::uint64_t{k.kind} << 56);
  return std::hash<std::uint64_t>{}(packed);
}

void GlyphMasks::BeginLine(qreal ratio) {
  if (ratio != ratio_) {
    masks_.clear();
    fonts_.clear();
    bytes_ = 0;
    ratio_ = ratio;
  }
  Trim();
  ++line_;
}

void GlyphMasks::Trim() {
  if (bytes_ <= kMaskBudget) return;
  // Over the budget: only what the last line used stays.
  for (auto it = masks_.begin(); it != masks_.end();) {
    if (it->second.line == line_) {
      ++it;
      continue;
    }
    bytes_ -= static_cast<std::size_t>(it->second.mask.image.sizeInBytes());
    it = masks_.erase(it);
  }
}

int GlyphMasks::FontSlot(const QRawFont& font) {
  auto found = std::find(fonts_.begin(), fonts_.end(), font);
  if (found != fonts_.end()) return static_cast<int>(found - fonts_.begin());
  fonts_.push_back(font);
  return static_cast<int>(fonts_.size()) - 1;
}

const GlyphMask& GlyphMasks::Mask(const QRawFont& font, quint32 index, QPointF origin, Kind kind,
                                  QPoint* cell) {
  const qreal stepsX = std::round(origin.x() * kPhasesX);
  const qreal stepsY = std::round(origin.y() * kPhasesY);
  const qreal cellX = std::floor(stepsX / kPhasesX);
  const qreal cellY = std::floor(stepsY / kPhasesY);
  *cell = QPoint(static_cast<int>(cellX), static_cast<int>(cellY));
  const Key key{FontSlot(font), index, static_cast<std::uint8_t>(stepsX - cellX * kPhasesX),
                static_cast<std::uint8_t>(stepsY - cellY * kPhasesY),
                static_cast<std::uint8_t>(kind)};
  auto found = masks_.find(key);
  if (found == masks_.end()) {
    const QPointF phase(qreal(key.phaseX) / kPhasesX, qreal(key.phaseY) / kPhasesY);
    Entry entry{Rasterise(font, index, phase, ratio_, kind, scratch_)};
    bytes_ += static_cast<std::size_t>(entry.mask.image.sizeInBytes());
    found = masks_.emplace(key, std::move(entry)).first;
  }
  found->second.line = line_;
  return found->second.mask;
}

void AddGlyphs(GlyphMasks& masks, const LineGlyphs& line, qreal ratio, GlyphMasks::Kind kind,
               QPointF shift, const QRect& rect, std::vector<std::uint8_t>& plane) {
  plane.assign(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()), 0);
  for (const PlacedGlyph& glyph : line.glyphs) {
    QPoint cell;
    const GlyphMask& mask = masks.Mask(line.fonts[static_cast<std::size_t>(glyph.font)],
                                       glyph.index, (glyph.origin + shift) * ratio, kind, &cell);
    if (mask.image.isNull()) continue;
    const QRect at(cell + mask.offset, mask.image.size());
    const QRect part = at.intersected(rect);
    for (int y = part.top(); y <= part.bottom(); ++y) {
      const uchar* from = mask.image.constScanLine(y - at.top()) + (part.left() - at.left());
      std::uint8_t* to = plane.data() + static_cast<std::size_t>(y - rect.top()) * rect.width() +
                         (part.left() - rect.left());
      for (int x = 0; x < part.width(); ++x) to[x] = Over(to[x], from[x]);
    }
  }
}

}  // namespace orvane
