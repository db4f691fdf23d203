#pragma once
// What the player remembers from one run to the next beyond the lyric look:
// the volume, whether the desktop lyrics are on, where the overlay stands,
// whether it is locked and the channel. Kept in gcsz.ini in a section of its own ("Orvane"), beside
// section GECI, which stays as it is, so an older copy still reads its file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"

class QObject;

namespace orvane {

inline constexpr char kRememberedSection[] = "Orvane";

// The screen edge a window is docked at by the docking rules: touching it
// (shown) or hidden behind it.
enum class DockEdge { None, Top, Left, Right };

struct PlaceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PlaceRect&) const = default;
};

// One monitor of the desktop, in global coordinates; `available` leaves out
// the panels.
struct Monitor {
  std::string name;
  PlaceRect geometry;
  PlaceRect available;
  bool primary = false;
};

// The monitors as the toolkit has them now (the primary one first).
std::vector<Monitor> DesktopMonitors();

// The values as read from the file; a missing or damaged one is nullopt and
// its control keeps the start value.
struct RememberedState {
  std::optional<int> volume;  // 1..100, the slider's range
  std::optional<bool> lyricsShown;
  std::optional<int> overlayLeft;  // the overlay's corner, screen coordinates
  std::optional<int> overlayTop;
  std::optional<bool> lyricsLocked;
  std::optional<std::string> channelId;  // a channel number, as the service names it
  // The main window's outer corner relative to the monitor it was on, that
  // monitor's name, and the edge it was docked at.
  std::optional<int> windowLeft;
  std::optional<int> windowTop;
  std::string windowMonitor;
  DockEdge windowDocked = DockEdge::None;
};

// The edge the docking rules count a window as docked at (left, top, width,
// height in the primary screen's own coordinates). An edge another monitor
// adjoins docks nothing.
DockEdge DockedEdge(int left, int top, int width, int height, int screenWidth, int screenHeight,
                    const AdjoinedEdges& adjoined);

// Where the main window starts: its remembered place, on the monitor it was
// on (the primary one when that monitor is gone), wholly on that monitor's
// free area; a docked window at its edge again, where the docking rules take
// it. A free window is kept a pixel off the primary screen's docking edges,
// so it does not come back docked. nullopt: no remembered place, the window
// starts centred.
std::optional<std::pair<int, int>> WindowCornerAtStart(const RememberedState& remembered,
                                                       int width, int height,
                                                       const std::vector<Monitor>& monitors,
                                                       const AdjoinedEdges& adjoined);

// Reads the section from the settings file; anything unreadable reads as nullopt.
RememberedState ReadRememberedState(const std::string& path);

// Creation handler, after the overlay has been created and given its look:
// the volume (slider and player), the overlay's place, its lock and whether it
// is shown, and the channel the next-song button plays. Returns the channel restored,
// or nullopt when the start channel stays.
std::optional<std::string> RestoreRemembered(Context& ctx, const RememberedState& remembered);

// The channel label for a restored channel, once its information is in.
void ShowRestoredChannel(Context& ctx, std::string_view channelId);

// The keys of the section and their values as the program stands now, in
// the order they are written.
using RememberedValues = std::vector<std::pair<std::string, std::string>>;
RememberedValues TakeRememberedValues(Context& ctx, const std::vector<Monitor>& monitors);

// Closing handler: writes the section in one replace of the file.
void SaveRememberedState(Context& ctx);

// Keeps the section on disk while the program runs, so that no way out loses
// more than a moment: a change is written at most 2 s later, and at most one
// write goes out every 2 s. What the section would hold is also kept as
// plain strings for the process's exit hook, which writes it when the
// process ends by a way that runs no closing handler (the toolkit ends the
// process when the X server goes away). That hook touches no Qt object.
class RememberedKeeper {
 public:
  static constexpr int kWriteEveryMs = 2000;

  explicit RememberedKeeper(Context& ctx);
  ~RememberedKeeper();
  RememberedKeeper(const RememberedKeeper&) = delete;
  RememberedKeeper& operator=(const RememberedKeeper&) = delete;

  // From now on changes are kept. What stands now counts as written: a
  // start that only restored the file writes nothing.
  void Start();
  // Something the section keeps may have changed (the radio state's
  // followers and the windows' moves call it).
  void Changed();
  // Writes now what has not been written yet.
  void Flush();
  // The closing handler has written the section: nothing more is written,
  // by the timer or by the exit hook (the exit routine clears the state).
  void Stop();
  // A window whose moves are kept (the main window, the overlay).
  void WatchMoves(QObject* window);
  int writes() const { return writes_; }

 private:
  void Write();

  Context& ctx_;
  class Watch;  // the write timer, and the windows' moves
  std::unique_ptr<Watch> watch_;
  int follower_ = 0;
  bool running_ = false;
  RememberedValues written_;
  int writes_ = 0;
};

// The desktop's choices, in the same section, each written as the user
// makes it: the notifications' switch (真/假) and the global shortcuts
// (Qt's portable key text, "Ctrl+Alt+N"; "none" for none).
inline constexpr char kNotificationsKey[] = "Notifications";
inline constexpr char kChoiceOn[] = "真";
inline constexpr char kChoiceOff[] = "假";
// A missing key reads as nullopt; a value longer than any choice, as empty.
std::optional<std::string> ReadDesktopChoice(const Context& ctx, std::string_view key);
bool RememberDesktopChoice(Context& ctx, std::string_view key, std::string_view value);

}  // namespace orvane
