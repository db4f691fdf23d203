#pragma once
// The line as coverage: every glyph's fill and outline rasterised once into a
// small 8-bit mask and kept, the masks of a line put together into coverage
// planes over the line's device pixels, and the planes composed with the
// layers' brushes straight into the sprite.
//
// This is how a line is drawn when Qt keeps no glyph images for its size
// (QPaintEngineEx draws glyphs of 64 device pixels or more as paths; at a
// device pixel ratio of 2 the default 50-pixel font is such a size). Drawing
// the whole line as a path rasterises every outline again for every line,
// and the 1-pixel outline, two device pixels wide at ratio 2, no longer goes
// through the raster engine's thin-line stroker but through the general one.
// A glyph's masks come from the same QPainter calls on the same outline, so
// the line looks as it does drawn as a path; only where a glyph's origin
// falls within a device pixel is rounded, to a 32nd of a pixel.

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvane {

// The width of the outline pen, in window coordinates.
inline constexpr qreal kOutlineWidth = 1.0;

// One glyph of a line: its font, its index in the font and where its origin
// lies, in window coordinates.
struct PlacedGlyph {
  int font = 0;  // into LineGlyphs::fonts
  quint32 index = 0;
  QPointF origin;
};

struct LineGlyphs {
  std::vector<QRawFont> fonts;
  std::vector<PlacedGlyph> glyphs;
};

// The glyphs of `text` in `font` as drawText and QPainterPath::addText place
// them, the line starting at `baseline`.
LineGlyphs LayOutGlyphs(const QFont& font, const QString& text, QPointF baseline);

// A glyph's coverage in device pixels: `image` (Format_Alpha8) has its
// top-left corner at `offset` from the device pixel the glyph's origin lies in.
struct GlyphMask {
  QImage image;
  QPoint offset;
};

// The masks of the glyphs drawn lately, for one device pixel ratio.
class GlyphMasks {
 public:
  enum Kind : std::uint8_t { kFill, kOutline };

  // A new line at `ratio`: masks made for another ratio go. Masks the new
  // line does not use are kept up to a budget, for the lines that follow.
  void BeginLine(qreal ratio);
  // The mask of `kind` for a glyph with its origin at `origin` (device
  // pixels); `cell` receives the device pixel its offset counts from.
  const GlyphMask& Mask(const QRawFont& font, quint32 index, QPointF origin, Kind kind,
                        QPoint* cell);
  std::size_t Bytes() const { return bytes_; }

 private:
  struct Key {
    int font;
    quint32 index;
    std::uint8_t phaseX, phaseY, kind;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    GlyphMask mask;
    std::uint64_t line = 0;  // the last line that used it
  };
  int FontSlot(const QRawFont& font);
  void Trim();

  qreal ratio_ = 0;
  std::uint64_t line_ = 0;
  std::vector<QRawFont> fonts_;
  std::unordered_map<Key, Entry, KeyHash> masks_;
  std::size_t bytes_ = 0;
  QImage scratch_;  // where glyphs are drawn before their coverage is taken
};

// 8-bit coverage of the whole line over `rect` (device pixels), one plane
// per use: the fill, the outline and the shadow (the fill moved by the
// shadow's offset).
struct LineCoverage {
  QRect rect;
  std::vector<std::uint8_t> fill, outline, shadow;  // empty until first needed
  // When the shadow's offset is whole device pixels, the shadow is the fill
  // plane read this far up and left, and has no plane of its own; `rect`
  // then reaches that far beyond the line too.
  std::optional<QPoint> shadowInFill;
};

// A plane over `rect` made of the line's glyphs, each moved by `shift`
// (window coordinates).
void AddGlyphs(GlyphMasks& masks, const LineGlyphs& line, qreal ratio, GlyphMasks::Kind kind,
               QPointF shift, const QRect& rect, std::vector<std::uint8_t>& plane);

// What the line's coverage is composed with, bottom up: the shadow, then the
// text's outline and fill, then the highlight's outline and fill inside
// `highlightClip` (device pixels).
struct CoverageLook {
  struct Layer {
    std::optional<QBrush> outline;
    QBrush fill;
  };
  std::optional<QBrush> shadow;
  Layer text;
  std::optional<Layer> highlight;
  QRect highlightClip;
};

// Composes the look over `area` of `sprite` (device pixels, inside
// coverage.rect), replacing what was there.
void ComposeCoverage(const LineCoverage& coverage, const CoverageLook& look, const QRect& area,
                     QImage& sprite);

}  // namespace orvane
