// The line's coverage planes composed with the layers' brushes: the same
// arithmetic the raster engine applies when it draws a brush through a
// glyph's or a path's coverage, source over, layer on layer, in one pass.
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "overlay/glyph_masks.h"

namespace orvane {
namespace {

// A premultiplied colour scaled by a coverage or an alpha, 0..255.
inline quint32 Scale(quint32 colour, unsigned alpha) {
  quint32 redBlue = (colour & 0xff00ff) * alpha;
  redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  quint32 alphaGreen = ((colour >> 8) & 0xff00ff) * alpha;
  alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return alphaGreen | redBlue;
}

inline quint32 SourceOver(quint32 source, quint32 below) {
  return source + Scale(below, 255 - (source >> 24));
}

// A brush whose colour depends on the row alone: solid, or a linear
// gradient running straight down, as the overlay's looks are.
bool SameAlongRows(const QBrush& brush) {
  if (brush.style() == Qt::SolidPattern) return true;
  if (brush.style() != Qt::LinearGradientPattern || !brush.transform().isIdentity()) return false;
  const auto* gradient = static_cast<const QLinearGradient*>(brush.gradient());
  return gradient->coordinateMode() == QGradient::LogicalMode &&
         gradient->start().x() == gradient->finalStop().x();
}

// A brush's premultiplied colours over `area` (device pixels of a picture
// drawn at `ratio`), painted by the raster engine itself so they are the
// colours it would blend: the whole area, or one row of colours for the
// rows when the brush is the same along a row.
class BrushPixels {
 public:
  BrushPixels(const QBrush& brush, const QRect& area, qreal ratio)
      : step_(SameAlongRows(brush) ? 0 : 1),
        pixels_(step_ == 0 ? area.height() : area.width(), step_ == 0 ? 1 : area.height(),
                QImage::Format_ARGB32_Premultiplied),
        top_(area.top()) {
    pixels_.fill(Qt::transparent);
    QPainter painter(&pixels_);
    if (step_ == 1) {
      painter.setTransform(QTransform(ratio, 0, 0, ratio, -area.left(), -area.top()));
      painter.fillRect(QRectF(area.left() / ratio, area.top() / ratio, area.width() / ratio,
                              area.height() / ratio),
                       brush);
      return;
    }
    // The brush turned a quarter so that its column lies along one row:
    // filled as a single span, where a column would be one span a row, and
    // many spans the raster engine hands to its thread pool.
    QBrush turned = brush;
    if (brush.style() == Qt::LinearGradientPattern) {
      const auto* gradient = static_cast<const QLinearGradient*>(brush.gradient());
      QLinearGradient across(gradient->start().y(), 0, gradient->finalStop().y(), 0);
      across.setStops(gradient->stops());
      across.setSpread(gradient->spread());
      across.setInterpolationMode(gradient->interpolationMode());
      turned = QBrush(across);
    }
    painter.setTransform(QTransform(ratio, 0, 0, ratio, -area.top(), 0));
    painter.fillRect(QRectF(area.top() / ratio, 0, area.height() / ratio, 1 / ratio), turned);
  }
  // The colours of device row `y`; pixel x of the area is Row(y)[x * Step()].
  const quint32* Row(int y) const {
    return step_ == 0 ? reinterpret_cast<const quint32*>(pixels_.constBits()) + (y - top_)
                      : reinterpret_cast<const quint32*>(pixels_.constScanLine(y - top_));
  }
  int Step() const { return step_; }

 private:
  int step_;
  QImage pixels_;
  int top_;
};

// The five layers' colours at one pixel, bottom up; an absent layer is
// transparent.
struct Colours {
  quint32 shadow = 0, textOutline = 0, textFill = 0, highlightOutline = 0, highlightFill = 0;
};

// A layer of `colour` through `coverage` over `below`. Much of a line is
// fully covered or not at all, and an opaque layer hides what is below.
inline quint32 Layer(quint32 colour, unsigned coverage, quint32 below) {
  if (coverage == 0) return below;
  const quint32 source = coverage == 255 ? colour : Scale(colour, coverage);
  const unsigned alpha = source >> 24;
  return alpha == 255 ? source : source + Scale(below, 255 - alpha);
}

inline quint32 Compose(unsigned under, unsigned outline, unsigned fill, const Colours& c) {
  return Layer(c.textFill, fill, Layer(c.textOutline, outline, Layer(c.shadow, under, 0)));
}

inline quint32 ComposeHighlighted(unsigned under, unsigned outline, unsigned fill,
                                  const Colours& c) {
  return Layer(c.highlightFill, fill,
               Layer(c.highlightOutline, outline, Compose(under, outline, fill, c)));
}

inline bool Clear8(const std::uint8_t* plane) {
  std::uint64_t eight;
  std::memcpy(&eight, plane, sizeof eight);
  return eight == 0;
}

// One row's pixels [from, to) with the layers of `colours`: the colours of
// the row, or, with kPerPixel, of each pixel, through `at`.
template <bool kHighlighted, bool kPerPixel, typename ColoursAt>
void ComposeRun(const std::uint8_t* under, const std::uint8_t* outline, const std::uint8_t* fill,
                quint32* out, int from, int to, Colours colours, const ColoursAt& at) {
  const quint32 top = kHighlighted ? colours.highlightFill : colours.textFill;
  for (int x = from; x < to;) {
    // Most of the line's box is clear of ink: eight pixels at a time, and
    // ink eight pixels at a time too, so the test is not made at every pixel.
    const int end = std::min(to, x + 8);
    if (end - x == 8 && Clear8(fill + x) && Clear8(outline + x) && Clear8(under + x)) {
      std::memset(out + x, 0, 8 * sizeof(quint32));
      x = end;
      continue;
    }
    for (; x < end; ++x) {
      if constexpr (kPerPixel) colours = at(x);
      const unsigned f = fill[x];
      if (f == 255 && !kPerPixel && (top >> 24) == 255) {
        out[x] = top;  // inside the glyph, under an opaque fill
      } else if (kHighlighted) {
        out[x] = ComposeHighlighted(under[x], outline[x], f, colours);
      } else {
        out[x] = Compose(under[x], outline[x], f, colours);
      }
    }
  }
}

struct LayerPixels {
  std::optional<BrushPixels> outline;
  BrushPixels fill;
};

LayerPixels Sample(const CoverageLook::Layer& layer, const QRect& area, qreal ratio) {
  LayerPixels pixels{std::nullopt, BrushPixels(layer.fill, area, ratio)};
  if (layer.outline) pixels.outline.emplace(*layer.outline, area, ratio);
  return pixels;
}

}  // namespace

void ComposeCoverage(const LineCoverage& coverage, const CoverageLook& look, const QRect& area,
                     QImage& sprite) {
  if (area.isEmpty()) return;
  const qreal ratio = sprite.devicePixelRatio();
  std::optional<BrushPixels> shadow;
  if (look.shadow) shadow.emplace(*look.shadow, area, ratio);
  const LayerPixels text = Sample(look.text, area, ratio);
  std::optional<LayerPixels> highlight;
  QRect clip;
  if (look.highlight) {
    clip = look.highlightClip.intersected(area);
    if (!clip.isEmpty()) highlight.emplace(Sample(*look.highlight, area, ratio));
  }
  const bool perPixel = (shadow && shadow->Step() != 0) || text.fill.Step() != 0 ||
                        (text.outline && text.outline->Step() != 0) ||
                        (highlight && (highlight->fill.Step() != 0 ||
                                       (highlight->outline && highlight->outline->Step() != 0)));
  const bool outlines = text.outline || (highlight && highlight->outline);
  const int width = area.width();
  const int stride = coverage.rect.width();
  const int clipFrom = clip.isEmpty() ? width : clip.left() - area.left();
  const int clipTo = clip.isEmpty() ? width : clip.right() + 1 - area.left();
  std::vector<std::uint8_t> none;  // read for a plane no layer needs
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const std::size_t start = static_cast<std::size_t>(y - coverage.rect.top()) * stride +
                              (area.left() - coverage.rect.left());
    const std::uint8_t* fill = coverage.fill.data() + start;
    const std::uint8_t* outline = outlines ? coverage.outline.data() + start : nullptr;
    const std::uint8_t* under = nullptr;
    if (shadow && coverage.shadowInFill) {
      under = fill - (static_cast<std::ptrdiff_t>(coverage.shadowInFill->y()) * stride +
                      coverage.shadowInFill->x());
    } else if (shadow) {
      under = coverage.shadow.data() + start;
    }
    if (!outline || !under) {
      if (none.empty()) none.assign(static_cast<std::size_t>(width) + 8, 0);
      if (!outline) outline = none.data();
      if (!under) under = none.data();
    }
    auto* out = reinterpret_cast<quint32*>(sprite.scanLine(y)) + area.left();
    const bool highlightRow = highlight && y >= clip.top() && y <= clip.bottom();
    auto at = [&](int x) {
      Colours c;
      if (shadow) c.shadow = shadow->Row(y)[x * shadow->Step()];
      if (text.outline) c.textOutline = text.outline->Row(y)[x * text.outline->Step()];
      c.textFill = text.fill.Row(y)[x * text.fill.Step()];
      if (highlightRow) {
        if (highlight->outline) {
          c.highlightOutline = highlight->outline->Row(y)[x * highlight->outline->Step()];
        }
        c.highlightFill = highlight->fill.Row(y)[x * highlight->fill.Step()];
      }
      return c;
    };
    const Colours row = at(0);
    const int from = highlightRow ? clipFrom : width;
    const int to = highlightRow ? clipTo : width;
    if (perPixel) {
      ComposeRun<false, true>(under, outline, fill, out, 0, from, row, at);
      ComposeRun<true, true>(under, outline, fill, out, from, to, row, at);
      ComposeRun<false, true>(under, outline, fill, out, to, width, row, at);
    } else {
      ComposeRun<false, false>(under, outline, fill, out, 0, from, row, at);
      ComposeRun<true, false>(under, outline, fill, out, from, to, row, at);
      ComposeRun<false, false>(under, outline, fill, out, to, width, row, at);
    }
  }
}

}  // namespace orvane
