// The drawing half of the overlay: the look, and the line drawn into the
// window's picture.
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <optional>

#include "overlay/colour_glyphs.h"
#include "overlay/glyph_cache.h"
#include "overlay/layered_surface.h"
#include "overlay/lyrics_window.h"

namespace orvane {
namespace {

constexpr std::string_view kFamilyFallbacks = ";微软雅黑;楷体;黑体;宋体;Tahoma";

QColor Colour(std::uint32_t argb) {
  return QColor::fromRgba(argb);
}

std::optional<QPen> OutlinePen(std::int32_t outline) {
  if (outline == -1) return std::nullopt;
  QPen pen(Colour(ToArgb(outline)));
  pen.setWidthF(kOutlineWidth);
  return pen;
}

}  // namespace

void LyricsWindow::InitGraphics() {
  if (graphicsReady_) return;
  graphicsReady_ = true;
  stringFormat_ = TextLayout{};
  SetFont("", 50, true);
  SetBackground(0, 0);
  SetShadow(0, 150, 2);
  SetTextStyle(65251, 45363, 0, 1);
  SetHighlightStyle(1344510, 65535, 0, 1);
}

void LyricsWindow::SetFont(std::string_view family, int size, bool bold, bool italic,
                           bool underline) {
  const int style = (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0);
  std::string families(family);
  families += kFamilyFallbacks;
  // Whatever the names, a line always draws: the desktop's own font ends it.
  families.push_back(';');
  families.append(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString());
  font_ = CreateFontFromList(families, static_cast<float>(size), style);
  if (font_) {
    fontFamily_ = font_->family();
    fontSize_ = static_cast<float>(font_->pixelSize());
    fontStyle_ = (font_->bold() ? 1 : 0) | (font_->italic() ? 2 : 0) | (font_->underline() ? 4 : 0);
  }
  FindEmoji();
  LookChanged();
}

void LyricsWindow::SetBackground(std::int32_t colour, std::int32_t alpha, bool redraw) {
  backgroundBrush_.reset();
  if (alpha > 0) backgroundBrush_ = QBrush(Colour(ToArgb(colour, alpha, true)));
  if (redraw && IsCreated()) Render();
}

void LyricsWindow::SetShadow(std::int32_t colour, std::int32_t alpha, std::int32_t offset,
                             bool redraw) {
  shadowBrush_.reset();
  shadowOffset_ = std::max(0, offset);
  if (alpha > 0 && shadowOffset_ > 0) shadowBrush_ = QBrush(Colour(ToArgb(colour, alpha, true)));
  LookChanged();
  if (redraw && IsCreated()) Render();
}

void LyricsWindow::SetTextStyle(std::int32_t colour1, std::int32_t colour2, std::int32_t outline,
                                std::int32_t mode) {
  textOutlinePen_ = OutlinePen(outline);
  textColours_ = {ToArgb(colour1), ToArgb(colour2)};
  textGradientMode_ = mode;
  LookChanged();
}

void LyricsWindow::SetHighlightStyle(std::int32_t colour1, std::int32_t colour2,
                                     std::int32_t outline, std::int32_t mode) {
  highlightOutlinePen_ = OutlinePen(outline);
  highlightColours_ = {ToArgb(colour1), ToArgb(colour2)};
  highlightGradientMode_ = mode;
  LookChanged();
}

void LyricsWindow::SetText(std::string_view line, std::optional<int> percent) {
  text_ = ToWide(line);
  FindEmoji();
  highlightPercent_ = std::clamp(percent.value_or(0), 0, 100);
  Render();
  if (lineObserver_.run) lineObserver_.run(line);
}

void LyricsWindow::SetLineObserver(std::function<void(std::string_view)> observer) {
  lineObserver_.run = std::move(observer);
}

void LyricsWindow::Render() {
  // Nobody sees a hidden window: its line is drawn when it is shown (or
  // asked for), so a start with the lyrics off never draws the welcome line.
  if (hwnd_ && !hwnd_->isVisible()) {
    drawPending_ = true;
    return;
  }
  Draw();
}

void LyricsWindow::DrawPending() {
  if (!drawPending_) return;
  drawPending_ = false;
  Draw();
}

QImage LyricsWindow::Picture() const {
  const_cast<LyricsWindow*>(this)->DrawPending();
  return picture_;
}

QRectF LyricsWindow::TextBox() const {
  const_cast<LyricsWindow*>(this)->DrawPending();
  return textBox_;
}

void LyricsWindow::Draw() {
  if (width_ <= 0 || height_ <= 0) return;
  if (StillShown()) return;
  // One buffer for the life of the window; each render must still start from
  // a fully transparent picture, so what the last one painted is cleared.
  // Drawn at the screen's device pixel ratio, so that a HiDPI screen shows
  // the line pixel for pixel rather than a 1x picture scaled up.
  const qreal ratio = DevicePixelRatio();
  const QSize pixels = ToDevicePixels(QRect(0, 0, width_, height_), ratio).size();
  QRect changed = painted_;
  if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
    picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    changed = QRect(0, 0, width_, height_);
  } else if (!painted_.isEmpty()) {
    const QRect clear = ToDevicePixels(painted_, ratio).intersected(picture_.rect());
    for (int y = clear.top(); y <= clear.bottom(); ++y) {
      std::memset(picture_.scanLine(y) + clear.left() * 4, 0,
                  static_cast<std::size_t>(clear.width()) * 4);
    }
  }
  painted_ = QRect();
  {
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintBackground(painter);
    PaintText(painter);
  }
  PushLayered(changed.united(painted_));
  rendered_.reset();
  if (hwnd_ && !pushPending_) {
    rendered_ = Rendered{text_, highlightPercent_, look_, QSize(width_, height_), backgroundBrush_,
                         LayeredSurface::Of(hwnd_.data())->LastPush()};
  } else if (hwnd_) {
    // Pushed with the next Show, which fills in the push.
    rendered_ = Rendered{text_, highlightPercent_, look_, QSize(width_, height_), backgroundBrush_,
                         0};
  }
}

bool LyricsWindow::StillShown() const {
  if (!rendered_ || !hwnd_) return false;
  const Rendered& r = *rendered_;
  return r.text == text_ && r.percent == highlightPercent_ && r.look == look_ &&
         r.size == QSize(width_, height_) && r.background == backgroundBrush_ &&
         r.push == (pushPending_ ? 0 : LayeredSurface::Of(hwnd_.data())->LastPush());
}

void LyricsWindow::PaintBackground(QPainter& painter) {
  if (!backgroundBrush_) return;
  painter.fillRect(QRectF(0, 0, width_, height_), *backgroundBrush_);
  painted_ = QRect(0, 0, width_, height_);
}

QFont LyricsWindow::LineFont() const {
  QFont font = *font_;
  int size = font.pixelSize();
  qreal advance = QFontMetricsF(font).horizontalAdvance(drawnText_);
  // Room for the outline, the shadow and a slanted last letter beside the
  // advance the metrics give.
  const qreal room = width_ - 2 * (kOutlineWidth + 1) - shadowOffset_ - size / 8.0;
  while (advance > room && size > 1) {
    // Advances grow about in step with the size: one guess, then a few steps.
    const int guess = static_cast<int>(size * std::max<qreal>(room, 1) / advance);
    size = std::max(1, std::min(size - 1, guess));
    font.setPixelSize(size);
    advance = QFontMetricsF(font).horizontalAdvance(drawnText_);
  }
  return font;
}

QRectF LyricsWindow::MeasureTextBox() const {
  QSizeF measured;
  if (font_) {
    const QFontMetricsF metrics(LineFont());
    measured = QSizeF(metrics.horizontalAdvance(drawnText_), metrics.height());
  }
  return QRectF((width_ - measured.width()) / 2, (height_ - measured.height()) / 2,
                measured.width(), measured.height());
}

void LyricsWindow::FindEmoji() {
  if (font_) {
    drawnText_ = TextWithEmojiCells(text_, *font_, &emoji_);
  } else {
    drawnText_ = text_;
    emoji_.clear();
  }
}

void LyricsWindow::LookChanged() {
  static std::uint64_t nextLook = 0;
  look_ = ++nextLook;
}

GlyphCache& LyricsWindow::Glyphs() {
  if (!cache_) cache_ = std::make_shared<GlyphCache>();
  GlyphCache& glyphs = *cache_;
  const QSize window(width_, height_);
  const qreal ratio = picture_.devicePixelRatio();
  if (glyphs.text == drawnText_ && glyphs.emoji == emoji_ && glyphs.chosen == *font_ &&
      glyphs.window == window && glyphs.ratio == ratio && glyphs.shadowOffset == shadowOffset_) {
    return glyphs;
  }
  // The buffers stay: they are the window's size whatever the line. So do
  // the glyph masks, for the next lines in the same font.
  QImage sprite = std::move(glyphs.sprite);
  const QFont font = LineFont();
  GlyphMasks masks;
  if (glyphs.font == font) masks = std::move(glyphs.masks);
  glyphs = GlyphCache{};
  if (sprite.devicePixelRatio() == ratio &&
      sprite.size() == ToDevicePixels(QRect(QPoint(), window), ratio).size())
    glyphs.sprite = std::move(sprite);
  glyphs.masks = std::move(masks);
  glyphs.text = drawnText_;
  glyphs.emoji = emoji_;
  glyphs.chosen = *font_;
  glyphs.font = font;
  glyphs.window = window;
  glyphs.ratio = ratio;
  glyphs.shadowOffset = shadowOffset_;
  glyphs.box = MeasureTextBox();
  glyphs.baseline = QPointF(glyphs.box.left(), glyphs.box.top() + QFontMetricsF(font).ascent());
  // Only what can land in the window is kept, the shadow's share included;
  // the stroke reaches half a pixel beyond the outline, antialiasing one more.
  const QRect reach = QRect(0, 0, width_, height_).adjusted(-shadowOffset_, -shadowOffset_, 0, 0);
  const QRectF ink = QFontMetricsF(font).boundingRect(drawnText_).translated(glyphs.baseline);
  // Synthetic bold and italic reach a little beyond the ink the metrics know.
  const int pad = 3 + font.pixelSize() / 16;
  glyphs.area =
      ink.united(glyphs.box).toAlignedRect().adjusted(-pad, -pad, pad, pad).intersected(reach);
  // Qt keeps glyph images only for glyphs under 64 device pixels
  // (QPaintEngineEx::shouldDrawCachedGlyphs) and draws larger ones as paths,
  // outline by outline, on every line. Those sizes are drawn from masks of
  // our own. An underline or a strike-out goes round with the glyphs' outline
  // (see FillText), so such a line stays a path.
  glyphs.fromMasks = font.pixelSize() * ratio >= 64 && !font.underline() && !font.strikeOut();
  return glyphs;
}

namespace {

QImage WindowBuffer(const QSize& size, qreal ratio) {
  QImage buffer(ToDevicePixels(QRect(QPoint(), size), ratio).size(),
                QImage::Format_ARGB32_Premultiplied);
  buffer.setDevicePixelRatio(ratio);
  return buffer;
}

// The line's outline as a path, made once per line: the 1-pixel strokes
// need it, and the fill of an underlined line.
const QPainterPath& TextPath(GlyphCache& glyphs) {
  if (glyphs.path.isEmpty()) glyphs.path.addText(glyphs.baseline, glyphs.font, glyphs.text);
  return glyphs.path;
}

// The line's filled outline in the brush, moved by `offset`. The fill's
// coverage comes from the font engine's glyph cache: the same outlines as the
// line's path, rasterised once per glyph rather than once per render. An
// underline or a strike-out line is the exception: drawText places it apart
// from the path's own, so the outline would run inside it. Such a line is
// filled from the path, and the outline goes round the whole of it.
void FillText(GlyphCache& glyphs, QPainter& painter, const QBrush& brush, QPoint offset) {
  if (glyphs.font.underline() || glyphs.font.strikeOut()) {
    painter.fillPath(TextPath(glyphs).translated(offset), brush);
    return;
  }
  painter.setFont(glyphs.font);
  painter.setPen(QPen(brush, 1.0));
  painter.drawText(glyphs.baseline + offset, glyphs.text);
}

}  // namespace

void LyricsWindow::ComposeLayer(GlyphCache& glyphs, QPainter& sprite,
                                const std::optional<QPen>& outline, int mode,
                                const std::array<std::uint32_t, 2>& colours) {
  // The outline goes down first, so the fill covers its inner half.
  if (outline) sprite.strokePath(TextPath(glyphs), *outline);
  FillText(glyphs, sprite, MakeBrush(mode, colours, glyphs.box), QPoint());
}

void LyricsWindow::ComposeSprite(GlyphCache& glyphs) {
  if (glyphs.spriteReady && glyphs.look == look_ && glyphs.percent == highlightPercent_) return;
  glyphs.look = look_;
  glyphs.percent = highlightPercent_;
  glyphs.spriteReady = true;
  glyphs.spriteRect = glyphs.area;
  if (shadowBrush_) {
    glyphs.spriteRect |= glyphs.area.translated(shadowOffset_, shadowOffset_);
  }
  glyphs.spriteRect &= QRect(0, 0, width_, height_);
  if (glyphs.spriteRect.isEmpty()) return;
  if (glyphs.sprite.isNull()) glyphs.sprite = WindowBuffer(glyphs.window, glyphs.ratio);
  const std::optional<QColor> emojiOutline =
      textOutlinePen_ ? std::optional(textOutlinePen_->color()) : std::nullopt;
  if (glyphs.fromMasks) {
    ComposeFromMasks(glyphs);
    DrawColourGlyphs(glyphs, glyphs.emoji, emojiOutline, shadowBrush_, shadowOffset_);
    return;
  }
  QPainter sprite(&glyphs.sprite);
  sprite.setCompositionMode(QPainter::CompositionMode_Clear);
  sprite.fillRect(glyphs.spriteRect, Qt::transparent);
  sprite.setCompositionMode(QPainter::CompositionMode_SourceOver);
  sprite.setClipRect(glyphs.spriteRect);
  sprite.setRenderHint(QPainter::Antialiasing);
  sprite.setRenderHint(QPainter::TextAntialiasing);
  if (shadowBrush_) {
    FillText(glyphs, sprite, *shadowBrush_, QPoint(shadowOffset_, shadowOffset_));
  }
  ComposeLayer(glyphs, sprite, textOutlinePen_, textGradientMode_, textColours_);
  if (highlightPercent_ > 0) {
    if (highlightPercent_ < 100) {
      sprite.setClipRect(
          QRectF(glyphs.box.left(), glyphs.box.top(),
                 glyphs.box.width() * highlightPercent_ / 100.0, glyphs.box.height()),
          Qt::IntersectClip);
    }
    ComposeLayer(glyphs, sprite, highlightOutlinePen_, highlightGradientMode_, highlightColours_);
  }
  sprite.end();
  DrawColourGlyphs(glyphs, glyphs.emoji, emojiOutline, shadowBrush_, shadowOffset_);
}

void LyricsWindow::ComposeFromMasks(GlyphCache& glyphs) {
  const qreal ratio = glyphs.ratio;
  LineCoverage& coverage = glyphs.coverage;
  if (!glyphs.glyphs) {
    glyphs.masks.BeginLine(ratio);
    glyphs.glyphs = LayOutGlyphs(glyphs.font, glyphs.text, glyphs.baseline);
    const QRect reach = glyphs.area | glyphs.area.translated(shadowOffset_, shadowOffset_);
    coverage.rect = ToDevicePixels(reach & QRect(QPoint(), glyphs.window), ratio);
    const QPointF shadowShift = QPointF(shadowOffset_, shadowOffset_) * ratio;
    if (shadowShift == QPointF(shadowShift.toPoint())) {
      coverage.shadowInFill = shadowShift.toPoint();
      coverage.rect |= coverage.rect.translated(-shadowShift.toPoint());
    }
  }
  CoverageLook look{shadowBrush_,
                    {textOutlinePen_ ? std::optional(textOutlinePen_->brush()) : std::nullopt,
                     MakeBrush(textGradientMode_, textColours_, glyphs.box)},
                    std::nullopt,
                    QRect()};
  if (highlightPercent_ > 0) {
    look.highlight = {
        highlightOutlinePen_ ? std::optional(highlightOutlinePen_->brush()) : std::nullopt,
        MakeBrush(highlightGradientMode_, highlightColours_, glyphs.box)};
    look.highlightClip = coverage.rect;
    if (highlightPercent_ < 100) {
      // As the raster engine clips to a rectangle: its edges rounded to pixels.
      const QRectF share(glyphs.box.left(), glyphs.box.top(),
                         glyphs.box.width() * highlightPercent_ / 100.0, glyphs.box.height());
      look.highlightClip =
          QRect(QPoint(qRound(share.left() * ratio), qRound(share.top() * ratio)),
                QPoint(qRound(share.right() * ratio) - 1, qRound(share.bottom() * ratio) - 1));
    }
  }
  auto plane = [&](std::vector<std::uint8_t>& target, GlyphMasks::Kind kind, QPointF shift) {
    if (target.empty())
      AddGlyphs(glyphs.masks, *glyphs.glyphs, ratio, kind, shift, coverage.rect, target);
  };
  plane(coverage.fill, GlyphMasks::kFill, QPointF());
  if (look.text.outline || (look.highlight && look.highlight->outline)) {
    plane(coverage.outline, GlyphMasks::kOutline, QPointF());
  }
  if (look.shadow && !coverage.shadowInFill) {
    plane(coverage.shadow, GlyphMasks::kFill, QPointF(shadowOffset_, shadowOffset_));
  }
  ComposeCoverage(coverage, look, ToDevicePixels(glyphs.spriteRect, ratio), glyphs.sprite);
}

void LyricsWindow::PaintText(QPainter& painter) {
  if (!font_ || text_.isEmpty()) {
    textBox_ = MeasureTextBox();
    return;
  }
  GlyphCache& glyphs = Glyphs();
  textBox_ = glyphs.box;
  if (glyphs.area.isEmpty()) return;
  ComposeSprite(glyphs);
  if (glyphs.spriteRect.isEmpty()) return;
  painter.drawImage(QRectF(glyphs.spriteRect), glyphs.sprite,
                    QRectF(ToDevicePixels(glyphs.spriteRect, glyphs.ratio)));
  painted_ |= glyphs.spriteRect;
}

QBrush LyricsWindow::MakeBrush(int mode, const std::array<std::uint32_t, 2>& colours,
                               const QRectF& box) const {
  if (mode != kGradientTwoColour && mode != kGradientMirrored) return QBrush(Colour(colours[0]));
  const qreal end = mode == kGradientTwoColour ? box.bottom() : box.top() + box.height() / 2;
  QLinearGradient gradient(box.left(), box.top(), box.left(), end);
  gradient.setColorAt(0, Colour(colours[0]));
  gradient.setColorAt(1, Colour(colours[1]));
  gradient.setSpread(QGradient::ReflectSpread);
  return QBrush(gradient);
}

}  // namespace orvane
