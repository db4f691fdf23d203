#pragma once
// Colour glyphs (emoji) have no outline for the line's fill and strokes to
// draw: they are drawn apart, as the face has them, over the line.

namespace orvane {

struct GlyphCache;

// Draws the line's colour glyphs into its sprite; a line that cannot hold
// any is not laid out again.
void DrawColourGlyphs(GlyphCache& glyphs);

}  // namespace orvane
