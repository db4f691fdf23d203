#pragma once
// What one render leaves for the next. The layers of a line are composed
// once into a sprite over the text's own bounds: the fills from the font
// engine's glyph cache, the strokes from the line's path; or, where Qt keeps
// no glyph images for the size, both from glyph masks (glyph_masks.h). A
// render of the same line in the same look only puts the sprite down again.

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "overlay/colour_glyphs.h"
#include "overlay/glyph_masks.h"

namespace orvane {

struct GlyphCache {
  // What the layout below was made for.
  QString text;  // the line with a cell for each emoji
  std::vector<LineEmoji> emoji;
  QFont chosen;  // the font set; `font` is it at the size the line fits in
  QFont font;
  QSize window;
  qreal ratio = 0;  // the device pixel ratio the sprite is drawn for
  int shadowOffset = -1;

  QRectF box;         // the text box in window coordinates
  QPointF baseline;   // where the line starts, in window coordinates
  QRect area;         // window pixels the line and its stroke can cover
  QPainterPath path;  // the line's outline, for the strokes; made on first need

  // The line drawn from glyph masks rather than as a path: its glyphs and
  // their coverage, made on first need. The masks outlive the line.
  bool fromMasks = false;
  std::optional<LineGlyphs> glyphs;
  LineCoverage coverage;
  GlyphMasks masks;

  // What the sprite was made for.
  std::uint64_t look = 0;
  int percent = -1;
  bool spriteReady = false;
  QRect spriteRect;  // window pixels the sprite covers: `area` and its shadow
  QImage sprite;
};

}  // namespace orvane
