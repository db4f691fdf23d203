#include "app/window_behaviours.h"

#include <string>

#include "core/control_ids.h"
#include "player/playback.h"

namespace orvane {
namespace {

constexpr int kStrip = 3;
constexpr double kEpsilon = 1e-7;

// The values the docking rules read, taken at the moment a rule is evaluated.
// Positions are in the primary screen's own coordinates: the rules are
// written for a primary screen whose top-left corner is (0, 0), and with a
// monitor left of or above it that corner is elsewhere among the monitors.
struct DockView {
  int L, T, W, H, SW, SH, MX, MY;
};

DockView Read(const Ui& ui, const Screen& screen) {
  const ScreenSize s = screen.PrimarySize();
  const ScreenPoint o = screen.PrimaryOrigin();
  const ControlId w = Ui::kWindow;
  // The window's place first: on X11 that question brings the pointer along,
  // and the pointer is then not asked again.
  const int left = ui.Left(w);
  const int top = ui.Top(w);
  const ScreenPoint p = screen.Pointer();
  return {left - o.x, top - o.y,       ui.Width(w), ui.Height(w),
          s.width,    s.height,        p.x - o.x,   p.y - o.y};
}

// Comparisons of sums and differences are made in double precision with a
// tolerance, as the rules were first written; for whole numbers they reduce
// to the plain integer comparisons.
double D(int v) {
  return static_cast<double>(v);
}
bool Below(double diff) {
  return diff < -kEpsilon;
}  // X - Y < -e
bool Above(double diff) {
  return diff > kEpsilon;
}  // X - Y > e
bool AtLeast(double diff) {
  return diff >= -kEpsilon;
}  // X - Y >= -e

// Moves take positions in the primary screen's coordinates.
void SetWindowLeft(Ui& ui, const Screen& screen, int x) {
  ui.SetLeft(Ui::kWindow, x + screen.PrimaryOrigin().x);
}
void SetWindowTop(Ui& ui, const Screen& screen, int y) {
  ui.SetTop(Ui::kWindow, y + screen.PrimaryOrigin().y);
}
void MoveWindow(Ui& ui, const Screen& screen, int x, int y) {
  const ScreenPoint o = screen.PrimaryOrigin();
  ui.Move(Ui::kWindow, x + o.x, y + o.y);
}

std::string VolumeText(const Ui& ui) {
  return std::to_string(ui.SliderPosition(kVolumeSlider));
}

}  // namespace

void DockAtScreenEdge(Ui& ui, const Screen& screen) {
  // An edge of the primary screen that another monitor adjoins is the way
  // onto that monitor: no window hides there, and no rule pulls a window
  // across it. The outer edges keep every rule.
  const AdjoinedEdges shared = screen.PrimaryAdjoined();
  DockView v = Read(ui, screen);
  // R1, top-left corner: hand the window to the left-edge rules.
  if (!shared.left && !shared.top && v.L < 0 && v.T < 0) MoveWindow(ui, screen, 0, 1);

  v = Read(ui, screen);
  // R2, top-right corner: hand the window to the top-edge rules.
  if (!shared.right && !shared.top && AtLeast(D(v.L) - (D(v.SW) - D(v.W))) && v.T < 0)
    MoveWindow(ui, screen, static_cast<int>(D(v.SW) - D(v.W) - 1), 0);

  v = Read(ui, screen);
  // R3, reveal at the top.
  if (!shared.top && v.T < 0 && v.MX > v.L && Below(D(v.MX) - (D(v.L) + D(v.W))) && v.MY < kStrip)
    SetWindowTop(ui, screen, 0);

  v = Read(ui, screen);
  // R4, hide at the top.
  if (!shared.top && v.T <= 0 && v.L > 0 && Below(D(v.L) - (D(v.SW) - D(v.W))) &&
      (v.MX < v.L || Above(D(v.MX) - (D(v.L) + D(v.W))) || Above(D(v.MY) - (D(v.T) + D(v.H)))))
    SetWindowTop(ui, screen, static_cast<int>(D(kStrip) - D(v.H)));

  v = Read(ui, screen);
  // R5, reveal at the left.
  if (!shared.left && v.L < 0 && v.MY > v.T && Below(D(v.MY) - (D(v.T) + D(v.H))) && v.MX < kStrip)
    SetWindowLeft(ui, screen, 0);

  v = Read(ui, screen);
  // R6, hide at the left.
  if (!shared.left && v.L <= 0 && v.T > 0 && Below(D(v.T) - (D(v.SH) - D(v.H))) &&
      (v.MY < v.T || Above(D(v.MY) - (D(v.T) + D(v.H))) || v.MX > v.W))
    SetWindowLeft(ui, screen, static_cast<int>(D(kStrip) - D(v.W)));

  v = Read(ui, screen);
  // R7, reveal at the right. It does not look at L, so it also pulls a window
  // from anywhere on the screen to the right edge.
  if (!shared.right && Above(D(v.MX) - (D(v.SW) - kStrip)) && v.MY > v.T && Below(D(v.MY) - (D(v.T) + D(v.H))))
    SetWindowLeft(ui, screen, static_cast<int>(D(v.SW) - D(v.W)));

  v = Read(ui, screen);
  // R8, hide at the right.
  if (!shared.right && AtLeast(D(v.L) - (D(v.SW) - D(v.W))) && v.T > 0 && Below(D(v.T) - (D(v.SH) - D(v.H))) &&
      (v.MY < v.T || Above(D(v.MY) - (D(v.T) + D(v.H))) || Below(D(v.MX) - (D(v.SW) - D(v.W)))))
    SetWindowLeft(ui, screen, static_cast<int>(D(v.SW) - kStrip));
}

void ShowVolumeTip(Context& ctx) {
  // Muted (from the desktop's media controls), the slider keeps its place
  // and the tip says so.
  ctx.ui.SetCaption(kTip, "音量：" + (ctx.state.radio.muted() ? std::string("静音") : VolumeText(ctx.ui)));
}

void OnSettingsClicked(Context& ctx) {
  Ui& ui = ctx.ui;
  ui.SetVisible(kVolumeSlider, false);
  ui.SetLeft(kSettingsPanel,
             ui.Left(kSettingsPanel) == kPanelClosedX ? kPanelOpenX : kPanelClosedX);
}

void OnVolumeClicked(Context& ctx) {
  ctx.ui.SetVisible(kVolumeSlider, !ctx.ui.Visible(kVolumeSlider));
}

void OnSliderReleased(Context& ctx) {
  ctx.ui.SetVisible(kVolumeSlider, false);
}

void OnTipTimer(Context& ctx) {
  ShowVolumeTip(ctx);
  ctx.ui.SetPeriod(kTipTimer, 0);
}

void OnSliderMoved(Context& ctx) {
  // A step of the slider is a volume to hear: it ends a mute.
  ctx.state.radio.SetMuted(false);
  Playback(ctx.state).SetVolume(ctx.ui.SliderPosition(kVolumeSlider));
  ShowVolumeTip(ctx);  // read again: the player may have dispatched meanwhile
  ctx.state.radio.SetVolume(ctx.ui.SliderPosition(kVolumeSlider));
}


}  // namespace orvane
