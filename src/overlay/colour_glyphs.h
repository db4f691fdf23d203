#pragma once
// Colour glyphs (emoji) have no outline for the line's fill and strokes to
// draw, and Qt draws them only up to 63 device pixels, as pictures; beyond
// that, or with a pen that is not a plain colour, they come out as nothing
// or as a dark mask. So the line is laid out and drawn with one ideographic
// space (U+3000, an em wide) in each emoji's place, and the emoji are drawn
// into those cells as pictures in their own colours, with the line's outline
// and shadow round them.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

namespace orvane {

struct GlyphCache;

// The face emoji come from (fonts-noto-color-emoji).
inline constexpr char kEmojiFamily[] = "Noto Color Emoji";

// One emoji of a line: the characters (a sequence may join several) and the
// index of its cell in the text the line is drawn from.
struct LineEmoji {
  QString characters;
  int cell = 0;
  bool operator==(const LineEmoji&) const = default;
};

// The text the line is drawn from: every character or sequence that Qt would
// take from the emoji face replaced by one cell, the emoji listed in order.
QString TextWithEmojiCells(const QString& text, const QFont& font, std::vector<LineEmoji>* emoji);

// Draws the line's emoji into its sprite, each filling its cell, over their
// shadow (`shadow` moved by `shadowOffset` window pixels) and inside an
// outline of the line's width (`outline`); either may be none.
void DrawColourGlyphs(GlyphCache& glyphs, const std::vector<LineEmoji>& emoji,
                      const std::optional<QColor>& outline, const std::optional<QBrush>& shadow,
                      int shadowOffset);

}  // namespace orvane
