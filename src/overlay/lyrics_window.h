#pragma once
// LyricsWindow: the desktop-lyrics overlay. A frameless, always-on-top tool
// window with per-pixel alpha showing one line drawn as an outlined, shadowed,
// gradient-filled text path.
//
// Texts come in as UTF-8. Colours come in as Windows colour values
// (0x00BBGGRR) and are kept as ARGB (0xAARRGGBB).

#include <QBrush>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/colour_glyphs.h"

namespace orvane {

enum GradientMode : int { kGradientSolid = 0, kGradientTwoColour = 1, kGradientMirrored = 2 };

// Window handle of the overlay: the top-level widget that shows the picture.
using WindowHandle = QWidget*;

// Start-up step: everything the overlay's windows need before the first Create
// (once per process, with a Qt application): the font substitutions below, the
// overlays' shared window procedure, and the hooks that let the overlays close
// when the application quits or the desktop session ends.
void RegisterLyricsWindowClass();
// Qt's own fallback for a Windows family name ("SimHei", "微软雅黑", ...) goes
// to an installed family that stands in for it, glyph by glyph too.
void SubstituteInstalledFontsForWindowsFamilies();

// Colour value 0x00BBGGRR plus alpha -> 0xAARRGGBB. Without useAlpha the
// result is opaque; otherwise alpha is clamped to 0..255.
std::uint32_t ToArgb(std::int32_t colour, std::int32_t alpha = 255, bool useAlpha = false);
// UTF-8 -> the UTF-16 text Qt draws.
QString ToWide(std::string_view text);
// First family of a ";"-separated list that exists here (after mapping the
// Windows family names to installed ones); none when no piece does.
std::optional<QFont> CreateFontFromList(std::string_view families, float pixelSize, int style);
// The installed family a requested family name stands for ("微软雅黑" ->
// "WenQuanYi Micro Hei"), or the name itself.
QString MapFontFamily(const QString& family);

// The desktop's work area in screen coordinates, exclusive right and bottom,
// and the top-left corner of the screen it lies on (not (0, 0) when another
// monitor lies left of or above the primary one).
struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int screenX = 0;
  int screenY = 0;
};
// The primary screen's available geometry, or the override when one is set.
WorkArea DesktopWorkArea();
// Tests stand in for the desktop's work area; nullopt restores the real one.
void OverrideWorkArea(std::optional<WorkArea> area);

// Names of the window properties the overlay keeps on its window.
inline constexpr const char* kPropHitMove = "Nimbra_HitMove";
inline constexpr const char* kPropNoClose = "Nimbra_NoClose";
inline constexpr const char* kPropPrevWndProc = "Nimbra_PrevWndProc";
// Locked: no click of the overlay's own, and none reaches it (overlay_menu.h).
inline constexpr const char* kPropLocked = "Orvane_Locked";
// The title window lists show, and the instance part of the window's WM_CLASS.
inline constexpr const char* kWindowTitle = "Orvane 桌面歌词";
inline constexpr const char* kWindowClassName = "NimbraLyricsWindow";

// The event an overlay window receives when the desktop session is about to
// end (sent to every overlay window on QGuiApplication::commitDataRequest and
// aboutToQuit). It lifts the close refusal so the session can end.
QEvent::Type QueryEndSessionEventType();
// Sends that event to every overlay window now.
void EndDesktopSession();

// What the text layout keeps: the counterpart of the string format (one
// line, never wrapped, centred horizontally, aligned to the top).
struct TextLayout {
  bool noWrap = true;
  Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop;
};

// Work of one render kept for the next: the line's outline path and its
// rasterised coverage, rebuilt only when the line or the font changes.
struct GlyphCache;

class LyricsWindow {
 public:
  LyricsWindow();
  virtual ~LyricsWindow();
  LyricsWindow(const LyricsWindow& other);
  LyricsWindow& operator=(const LyricsWindow& other);
  virtual std::unique_ptr<LyricsWindow> Copy() const;

  virtual bool Create(std::optional<int> width = std::nullopt,
                      std::optional<int> height = std::nullopt);
  virtual bool Attach(WindowHandle window);
  virtual void Destroy();
  virtual void InitGraphics();
  virtual void SetFont(std::string_view family, int size, bool bold = false, bool italic = false,
                       bool underline = false);
  virtual void SetBackground(std::int32_t colour, std::int32_t alpha, bool redraw = false);
  virtual void SetShadow(std::int32_t colour, std::int32_t alpha, std::int32_t offset,
                         bool redraw = false);
  virtual void SetTextStyle(std::int32_t colour1, std::int32_t colour2, std::int32_t outline,
                            std::int32_t mode);
  virtual void SetHighlightStyle(std::int32_t colour1, std::int32_t colour2, std::int32_t outline,
                                 std::int32_t mode);
  virtual void Show();
  virtual void Hide();
  virtual void MoveResize(std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt,
                          std::optional<int> width = std::nullopt,
                          std::optional<int> height = std::nullopt, bool noRedraw = false);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetTop() const;
  virtual int GetLeft() const;
  virtual WindowHandle GetHandle() const;
  virtual bool IsCreated() const;
  virtual void SetTopmost(bool on);
  virtual void SetDragMove(bool on);
  virtual void SetNoClose(bool on);
  // Locked, every click goes through the overlay to what lies below it, and
  // it cannot be moved. A window starts unlocked, as it starts with drag-move
  // on: the lock lives on the window.
  void SetLocked(bool on);
  bool IsLocked() const;
  virtual void SetText(std::string_view line, std::optional<int> percent = std::nullopt);
  virtual void Render();
  virtual void PaintBackground(QPainter& painter);
  virtual void PaintText(QPainter& painter);
  virtual QBrush MakeBrush(int mode, const std::array<std::uint32_t, 2>& colours,
                           const QRectF& box) const;
  virtual void ReservedHook1(std::int32_t value);
  virtual void ReservedHook2(std::int32_t value);

  // Told each line SetText is given, as it was given, after it is drawn
  // (the lyric feed of --follow-lyrics). One observer; an empty one ends it.
  // A copy of the window starts without one.
  void SetLineObserver(std::function<void(std::string_view)> observer);

  // For the driver and tests.
  std::string TextUtf8() const;
  bool IsShown() const;
  int HighlightPercent() const { return highlightPercent_; }
  int ShadowOffset() const { return shadowOffset_; }
  int DrawingWidth() const { return width_; }
  int DrawingHeight() const { return height_; }
  std::optional<QFont> Font() const { return font_; }
  // The font the present line is drawn in: Font(), smaller for a line too
  // wide for the window.
  std::optional<QFont> LineFontShown() const {
    return font_ ? std::optional<QFont>(LineFont()) : std::nullopt;
  }
  // The picture of the last render (transparent where nothing was drawn).
  // A render asked for while the window was hidden is drawn now.
  QImage Picture() const;
  // The text box of the last render: the measured line centred in the window.
  QRectF TextBox() const;

 private:
  QRectF MeasureTextBox() const;
  // The font the line is drawn in: the one set, or that face at a smaller
  // size when the line would not fit across the window, so a long line is
  // shown whole (with its outline and gradient) rather than cut at both ends.
  QFont LineFont() const;
  // Render's work: draws the line and pushes it (or leaves it for Show).
  void Draw();
  // A render left while the window was hidden, done now.
  void DrawPending();
  // The ratio of the screen the window is on (1 without a window).
  qreal DevicePixelRatio() const;
  // Hands the picture to the window; only `changed` differs from the last push.
  void PushLayered(const QRect& changed);
  // The layout of the current line, rebuilt when the line, font or size changed.
  GlyphCache& Glyphs();
  // The layers of the current line in the current look, composed once.
  void ComposeSprite(GlyphCache& glyphs);
  void ComposeLayer(GlyphCache& glyphs, QPainter& sprite, const std::optional<QPen>& outline,
                    int mode, const std::array<std::uint32_t, 2>& colours);
  // The same layers composed from the line's glyph masks.
  void ComposeFromMasks(GlyphCache& glyphs);
  // Whether the window still shows a render of exactly the present line and look.
  bool StillShown() const;
  // A new look: the composed sprite no longer answers for it.
  void LookChanged();
  // The line or the font changed: which of its characters are emoji.
  void FindEmoji();

  QPointer<QWidget> hwnd_;
  QImage picture_;  // the memory DC and its bitmap: the picture of the last render
  int width_ = 0;
  int height_ = 0;
  bool graphicsReady_ = false;
  QString text_;
  // The text the line is drawn from: text_ with a cell for each emoji.
  QString drawnText_;
  std::vector<LineEmoji> emoji_;
  int highlightPercent_ = 0;
  std::array<std::uint32_t, 2> textColours_{0, 0};
  int textGradientMode_ = 0;
  std::optional<QPen> textOutlinePen_;
  std::array<std::uint32_t, 2> highlightColours_{0, 0};
  int highlightGradientMode_ = 0;
  std::optional<QPen> highlightOutlinePen_;
  std::optional<QBrush> shadowBrush_;
  int shadowOffset_ = 0;
  std::optional<QFont> font_;
  int fontStyle_ = 0;
  float fontSize_ = 0;
  QString fontFamily_;
  std::optional<QBrush> backgroundBrush_;
  std::optional<TextLayout> stringFormat_;
  // Shared by copies: it answers only for the line and font it was built for.
  std::shared_ptr<GlyphCache> cache_;
  std::uint64_t look_ = 0;  // changes with every setter of the text's look
  QRect painted_;           // the part of picture_ the last render painted
  bool pushPending_ = false;  // rendered while hidden: Show pushes picture_
  bool drawPending_ = false;  // asked to render while hidden: Show draws first
  // What the last render drew and which push put it on the window. A render
  // of the same line in the same look, still on the window, has nothing to
  // add: the window keeps showing that picture, pixel for pixel.
  struct Rendered {
    QString text;
    int percent = 0;
    std::uint64_t look = 0;
    QSize size;
    std::optional<QBrush> background;
    std::uint64_t push = 0;
  };
  std::optional<Rendered> rendered_;
  QRectF textBox_;
  // Not copied: a copy is another window, and the feed follows this one.
  struct LineObserver {
    std::function<void(std::string_view)> run;
    LineObserver() = default;
    LineObserver(const LineObserver&) {}
    LineObserver& operator=(const LineObserver&) { return *this; }
  };
  LineObserver lineObserver_;
};

}  // namespace orvane
