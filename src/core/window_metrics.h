#pragma once
// Figures of the main window that handlers in several folders share: where
// the settings panel stands open and closed, the progress track's width, the
// timer periods and the waits that keep dispatching.

namespace orvane {

// The settings panel slides in from the right edge of the client area.
inline constexpr int kPanelOpenX = 182;
inline constexpr int kPanelClosedX = 430;

// The grey progress track; the green bar grows over it.
inline constexpr int kTrackWidth = 390;

// Timer periods.
inline constexpr int kDockTimerMs = 100;  // edge docking, for the whole run
inline constexpr int kLyricTickMs = 500;  // lyric timing, while a song is on
inline constexpr int kTipMs = 1000;       // the "copied" tip, once

// No user action (a click, a key, a channel choice, a media key, a tray
// item, a timer tick) keeps the window busy for longer than this, however
// many requests it makes.
inline constexpr long kActionBudgetMs = 14000;

// Waits that keep dispatching.
inline constexpr int kSettleWaitMs = 60;    // after the window or the settings change
inline constexpr int kSimilarWaitMs = 100;  // before the similar-songs channel plays

}  // namespace orvane
