#include "app/remembered_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "app/window_behaviours.h"
#include "core/channels.h"
#include "core/control_ids.h"
#include "lyrics/lyric_settings.h"
#include "overlay/lyrics_window.h"
#include "overlay/overlay_place.h"
#include "platform/formats/profile_file.h"
#include "platform/formats/text.h"

namespace orvane {
namespace {

constexpr std::string_view kVolumeKey = "Volume";
constexpr std::string_view kLyricsKey = "DesktopLyrics";
constexpr std::string_view kLeftKey = "LyricsLeft";
constexpr std::string_view kTopKey = "LyricsTop";
constexpr std::string_view kChannelKey = "Channel";
constexpr std::string_view kWindowLeftKey = "WindowLeft";
constexpr std::string_view kWindowTopKey = "WindowTop";
constexpr std::string_view kWindowMonitorKey = "WindowMonitor";
constexpr std::string_view kWindowDockedKey = "WindowDocked";
constexpr std::string_view kLockedKey = "LyricsLocked";
constexpr std::array<std::string_view, 10> kKeys{
    kVolumeKey,     kLyricsKey,    kLeftKey,          kTopKey,          kChannelKey,
    kWindowLeftKey, kWindowTopKey, kWindowMonitorKey, kWindowDockedKey, kLockedKey};

// A monitor's name as the toolkit gives it ("DP-1", "HDMI-A-2"): short.
constexpr std::size_t kMonitorNameMax = 128;

constexpr std::string_view kEdgeNames[] = {"", "top", "left", "right"};

std::string_view EdgeName(DockEdge edge) {
  return kEdgeNames[static_cast<int>(edge)];
}

DockEdge EdgeNamed(std::string_view name) {
  for (int i = 1; i < 4; ++i)
    if (kEdgeNames[i] == name) return static_cast<DockEdge>(i);
  return DockEdge::None;
}

// lo wins over hi: a window larger than the area keeps its top-left corner in it.
int Clamp(int value, int lo, int hi) {
  return std::max(lo, std::min(value, hi));
}

const Monitor* PrimaryOf(const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors)
    if (m.primary) return &m;
  return monitors.empty() ? nullptr : &monitors.front();
}

// The monitor that holds the window's centre; else the one it overlaps most;
// else the primary one.
const Monitor* MonitorOfWindow(const PlaceRect& frame, const std::vector<Monitor>& monitors) {
  const int cx = frame.x + frame.width / 2;
  const int cy = frame.y + frame.height / 2;
  for (const Monitor& m : monitors) {
    const PlaceRect& g = m.geometry;
    if (cx >= g.x && cx < g.x + g.width && cy >= g.y && cy < g.y + g.height) return &m;
  }
  const Monitor* best = nullptr;
  long long bestArea = 0;
  for (const Monitor& m : monitors) {
    const PlaceRect& g = m.geometry;
    const long long w = std::min(frame.x + frame.width, g.x + g.width) - std::max(frame.x, g.x);
    const long long h = std::min(frame.y + frame.height, g.y + g.height) - std::max(frame.y, g.y);
    if (w > 0 && h > 0 && w * h > bestArea) {
      bestArea = w * h;
      best = &m;
    }
  }
  return best ? best : PrimaryOf(monitors);
}

// What the section would hold, for the exit hook: plain strings under a lock,
// never destroyed, so the hook finds them whenever the process ends.
struct ExitSnapshot {
  std::mutex mutex;
  std::string path;
  RememberedValues values;
  bool pending = false;
};

ExitSnapshot& Snapshot() {
  static ExitSnapshot* snapshot = new ExitSnapshot;
  return *snapshot;
}

void WriteRemembered(const std::string& path, const RememberedValues& values) {
  std::vector<std::pair<std::string_view, std::string_view>> writes;
  writes.reserve(values.size());
  for (const auto& [key, value] : values) writes.emplace_back(key, value);
  // One replace of the file, as the lyric settings are written: a kill
  // while saving leaves the old values or the new ones.
  WriteProfileStrings(path, kRememberedSection, writes);
}

// The toolkit ends the process itself when the X server goes away; the
// values of the last moments are written here. Runs at every exit, and has
// nothing to do unless something is still unwritten.
void WriteAtExit() {
  ExitSnapshot& s = Snapshot();
  // Another thread holding the lock at exit is not waited for.
  std::unique_lock lock(s.mutex, std::try_to_lock);
  if (!lock.owns_lock() || !s.pending) return;
  s.pending = false;
  WriteRemembered(s.path, s.values);
}

void KeepForExit(std::string path, RememberedValues values, bool pending) {
  static const bool hooked = std::atexit(WriteAtExit) == 0;
  (void)hooked;
  ExitSnapshot& s = Snapshot();
  std::lock_guard lock(s.mutex);
  s.path = std::move(path);
  s.values = std::move(values);
  s.pending = pending;
}

constexpr char kTrue[] = "真";
constexpr char kFalse[] = "假";

// Far beyond any desktop, yet far from overflowing a window's geometry.
constexpr int kPlaceLimit = 1'000'000;

// A whole decimal number and nothing else, within [lo, hi].
std::optional<int> WholeNumber(std::string_view text, int lo, int hi) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

bool ValidChannelId(std::string_view id) {
  return WholeNumber(id, -999'999'999, 999'999'999).has_value();
}

const ChannelItem* ListedChannel(std::string_view id, int* index = nullptr) {
  for (std::size_t i = 0; i < kChannelItems.size(); ++i) {
    if (!kChannelItems[i].isSeparator() && kChannelItems[i].id == id) {
      if (index) *index = static_cast<int>(i);
      return &kChannelItems[i];
    }
  }
  return nullptr;
}

}  // namespace

RememberedState ReadRememberedState(const std::string& path) {
  RememberedState r;
  if (!ProfileFileReadable(path)) return r;
  const std::vector<std::string> v = ReadProfileStrings(path, kRememberedSection, kKeys);
  r.volume = WholeNumber(v[0], 1, 100);
  if (v[1] == kTrue) r.lyricsShown = true;
  if (v[1] == kFalse) r.lyricsShown = false;
  r.overlayLeft = WholeNumber(v[2], -kPlaceLimit, kPlaceLimit);
  r.overlayTop = WholeNumber(v[3], -kPlaceLimit, kPlaceLimit);
  if (ValidChannelId(v[4])) r.channelId = v[4];
  r.windowLeft = WholeNumber(v[5], -kPlaceLimit, kPlaceLimit);
  r.windowTop = WholeNumber(v[6], -kPlaceLimit, kPlaceLimit);
  if (v[7].size() <= kMonitorNameMax) r.windowMonitor = v[7];
  r.windowDocked = EdgeNamed(v[8]);
  if (v[9] == kTrue) r.lyricsLocked = true;
  if (v[9] == kFalse) r.lyricsLocked = false;
  return r;
}

std::vector<Monitor> DesktopMonitors() {
  std::vector<Monitor> monitors;
  if (!qGuiApp) return monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  const auto rect = [](const QRect& r) { return PlaceRect{r.x(), r.y(), r.width(), r.height()}; };
  for (const QScreen* screen : QGuiApplication::screens()) {
    Monitor m{screen->name().toStdString(), rect(screen->geometry()),
              rect(screen->availableGeometry()), screen == primary};
    if (m.primary)
      monitors.insert(monitors.begin(), std::move(m));
    else
      monitors.push_back(std::move(m));
  }
  return monitors;
}

DockEdge DockedEdge(int left, int top, int width, int height, int screenWidth, int screenHeight,
                    const AdjoinedEdges& adjoined) {
  // The preconditions of the hiding rules: where they hide a window, it is docked.
  if (!adjoined.top && top <= 0 && left > 0 && left < screenWidth - width) return DockEdge::Top;
  const bool besideEdge = top > 0 && top < screenHeight - height;
  if (!adjoined.left && left <= 0 && besideEdge) return DockEdge::Left;
  if (!adjoined.right && left >= screenWidth - width && besideEdge) return DockEdge::Right;
  return DockEdge::None;
}

std::optional<std::pair<int, int>> WindowCornerAtStart(const RememberedState& remembered,
                                                       int width, int height,
                                                       const std::vector<Monitor>& monitors,
                                                       const AdjoinedEdges& adjoined) {
  if (!remembered.windowLeft || !remembered.windowTop) return std::nullopt;
  const Monitor* primary = PrimaryOf(monitors);
  if (!primary) return std::nullopt;
  const int left = *remembered.windowLeft;
  const int top = *remembered.windowTop;
  const PlaceRect& p = primary->geometry;
  // Docked: at its edge of the primary screen, shown; the docking rules hide
  // it there as soon as the pointer is elsewhere.
  switch (remembered.windowDocked) {
    case DockEdge::Top:
      if (adjoined.top) break;
      return std::pair{Clamp(p.x + left, p.x + 1, p.x + p.width - width - 1), p.y};
    case DockEdge::Left:
      if (adjoined.left) break;
      return std::pair{p.x, Clamp(p.y + top, p.y + 1, p.y + p.height - height - 1)};
    case DockEdge::Right:
      if (adjoined.right) break;
      return std::pair{p.x + p.width - width,
                       Clamp(p.y + top, p.y + 1, p.y + p.height - height - 1)};
    case DockEdge::None:
      break;
  }
  const Monitor* monitor = primary;
  if (!remembered.windowMonitor.empty()) {
    for (const Monitor& m : monitors)
      if (m.name == remembered.windowMonitor) monitor = &m;
  }
  const PlaceRect& g = monitor->geometry;
  const PlaceRect a = monitor->available.width > 0 && monitor->available.height > 0
                          ? monitor->available
                          : g;
  int x = Clamp(g.x + left, a.x, a.x + a.width - width);
  int y = Clamp(g.y + top, a.y, a.y + a.height - height);
  if (monitor == primary) {
    // Off the docking edges by a pixel: a free window comes back free.
    x = Clamp(x, p.x + 1, p.x + p.width - width - 1);
    y = std::max(y, p.y + 1);
  }
  return std::pair{x, y};
}

std::optional<std::string> RestoreRemembered(Context& ctx, const RememberedState& remembered) {
  Ui& ui = ctx.ui;
  if (remembered.volume) {
    ui.SetSliderPosition(kVolumeSlider, *remembered.volume);
    OnSliderMoved(ctx);  // the player and the tip, as a move of the slider gives them
  }
  if (LyricsWindow* overlay = ctx.state.lyricsWindow.get()) {
    if (remembered.overlayLeft && remembered.overlayTop) {
      PlaceOverlay(*overlay, QPoint(*remembered.overlayLeft, *remembered.overlayTop));
    }
    // Before it is shown: a locked overlay never takes a click.
    if (remembered.lyricsLocked) overlay->SetLocked(*remembered.lyricsLocked);
  }
  if (remembered.lyricsShown.value_or(false) && ctx.state.overlayShown.empty()) {
    // As a press of the lyrics button shows them.
    ToggleOverlay(ctx);
  }
  if (!remembered.channelId || *remembered.channelId == kStartChannelId) return std::nullopt;
  int index = -1;
  if (ListedChannel(*remembered.channelId, &index)) ui.SetSelectedItem(kChooser, index);
  ctx.state.radio.SetChannelId(*remembered.channelId);
  return remembered.channelId;
}

void ShowRestoredChannel(Context& ctx, std::string_view channelId) {
  std::string name = ShownText(ctx.state.channelName);
  if (name.empty()) {
    // The service did not answer: a listed channel still has its name.
    if (const ChannelItem* item = ListedChannel(channelId)) name = std::string(item->text);
  }
  if (name.empty()) {
    // An artist's channel whose name cannot be had now: the start channel,
    // rather than a label that names nothing.
    ctx.state.radio.SetChannelId(std::string(kStartChannelId));
    ctx.ui.SetSelectedItem(kChooser, 0);
    ctx.ui.SetCaption(kChannelLabel, kStartChannelLabel);
    return;
  }
  ctx.ui.SetCaption(kChannelLabel, name + " MHz");
}

std::optional<std::string> ReadDesktopChoice(const Context& ctx, std::string_view key) {
  const std::string path = LyricSettingsPath(ctx);
  if (!ProfileFileReadable(path)) return std::nullopt;
  const std::string_view keys[] = {key};
  std::string value = ReadProfileStrings(path, kRememberedSection, keys)[0];
  if (value.empty()) return std::nullopt;
  constexpr std::size_t kLongestChoice = 64;
  if (value.size() > kLongestChoice) value.clear();
  return value;
}

bool RememberDesktopChoice(Context& ctx, std::string_view key, std::string_view value) {
  return static_cast<bool>(WriteProfileString(LyricSettingsPath(ctx), kRememberedSection, key, value));
}

RememberedValues TakeRememberedValues(Context& ctx, const std::vector<Monitor>& monitors) {
  RememberedValues values;
  const auto keep = [&values](std::string_view key, std::string value) {
    values.emplace_back(std::string(key), std::move(value));
  };
  keep(kVolumeKey, std::to_string(ctx.state.radio.volume()));
  keep(kLyricsKey, ctx.state.overlayShown.empty() ? kFalse : kTrue);
  if (const LyricsWindow* overlay = ctx.state.lyricsWindow.get(); overlay && overlay->IsCreated()) {
    // Where it started, it follows the desktop: a larger screen next time
    // still has it at the bottom. Empty values say so and clear an old place.
    std::string left, top;
    const QPoint corner(overlay->GetLeft(), overlay->GetTop());
    if (corner != StartCorner(overlay->GetWidth(), overlay->GetHeight())) {
      left = std::to_string(corner.x());
      top = std::to_string(corner.y());
    }
    keep(kLeftKey, std::move(left));
    keep(kTopKey, std::move(top));
  }
  if (ValidChannelId(ctx.state.channelId)) keep(kChannelKey, ctx.state.channelId);

  const Ui& ui = ctx.ui;
  const PlaceRect frame{ui.Left(Ui::kWindow), ui.Top(Ui::kWindow), ui.Width(Ui::kWindow),
                        ui.Height(Ui::kWindow)};
  if (frame.width > 0 && frame.height > 0) {
    const ScreenSize size = ctx.screen.PrimarySize();
    const ScreenPoint origin = ctx.screen.PrimaryOrigin();
    const DockEdge edge = DockedEdge(frame.x - origin.x, frame.y - origin.y, frame.width,
                                     frame.height, size.width, size.height,
                                     ctx.screen.PrimaryAdjoined());
    // Docking is the primary screen's; a free window belongs to the monitor
    // it stands on, and keeps its place within that monitor.
    const Monitor* monitor =
        edge != DockEdge::None ? PrimaryOf(monitors) : MonitorOfWindow(frame, monitors);
    const int ox = monitor ? monitor->geometry.x : origin.x;
    const int oy = monitor ? monitor->geometry.y : origin.y;
    keep(kWindowLeftKey, std::to_string(frame.x - ox));
    keep(kWindowTopKey, std::to_string(frame.y - oy));
    keep(kWindowMonitorKey, monitor ? monitor->name.substr(0, kMonitorNameMax) : std::string());
    keep(kWindowDockedKey, std::string(EdgeName(edge)));
  }
  if (const LyricsWindow* overlay = ctx.state.lyricsWindow.get(); overlay && overlay->IsCreated())
    keep(kLockedKey, overlay->IsLocked() ? kTrue : kFalse);
  return values;
}

void SaveRememberedState(Context& ctx) {
  WriteRemembered(LyricSettingsPath(ctx), TakeRememberedValues(ctx, DesktopMonitors()));
}

// The write timer, and a filter that hears the watched windows move.
class RememberedKeeper::Watch : public QObject {
 public:
  explicit Watch(RememberedKeeper& keeper) : keeper_(keeper) {
    timer.setSingleShot(true);
    timer.setInterval(kWriteEveryMs);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { keeper_.Write(); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // A property change is the overlay's lock (set as a property on its window).
    // Looked at once the window has taken the event in: a filter runs before
    // the window's own handler, which is where a moved window forgets the
    // place it had.
    if ((type == QEvent::Move || type == QEvent::WindowStateChange || type == QEvent::Hide ||
         type == QEvent::DynamicPropertyChange) &&
        !lookPosted_) {
      lookPosted_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            lookPosted_ = false;
            keeper_.Changed();
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
  QTimer timer;

 private:
  RememberedKeeper& keeper_;
  bool lookPosted_ = false;
};

RememberedKeeper::RememberedKeeper(Context& ctx)
    : ctx_(ctx), watch_(std::make_unique<Watch>(*this)) {}

RememberedKeeper::~RememberedKeeper() {
  Stop();
}

void RememberedKeeper::Start() {
  if (running_) return;
  running_ = true;
  written_ = TakeRememberedValues(ctx_, DesktopMonitors());
  KeepForExit(LyricSettingsPath(ctx_), written_, false);
  follower_ = ctx_.state.radio.Follow([this](unsigned changes) {
    if (changes & (kVolumeChanged | kLyricsChanged | kChannelChanged)) Changed();
  });
}

void RememberedKeeper::WatchMoves(QObject* window) {
  if (window) window->installEventFilter(watch_.get());
}

void RememberedKeeper::Changed() {
  if (!running_) return;
  RememberedValues now = TakeRememberedValues(ctx_, DesktopMonitors());
  const bool unwritten = now != written_;
  KeepForExit(LyricSettingsPath(ctx_), std::move(now), unwritten);
  // At most one write every kWriteEveryMs: a running timer keeps its deadline.
  if (unwritten && !watch_->timer.isActive()) watch_->timer.start();
}

void RememberedKeeper::Flush() {
  if (!running_) return;
  watch_->timer.stop();
  Write();
}

void RememberedKeeper::Write() {
  if (!running_) return;
  RememberedValues now = TakeRememberedValues(ctx_, DesktopMonitors());
  if (now != written_) {
    WriteRemembered(LyricSettingsPath(ctx_), now);
    written_ = now;
    ++writes_;
  }
  KeepForExit(LyricSettingsPath(ctx_), std::move(now), false);
}

void RememberedKeeper::Stop() {
  if (!running_) return;
  running_ = false;
  watch_->timer.stop();
  if (follower_) ctx_.state.radio.Unfollow(follower_);
  follower_ = 0;
  KeepForExit({}, {}, false);
}

}  // namespace orvane
